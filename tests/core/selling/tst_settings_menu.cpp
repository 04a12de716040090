/*
 * Checks that settingsMenu and settingsRefusal agree with the permission and role lists held by a
 * Session. Each test builds a Session over a preferences file in a temporary directory, an
 * in-memory secret store and a clock at zero. It stores the granted permissions, and in one test
 * the roles, through savePermissions. Then it compares the menu's entry keys or the refusal text.
 * makeSettingsMenuTest returns the test object to the runner that calls it.
 */
#include "test_env.h"

#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "selling/settings_menu.h"
#include "shell/session.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kivora;
using namespace kivora::test;

// The settings menu follows the staff member's permission list; a key run without its
// permission is refused with the entry's own label.
class TestSettingsMenu : public QObject {
    Q_OBJECT

    static QStringList keys(const QList<SettingsEntry>& menu) {
        // The menu's order is kept, so comparing with an expected list also checks where each
        // entry sits.
        QStringList k;
        for (const SettingsEntry& e : menu)
            k << e.key;
        return k;
    }

private Q_SLOTS:
    void menuFollowsPermissions_data() {
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QStringList>("menu");
        // With nothing granted and no roles, every entry shows, including till_check and
        // support_bundle.
        QTest::newRow("empty list: everything")
            << QStringList{} << QStringList{}
            << QStringList{"manage_store",   "sync",       "printer",    "invoice_template",
                           "table_layout",   "favourites", "statistics", "till_check",
                           "support_bundle", "session",    "exit"};
        // The quan_ly role brings till_check and support_bundle. Lacking the printer and
        // end_session grants drops printer and session, while exit stays.
        QTest::newRow("no printer, no end of day")
            << QStringList{"sync", "statistics"} << QStringList{"quan_ly"}
            << QStringList{"sync", "statistics", "till_check", "support_bundle", "exit"};
        // The end_session grant alone brings the session entry. thu_ngan is not counted as a
        // manager, so neither manager entry appears.
        QTest::newRow("end of day only, not a manager")
            << QStringList{"end_session"} << QStringList{"thu_ngan"}
            << QStringList{"session", "exit"};
    }
    void menuFollowsPermissions() {
        QFETCH(QStringList, granted);
        QFETCH(QStringList, roles);
        QFETCH(QStringList, menu);
        QTemporaryDir dir;
        SettingsPreferences prefs(dir.filePath("p.ini"));
        MemorySecretStore secrets;
        FakeClock clock(0);
        Session session(prefs, secrets, clock);
        // savePermissions takes QVariantList, so each string list is copied one element at a time.
        QVariantList list, roleList;
        for (const QString& g : granted)
            list << g;
        for (const QString& r : roles)
            roleList << r;
        session.savePermissions(list, roleList);
        QCOMPARE(keys(settingsMenu(session)), menu);
        // The manager's entries are refused to anyone else, whichever way they are asked for.
        const bool manager = roles.isEmpty() || roles.contains("quan_ly");
        // This mirrors the rows: an empty role list or quan_ly counts as a manager, so till_check
        // is refused only in the thu_ngan row.
        QCOMPARE(settingsRefusal(session, "till_check").has_value(), !manager);
        // The refusal of a manager entry quotes that entry's label, Support bundle, not a
        // permission name.
        if (!manager)
            QCOMPARE(*settingsRefusal(session, "support_bundle"),
                     "Only a manager may use \"Support bundle\".");
    }

    void refusalNamesTheEntry() {
        QTemporaryDir dir;
        SettingsPreferences prefs(dir.filePath("p.ini"));
        MemorySecretStore secrets;
        FakeClock clock(0);
        Session session(prefs, secrets, clock);
        // Only sync is granted and no role list is passed.
        session.savePermissions({"sync"});
        // The refusal quotes the entry's label, Printer Setting, not its key printer, and says
        // where the grant is given.
        QCOMPARE(settingsRefusal(session, "printer").value_or(""),
                 "Your account does not have access to \"Printer Setting\".\n\nAsk the chain "
                 "manager to grant it under Staff ▸ store permissions.");
        QVERIFY(!settingsRefusal(session, "sync"));
        QVERIFY(!settingsRefusal(session, "exit"));    // never gated
        QVERIFY(!settingsRefusal(session, "session")); // gated by the menu itself
    }

    // Quick access opens some of the menu's screens too: the same permission either way.
    void quickAccessNeedsTheMenusPermission_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<QString>("refusedFor"); // the menu entry named, empty when allowed
        // Quick access keys differ from menu keys. Each maps to the entry whose label the refusal
        // quotes, for example Printer setup to Printer Setting.
        QTest::newRow("printer setup")
            << "Printer setup" << QStringList{"sync"} << "Printer Setting";
        QTest::newRow("synchronize")
            << "Synchronize everything" << QStringList{"printer"} << "Synchronize Data";
        QTest::newRow("statistics") << "Statistics" << QStringList{"sync"} << "Statistics";
        QTest::newRow("printer setup, granted")
            << "Printer setup" << QStringList{"printer"} << QString();
        // An empty grant list allows every screen, as it does for the menu.
        QTest::newRow("everything granted") << "Statistics" << QStringList{} << QString();
        // A key that opens no menu screen is never refused.
        QTest::newRow("not a menu screen") << "Book Table" << QStringList{"sync"} << QString();
    }
    void quickAccessNeedsTheMenusPermission() {
        QFETCH(QString, key);
        QFETCH(QStringList, granted);
        QFETCH(QString, refusedFor);
        QTemporaryDir dir;
        SettingsPreferences prefs(dir.filePath("p.ini"));
        MemorySecretStore secrets;
        FakeClock clock(0);
        Session session(prefs, secrets, clock);
        QVariantList list;
        for (const QString& g : granted)
            list << g;
        session.savePermissions(list);
        // Only the quoted label is checked, so the wording around it may change.
        const auto refusal = settingsRefusal(session, key);
        QCOMPARE(refusal.has_value(), !refusedFor.isEmpty());
        if (refusal)
            QVERIFY2(refusal->contains("\"" + refusedFor + "\""), qPrintable(*refusal));
    }
};

// The object is created without a parent, so the caller owns it.
QObject* makeSettingsMenuTest() {
    return new TestSettingsMenu;
}
#include "tst_settings_menu.moc"
