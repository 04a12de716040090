/*
 * Tests Config's address handling and Session's saved state, each against a new INI preferences
 * file, a memory secret store and a FakeClock. Session keeps the device token only in the secret
 * store, and on load it moves a plain token found in preferences there. The offline password is
 * stored as a salted, iterated hash that is valid only for a limited time. One test uses the
 * keychain store and scans the test HOME for the token in clear.
 */
#include "test_env.h"

#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "shell/config.h"
#include "shell/session.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QSettings>

using namespace kivora;
using kivora::test::await;

namespace {
const QString kDefault = QStringLiteral("https://admin.example.test");
}

class TestConfigSession : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the files made so far. Each freshPrefs call bumps it first, so every test gets its
    // own file, and the legacy-token test rebuilds the last file name from it.
    int m_n = 0;
    std::unique_ptr<SettingsPreferences> freshPrefs() {
        return std::make_unique<SettingsPreferences>(
            m_dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_n)));
    }

private Q_SLOTS:
    void normalisesAddresses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks, no scheme, slashes") << "  pos.example.com///  "
                                                    << "https://pos.example.com";
        QTest::newRow("http kept") << "http://10.0.0.5:8080/"
                                   << "http://10.0.0.5:8080";
        QTest::newRow("https kept") << "https://a.b"
                                    << "https://a.b";
        QTest::newRow("scheme in capitals is not a scheme") << "HTTPS://a.b"
                                                            << "https://HTTPS://a.b";
        // An empty or blank address falls back to the default given to the constructor.
        QTest::newRow("empty") << "" << kDefault;
        QTest::newRow("blanks only") << "   " << kDefault;
    }
    void normalisesAddresses() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        auto prefs = freshPrefs();
        Config config(*prefs, kDefault);
        QCOMPARE(config.normalise(typed), expected);
    }

    void storesAndReloadsAddress() {
        auto prefs = freshPrefs();
        Config config(*prefs, kDefault);
        config.load();
        QCOMPARE(config.baseUrl(), kDefault);
        // setAddress returns the normalised form and writes it under Config::kKey.
        QCOMPARE(config.setAddress(QStringLiteral(" till.example/ ")), "https://till.example");
        QCOMPARE(prefs->value(QLatin1String(Config::kKey)).toString(), "https://till.example");

        Config again(*prefs, kDefault);
        again.load();
        QCOMPARE(again.baseUrl(), "https://till.example");

        // A blank stored value loads as the default.
        prefs->setValue(QLatin1String(Config::kKey), QStringLiteral("   "));
        Config blank(*prefs, kDefault);
        blank.load();
        QCOMPARE(blank.baseUrl(), kDefault);
    }

    void saveAndLoadRoundTrip() {
        auto prefs = freshPrefs();
        MemorySecretStore secrets;
        test::FakeClock clock;
        {
            Session s(*prefs, secrets, clock);
            // The arguments are business 12, franchise 3, location 40, POS 2, store name, device
            // token and user 7. The store name is trimmed on save.
            await(s.save(12, 3, 40, 2, QStringLiteral("  Phở 24  "), QStringLiteral("tok-1"), 7));
            s.saveLoginName(QStringLiteral("lan"));
            s.saveChainCode(QStringLiteral("PHO24"));
            s.saveStaffName(QStringLiteral("  Nguyễn Lan "));
            // Empty permission strings are dropped, and the number 5 is kept as the text "5".
            s.savePermissions({QStringLiteral("sync"), QStringLiteral(""), 5},
                              QVariantList{QStringLiteral("quan_ly")});
            // Saving these values alone does not make the session signed in.
            QVERIFY(!s.signedIn());
        }
        // The token is never in the preferences file.
        QVERIFY(!prefs->contains(QStringLiteral("device_token")));
        QCOMPARE(secrets.peek(QStringLiteral("device_token")), QStringLiteral("tok-1"));

        // A new Session over the same preferences and secrets reads everything back after load.
        Session s(*prefs, secrets, clock);
        await(s.load());
        QCOMPARE(s.deviceToken(), QStringLiteral("tok-1"));
        QCOMPARE(s.businessId(), 12);
        QCOMPARE(s.franchiseId(), 3);
        QCOMPARE(s.locationId(), 40);
        QCOMPARE(s.posNo(), 2);
        QCOMPARE(s.userId(), 7);
        QCOMPARE(s.storeName(), QStringLiteral("Phở 24"));
        QCOMPARE(s.staffName(), QStringLiteral("Nguyễn Lan"));
        QCOMPARE(s.permissions(), (QSet<QString>{"sync", "5"}));
        QCOMPARE(s.roles(), (QSet<QString>{"quan_ly"}));
        QVERIFY(!s.signedIn());
        QVERIFY(!s.offline());
    }

    void setStoreKeepsWhatIsNotGiven() {
        auto prefs = freshPrefs();
        MemorySecretStore secrets;
        test::FakeClock clock;
        Session s(*prefs, secrets, clock);
        s.setStore(3, 2, QStringLiteral("Quán A"));
        // Absent ids and a blank name keep the stored values.
        s.setStore(std::nullopt, std::nullopt, QStringLiteral("   "));
        QCOMPARE(prefs->value(QStringLiteral("franchise_id")).toLongLong(), 3);
        QCOMPARE(prefs->value(QStringLiteral("pos_no")).toLongLong(), 2);
        QCOMPARE(prefs->value(QStringLiteral("ten_quan")).toString(), QStringLiteral("Quán A"));
        // A null name also keeps the stored name; only the given franchise id changes.
        s.setStore(4, std::nullopt, QString());
        QCOMPARE(s.franchiseId(), 4);
        QCOMPARE(s.posNo(), 2);
    }

    void legacyPlainTokenMovesToProtectedStorage() {
        auto prefs = freshPrefs();
        prefs->setValue(QStringLiteral("device_token"), QStringLiteral("old-plain"));
        MemorySecretStore secrets;
        test::FakeClock clock;
        Session s(*prefs, secrets, clock);
        await(s.load());
        QCOMPARE(s.deviceToken(), QStringLiteral("old-plain"));
        QCOMPARE(secrets.peek(QStringLiteral("device_token")), QStringLiteral("old-plain"));
        QVERIFY(!prefs->contains(QStringLiteral("device_token")));
        // And the plain file no longer holds it either.
        QSettings raw(m_dir.filePath(QStringLiteral("prefs-%1.ini").arg(m_n)),
                      QSettings::IniFormat);
        QVERIFY(!raw.contains(QStringLiteral("device_token")));
    }

    void keychainNeverWritesTheTokenInClear() {
        // With or without an OS keychain on this machine, the token must come back in this run
        // and must not appear in any file under HOME.
        KeychainSecretStore store(QStringLiteral("kivora-test"));
        // The token includes the current time in milliseconds, so a value left by an earlier run
        // cannot satisfy the read.
        const QString token = QStringLiteral("tok-%1").arg(QDateTime::currentMSecsSinceEpoch());
        await(store.write(QStringLiteral("device_token"), token));
        QCOMPARE(await(store.read(QStringLiteral("device_token"))), token);
        // The test's own HOME (test_env.cpp): on Windows the profile folder holds links to the
        // whole Linux home under Wine, and the secret goes to the Credential Manager anyway.
        QDirIterator it(qEnvironmentVariable("HOME", QDir::homePath()), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // No readable file under HOME, hidden files included, may contain the token bytes.
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                QVERIFY2(!f.readAll().contains(token.toUtf8()), qPrintable(f.fileName()));
        }
        await(store.remove(QStringLiteral("device_token")));
        QCOMPARE(await(store.read(QStringLiteral("device_token"))), std::nullopt);
    }

    void staffNameAndPermissions() {
        auto prefs = freshPrefs();
        MemorySecretStore secrets;
        test::FakeClock clock;
        Session s(*prefs, secrets, clock);
        // With no user saved, the display name is "NV ?". After saving user 7 it becomes "NV 7".
        QCOMPARE(s.staffDisplayName(), QStringLiteral("NV ?"));
        await(s.save(1, std::nullopt, 1, std::nullopt, QString(), QStringLiteral("t"), 7));
        QCOMPARE(s.staffDisplayName(), QStringLiteral("NV 7"));
        s.saveLoginName(QStringLiteral(" lan "));
        s.saveStaffName(QStringLiteral("   "));
        // A blank staff name removes the stored name, so the trimmed login name is shown instead.
        QCOMPARE(s.staffDisplayName(), QStringLiteral("lan"));
        QVERIFY(!prefs->contains(QStringLiteral("ten_nhan_vien")));
        s.saveStaffName(QStringLiteral("Nguyễn Thị Lan"));
        QCOMPARE(s.staffDisplayName(), QStringLiteral("Nguyễn Thị Lan"));
        // The printable name falls back to the login name when the display name has characters
        // above 255, as the Vietnamese letters here do.
        QCOMPARE(s.staffPrintableName(), QStringLiteral("lan"));
        s.saveStaffName(QStringLiteral("José"));
        QCOMPARE(s.staffPrintableName(), QStringLiteral("José")); // é is below 256

        // Before any permissions are saved, every feature is allowed and the user counts as a
        // manager.
        QVERIFY(s.mayUse(QStringLiteral("printer")));
        QVERIFY(s.isManager());
        s.savePermissions({QStringLiteral("sync")}, QVariantList{QStringLiteral("thu_ngan")});
        QVERIFY(s.mayUse(QStringLiteral("sync")));
        QVERIFY(!s.mayUse(QStringLiteral("printer")));
        // The role "thu_ngan" alone does not make a manager.
        QVERIFY(!s.isManager());
        s.savePermissions({}); // roles absent: kept
        // An empty permission list allows every feature again, and the earlier roles stay.
        QVERIFY(s.mayUse(QStringLiteral("printer")));
        QVERIFY(!s.isManager());
        s.savePermissions({}, QVariantList{});
        // An explicit empty role list counts as a manager.
        QVERIFY(s.isManager());
    }

    void sessionKey() {
        auto prefs = freshPrefs();
        MemorySecretStore secrets;
        test::FakeClock clock;
        Session s(*prefs, secrets, clock);
        const auto hex = [](const char* t) {
            return QString::fromLatin1(
                QCryptographicHash::hash(t, QCryptographicHash::Sha256).toHex().left(16));
        };
        // The key is the first 16 hex digits of SHA-256 over "userId:businessId". It is "0:0"
        // before any save and "7:12" after saving user 7 of business 12.
        QCOMPARE(s.sessionKey(), hex("0:0"));
        await(s.save(12, 3, 40, 2, QString(), QStringLiteral("t"), 7));
        QCOMPARE(s.sessionKey(), hex("7:12"));
    }

    void offlinePassword() {
        auto prefs = freshPrefs();
        MemorySecretStore secrets;
        test::FakeClock clock;
        Session s(*prefs, secrets, clock);
        QVERIFY(!s.hasOfflinePassword());
        QVERIFY(!s.checkOfflinePassword(QStringLiteral("x")));

        s.saveOfflinePassword(QStringLiteral(" Secret 1 "));
        const QString salt = prefs->value(QStringLiteral("mk_muoi")).toString();
        // The salt is 16 bytes and the hash is 32 bytes, the size of one SHA-256 digest. Both are
        // stored as base64.
        QCOMPARE(QByteArray::fromBase64(salt.toLatin1()).size(), 16);
        QCOMPARE(
            QByteArray::fromBase64(prefs->value(QStringLiteral("mk_bam")).toByteArray()).size(),
            32);
        QVERIFY(s.hasOfflinePassword());
        QVERIFY(s.checkOfflinePassword(QStringLiteral(" Secret 1 ")));
        // The password is hashed as typed, spaces included.
        QVERIFY(!s.checkOfflinePassword(QStringLiteral("Secret 1"))); // not trimmed

        // Exactly seven days later it no longer opens the till.
        clock.advance(Session::kOfflineValidityMs - 1);
        QVERIFY(s.checkOfflinePassword(QStringLiteral(" Secret 1 ")));
        clock.advance(1);
        QVERIFY(!s.hasOfflinePassword());
        QVERIFY(!s.checkOfflinePassword(QStringLiteral(" Secret 1 ")));
        // A stamp in the future counts as valid.
        prefs->setValue(QStringLiteral("mk_bam_luc"), clock.nowMs() + 1000);
        QVERIFY(s.checkOfflinePassword(QStringLiteral(" Secret 1 ")));
    }

    void offlineHashIsSaltedAndIterated() {
        // The hash by its definition: SHA-256 of "salt:password", then 49,999 more rounds.
        QByteArray d = QCryptographicHash::hash("c2FsdA==:pw", QCryptographicHash::Sha256);
        // Rounds 2 to 50,000 hash the previous digest's raw bytes, making 50,000 hashes in all.
        for (int i = 1; i < 50000; ++i)
            d = QCryptographicHash::hash(d, QCryptographicHash::Sha256);
        QCOMPARE(Session::hashPassword(QStringLiteral("pw"), QStringLiteral("c2FsdA==")),
                 QString::fromLatin1(d.toBase64()));
        // Different salts give different hashes for the same password.
        QVERIFY(Session::hashPassword(QStringLiteral("pw"), QStringLiteral("a")) !=
                Session::hashPassword(QStringLiteral("pw"), QStringLiteral("b")));
    }
};

QObject* makeConfigSessionTest() {
    return new TestConfigSession;
}
#include "tst_config_session.moc"
