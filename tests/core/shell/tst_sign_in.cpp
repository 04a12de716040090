/*
 * Tests the sign-in procedure against a shared sandbox server process and against scripted HTTP
 * servers. It covers the empty-field checks and an online sign-in with its effect on the session.
 * It also covers offline sign-in from the stored password hash when the server is busy or gone,
 * and refusal of activation replies without a usable token. The remaining cases are advice that
 * names the configured address and a manager's store choice. Each test builds a Till, which wires
 * one session, client and SignIn with callbacks that record their arguments and answer the store
 * prompt from a preset value. Tests that inject faults into the sandbox reset it before they
 * finish.
 */
#include "sandbox_process.h"
#include "scripted_http.h"
#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "shell/config.h"
#include "shell/session.h"
#include "shell/sign_in.h"

using namespace kivora;
using kivora::test::await;

namespace {
// One till: session, HTTP client and the sign-in procedure, with the store switches recorded.
struct Till {
    // The directory owns the preferences file, so it must be declared before prefs; members are
    // constructed in declaration order.
    QTemporaryDir dir;
    SettingsPreferences prefs{dir.filePath("p.ini")};
    Config config;
    MemorySecretStore secrets;
    // The fake clock starts at the real current time, so the offline expiry can later be crossed
    // with advance.
    test::FakeClock clock{QDateTime::currentMSecsSinceEpoch()};
    // Session takes prefs, secrets and clock, which are all declared above it and so already
    // built.
    Session session{prefs, secrets, clock};
    ApiClient client;
    PosApi api{client};
    // The two callbacks append "business/franchise" strings here, such as "12/3", so tests can see
    // which store database was opened and which was stamped.
    QStringList opened, stamped;
    // What the store prompt returns; left empty, it stands for the manager choosing a store later.
    std::optional<QJsonObject> pick;
    int asked = 0;
    SignIn signIn;

    // The client reads the session's device token on every call, so a token saved during sign-in
    // is used on later requests by the same Till.
    Till(const QString& address, const QString& host)
        : config(prefs, address), client(
                                      address, [this] { return session.deviceToken(); }, [] {}),
          signIn(
              api, session, config, host,
              [this](qint64 b, qint64 f) -> QCoro::Task<> {
                  opened << QStringLiteral("%1/%2").arg(b).arg(f);
                  co_return;
              },
              [this](qint64 b, qint64 f) -> QCoro::Task<> {
                  stamped << QStringLiteral("%1/%2").arg(b).arg(f);
                  co_return;
              },
              [this](QJsonArray stores) -> QCoro::Task<std::optional<QJsonObject>> {
                  // Counts how many times the store prompt was shown; the offered list is ignored
                  // and pick is returned.
                  ++asked;
                  Q_UNUSED(stores);
                  co_return pick;
              }) {}
};
} // namespace

class TestSignIn : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SandboxProcess> m_sandbox;

private Q_SLOTS:
    // One sandbox process serves every test; the whole run stops here if it did not start.
    void initTestCase() {
        m_sandbox = std::make_unique<test::SandboxProcess>();
        QVERIFY(m_sandbox->started());
    }

    // A missing password is reported with focus on the password field. A chain code of only spaces
    // counts as empty, and neither case saves a device token.
    void emptyFieldsAskNothing() {
        Till t(m_sandbox->address(), "till-e");
        auto r = await(t.signIn.signIn("thungan", "", "4712"));
        QCOMPARE(r.error->message, "Password is empty.");
        QVERIFY(r.focusPassword);
        r = await(t.signIn.signIn("thungan", "1234", "   "));
        QCOMPARE(r.error->message, "Chain code is empty.");
        QVERIFY(!t.session.deviceToken());
    }

    void onlineThenOffline() {
        Till t(m_sandbox->address(), "till-a");
        // Login name and chain code are given with surrounding spaces; the session values checked
        // below show they are trimmed.
        auto r = await(t.signIn.signIn(" thungan ", "1234", " 4712 "));
        QVERIFY(r.signedIn && !r.offline);
        QCOMPARE(t.opened, QStringList{"12/3"});
        QCOMPARE(t.stamped, QStringList{"12/3"});
        QCOMPARE(t.session.loginName(), QStringLiteral("thungan"));
        QCOMPARE(t.session.chainCode(), QStringLiteral("4712"));
        QCOMPARE(t.session.staffName(), QStringLiteral("Trần Thị Lan"));
        QVERIFY(t.session.hasOfflinePassword());
        QVERIFY(!t.session.isManager());
        // The status line joins store name, device name and the version passed in.
        QCOMPARE(storeStatusLine(t.session, "0.2.29"), "Phở 24 - Q001 - Device No.1 - Ver 0.2.29");

        // Wrong password online: the server's words, password cleared and focused; no lock.
        t.session.setSignedIn(false);
        // Once the session is marked signed out, a wrong password goes to the server, whose
        // INVALID_CREDENTIALS is passed through. The result asks the screen to clear and focus the
        // password.
        r = await(t.signIn.signIn("thungan", "nope", "4712"));
        QCOMPARE(r.error->code, "INVALID_CREDENTIALS");
        QVERIFY(r.clearPassword && r.focusPassword && !r.signedIn);

        // The server is busy (429), then gone: the stored hash opens the till, same account in
        // other letter case; another account is refused; a wrong password too.
        for (const QByteArray& fault :
             {QByteArray(R"({"status":429})"), QByteArray(R"({"reset":true,"drop":true})")}) {
            // control sends a fault script to the sandbox: first a 429 status, then a reset with
            // dropped connections. Both must lead to the offline path.
            QVERIFY(m_sandbox->control(fault));
            // The upper-case login still matches the stored account, so the offline comparison
            // ignores letter case.
            r = await(t.signIn.signIn("THUNGAN", "1234", "4712"));
            QVERIFY2(r.signedIn && r.offline, qPrintable(r.error ? r.error->code : QString()));
            QCOMPARE(t.opened.last(), "12/3");
        }
        // Offline, only the account stored on the device may open the till. The advice names that
        // login as it was last entered, THUNGAN.
        r = await(t.signIn.signIn("quanly", "1234", "4712"));
        QCOMPARE(r.error->code, "OFFLINE_OTHER_USER");
        QVERIFY(r.error->advice->contains("Sign in as \"THUNGAN\""));
        r = await(t.signIn.signIn("thungan", "12345", "4712"));
        QCOMPARE(r.error->message, "Wrong password.");
        // Eight days later the stored hash no longer opens the till.
        t.clock.advance(8LL * 24 * 3600 * 1000);
        r = await(t.signIn.signIn("thungan", "1234", "4712"));
        QVERIFY(!r.signedIn);
        QCOMPARE(r.error->code, "OFFLINE");
        // After expiry the advice matches the case of a device that has no stored password at all.
        QCOMPARE(*r.error->advice, "This device has never signed in successfully, so there is no "
                                   "stored password to open it while offline.");
        // Clears the fault script so later tests get normal answers from the shared sandbox.
        QVERIFY(m_sandbox->control(R"({"reset":true})"));
    }

    // An answer that signs the device in must carry its token; otherwise nothing of it is used.
    void activationWithoutATokenIsRefused_data() {
        QTest::addColumn<QByteArray>("token"); // the "token" member as written, empty: absent
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a token") << QByteArray(R"("tok-9")") << true;
        QTest::newRow("no token") << QByteArray() << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("empty text") << QByteArray(R"("")") << false;
        QTest::newRow("blank text") << QByteArray(R"("  ")") << false;
        QTest::newRow("a number") << QByteArray("42") << false;
        QTest::newRow("an object") << QByteArray(R"({"value":"tok-9"})") << false;
    }
    void activationWithoutATokenIsRefused() {
        QFETCH(QByteArray, token);
        QFETCH(bool, accepted);
        // Appends ,"token": and the row's text only when that text is non-empty. For example, the
        // "null" row ends the data with "token":null}.
        const QByteArray data =
            R"({"device":{"business_id":12,"franchise_id":3,"location_id":40,"pos_no":1},)"
            R"("user":{"id":8,"name":"Lan"})" +
            (token.isEmpty() ? QByteArray() : ",\"token\":" + token) + "}";
        // Every request gets the same 200 reply, with the data wrapped in
        // {"success":true,"data":...}.
        test::ScriptedHttpServer server([&](const auto&) {
            return test::Reply::json(200, R"({"success":true,"data":)" + data + "}");
        });
        Till t(server.address(), "till-t");
        const SignInResult r = await(t.signIn.signIn("thungan", "1234", "4712"));
        QCOMPARE(r.signedIn, accepted);
        if (accepted) {
            QCOMPARE(t.session.deviceToken(), QStringLiteral("tok-9"));
            QCOMPARE(t.opened, QStringList{"12/3"});
            return;
        }
        // A token that is missing, null, blank or not a string gives BAD_RESPONSE. None of the
        // reply's ids, its user or an offline password may reach the session or the callbacks.
        QVERIFY(r.error);
        QCOMPARE(r.error->code, "BAD_RESPONSE");
        QCOMPARE(r.error->message, "The server returned unreadable data.");
        QVERIFY(t.opened.isEmpty());
        QVERIFY(t.stamped.isEmpty());
        QVERIFY(!t.session.deviceToken());
        QVERIFY(!t.session.businessId());
        QVERIFY(!t.session.hasOfflinePassword());
        QVERIFY(!t.session.signedIn());
    }

    // The address is changed on the sign-in screen; the client keeps the old one until the
    // program restarts, but the advice already names what the staff typed.
    void adviceNamesTheCurrentAddress() {
        // Every request is answered with 404, which SignIn reports as NOT_FOUND, with advice
        // naming the address.
        test::ScriptedHttpServer server(
            [](const auto&) { return test::Reply::text(404, "no such page"); });
        Till t(server.address(), "till-n");
        auto r = await(t.signIn.signIn("thungan", "1234", "4712"));
        QCOMPARE(r.error->code, "NOT_FOUND");
        QCOMPARE(*r.error->advice, "The server address may be wrong: " + server.address());
        QCOMPARE(t.config.setAddress(" pos.example.com/ "), "https://pos.example.com");
        r = await(t.signIn.signIn("thungan", "1234", "4712"));
        // Both requests reached the first server, so the client kept its original address while
        // the advice already uses the new config value.
        QCOMPARE(server.seen().size(), 2);
        QCOMPARE(*r.error->advice, "The server address may be wrong: https://pos.example.com");
    }

    void managerPicksTheStoreOrLater() {
        // Each Till uses its own host name. The first one's prompt returns no store, so the
        // sign-in succeeds without opening a store database.
        Till later(m_sandbox->address(), "till-m1");
        auto r = await(later.signIn.signIn("quanly", "1234", "4712"));
        QVERIFY(r.signedIn);
        QCOMPARE(later.asked, 1);
        QVERIFY(later.opened.isEmpty()); // no store yet: the default database stays
        QCOMPARE(storeStatusLine(later.session, "0.2.29"),
                 "Device not linked to a store - Ver 0.2.29");

        Till picks(m_sandbox->address(), "till-m2");
        // The prompt answers with franchise 4 and a store name, which the session then reports;
        // the till number stays 1.
        picks.pick = QJsonObject{{"franchise_id", 4}, {"name", "Phở 24 - Q002"}};
        r = await(picks.signIn.signIn("quanly", "1234", "4712"));
        QVERIFY(r.signedIn);
        QCOMPARE(picks.session.franchiseId(), 4);
        QCOMPARE(picks.session.storeName(), QStringLiteral("Phở 24 - Q002"));
        QCOMPARE(picks.session.posNo(), 1);
    }
};

// Factory through which the test runner creates this test object.
QObject* makeSignInTest() {
    return new TestSignIn;
}
#include "tst_sign_in.moc"
