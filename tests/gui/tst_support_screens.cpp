// The manager's till check and support bundle, opened from the settings menu of a signed-in
// till against the sandbox.
#include "pos_screen_driver.h"
#include "shots.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPlainTextEdit>

using namespace kivora;
using namespace kivora::test;

// One test that walks a signed-in till through the till check in both themes, a comparison with
// the server and a saved support bundle. All steps share one sandbox and one till, so their order
// matters: the journal entry written early is what the later checks report.
class TestSupportScreens : public QObject {
    Q_OBJECT

    static void openEntry(TillWindow& till, const QString& key, const QString& dialog) {
        // Opens the settings menu, then the entry whose object name is "menu-" plus key, and waits
        // until a widget named after the dialog exists.
        till.click("settingsButton");
        till.click("menu-" + key);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>(dialog), kWait);
    }
    static void close(TillWindow& till, const QString& dialog) {
        // Waiting for the dialog to be gone keeps a later openEntry from finding the old dialog
        // still on screen.
        till.click("dialogClose");
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>(dialog), kWait);
    }

private Q_SLOTS:
    void reportAndBundle() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        // The manager signs in; the device is linked to no store yet, so the store picker asks
        // which one first.
        till.signIn("1234", "quanly");
        // The store picker is found by shape, not by name: the first visible list that has items.
        // The lambda is evaluated again on each call, so it also finds a list that appears after
        // the first try.
        const auto stores = [&] {
            for (auto* list : till.root->window()->findChildren<QListWidget*>())
                if (list->isVisible() && list->count() > 0)
                    return list;
            return static_cast<QListWidget*>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT(stores(), kWait);
        // Clicks the centre of the first row, so the first store offered is the one linked.
        QTest::mouseClick(stores()->viewport(), Qt::LeftButton, {},
                          stores()->visualItemRect(stores()->item(0)).center());
        // A failed check inside the helper only returns from the helper, so the test must look for
        // a failure itself and stop here.
        waitForSellingScreen(till);
        if (QTest::currentTestFailed())
            return;
        // A payment whose queue item a crash lost: the journal has it, the queue does not.
        const Session& s = till.services->session;
        const QDateTime now = QDateTime::currentDateTime();
        // The invoice number is "BL." followed by the date as yyMMdd, the franchise id, the till
        // number and a fixed serial 00001, taken from the session the sign-in set up.
        const QString no = QStringLiteral("BL.%1.%2.%3.00001")
                               .arg(now.toString("yyMMdd"))
                               .arg(*s.franchiseId())
                               .arg(*s.posNo());
        const QJsonObject invoice{{"invoice_code", no},
                                  {"location_id", *s.locationId()},
                                  {"transaction_date", now.toString("yyyy-MM-dd HH:mm:ss")},
                                  {"final_total", 8.5}};
        // Only the journal is written, with nothing put in the queue, which is the single mismatch
        // the till check must find.
        QVERIFY(till.services->journal.write(no,
                                             QJsonDocument(invoice).toJson(QJsonDocument::Compact),
                                             "7d6c5b4a-3928-4716-a5b4-c3d2e1f00112", now, true));

        // Runs the light theme first, then the dark one, and presses the theme button only when
        // the current palette differs.
        for (const bool light : {true, false}) {
            if (till.theme.palette().light != light) {
                till.click("themeButton");
                QTRY_VERIFY_WITH_TIMEOUT(till.theme.palette().light == light, kWait);
            }
            openEntry(till, "till_check", "tillCheckDialog");
            auto* verdict = till.find<QLabel>("tillCheckVerdict");
            // One finding: the invoice that is in the journal but not in the queue.
            QTRY_COMPARE_WITH_TIMEOUT(verdict->text(), "Needs attention — 1 finding(s)", kWait);
            auto* report = till.find<QPlainTextEdit>("tillCheckReport");
            QVERIFY2(report->toPlainText().contains(no + " is in the journal, not in the queue"),
                     qPrintable(report->toPlainText()));
            QTRY_VERIFY_WITH_TIMEOUT(till.snack().isEmpty(), kWait); // the theme's notice
            // The picture is taken only after the notice has gone, so it never shows a passing
            // message.
            shot(*till.root, light ? "till_check_light" : "till_check_dark");
            close(till, "tillCheckDialog");
        }

        // Compared with the server: it lacks the invoice the queue lost.
        openEntry(till, "till_check", "tillCheckDialog");
        // The server check adds a second finding on top of the journal one, because the server has
        // never received the invoice.
        till.click("tillCheckServer");
        auto* report = till.find<QPlainTextEdit>("tillCheckReport");
        QTRY_VERIFY_WITH_TIMEOUT(report->toPlainText().contains("the server lacks " + no), kWait);
        // No waiting is needed here: the report already holds the server's answer, and the verdict
        // is read after it.
        QCOMPARE(till.find<QLabel>("tillCheckVerdict")->text(), "Needs attention — 2 finding(s)");
        shot(*till.root, "till_check_server");
        close(till, "tillCheckDialog");

        // The bundle, saved where the manager chose.
        QTemporaryDir stick;
        openEntry(till, "support_bundle", "supportBundleDialog");
        // The folder is typed straight into the field, so no folder chooser is opened.
        till.find<QLineEdit>("bundleFolder")->setText(stick.path());
        shot(*till.root, "support_bundle");
        till.click("bundleSave");
        auto* status = till.find<QLabel>("bundleStatus");
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith("Saved: "), kWait);
        // Exactly one file must appear in the empty temporary folder.
        const QStringList saved = QDir(stick.path()).entryList(QDir::Files);
        QCOMPARE(saved.size(), 1);
        // Only the start of the name is checked: the business id, the franchise id and "till"
        // followed by the till number. The rest of the name is not checked.
        QVERIFY2(saved.first().startsWith(QStringLiteral("kivora-support_%1_%2_till%3_")
                                              .arg(*s.businessId())
                                              .arg(*s.franchiseId())
                                              .arg(*s.posNo())),
                 qPrintable(saved.first()));
        // The status line must end with the very file that was written.
        QVERIFY(status->text().endsWith(saved.first()));
        close(till, "supportBundleDialog");
    }
};

KIVORA_WIDGET_TEST_MAIN(TestSupportScreens)
#include "tst_support_screens.moc"
