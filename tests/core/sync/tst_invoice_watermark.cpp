/*
 * Checks that syncInvoiceCounters lifts the local invoice counter of a prefix past the highest
 * number the server holds, never lowers it, and leaves it unchanged when the server fails. The
 * test signs in to a sandbox and builds the current prefix from the session's franchise and till
 * number. It then counts twelve numbers in a local database, pushes number 41, and expects the
 * next local number to be 42. A second database for store 4, over the same paths, repeats this
 * through a failing server and after a local raise to 100.
 */
#include "sandbox_process.h"
#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "db/invoice_no.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "shell/session.h"
#include "sync/invoice_watermark.h"

using namespace kivora;
using kivora::test::await;

class TestInvoiceWatermark : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void continuesAfterTheServersLastNumber() {
        test::SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        QTemporaryDir dir;
        SettingsPreferences prefs(dir.filePath("prefs.ini"));
        MemorySecretStore secrets;
        SystemClock clock;
        Session session(prefs, secrets, clock);
        ApiClient client(
            sandbox.address(), [&] { return session.deviceToken(); }, [] {});
        PosApi api(client);
        const QJsonObject a = await(api.activate("thungan", "1234", "4712", "t", "win-w"));
        const QJsonObject dev = a.value("device").toObject();
        await(session.save(dev.value("business_id").toInteger(),
                           dev.value("franchise_id").toInteger(),
                           dev.value("location_id").toInteger(), dev.value("pos_no").toInteger(),
                           dev.value("franchise_name").toString(), a.value("token").toString(),
                           a.value("user").toObject().value("id").toInteger()));
        const QString prefix = invoicePrefix("BL", QDateTime::currentDateTime(),
                                             session.franchiseId(), session.posNo());
        // Pushes one final invoice with the given number under the prefix for location 40.
        const auto push = [&](const QString& uuid, int no) {
            const QJsonObject payload{{"invoice_code", invoiceNumber(prefix, no)},
                                      {"status", "final"},
                                      {"transaction_date", "2025-03-14 10:00:00"}};
            await(api.pushInvoices(
                {QJsonObject{{"uuid", uuid}, {"location_id", 40}, {"payload", payload}}}));
        };

        test::TempPaths paths;
        AppDb db(paths, clock, 12, 3);
        // Twelve numbers are taken, so the local counter stands at 12.
        for (int i = 0; i < 12; ++i)
            await(db.nextInvoiceNo(prefix, 40));
        push("u-41", 41);
        await(syncInvoiceCounters(api, db, session));
        // The server's highest is 41, so after the sync the next number is 41 + 1 = 42.
        QCOMPARE(await(db.nextInvoiceNo(prefix, 40)), 42);

        // The server knowing less never lowers the counter; a dead server changes nothing.
        AppDb other(paths, clock, 12, 4);
        for (int i = 0; i < 12; ++i)
            await(other.nextInvoiceNo(prefix, 40));
        // The control call makes the sandbox answer 500 until the reset, so the first sync cannot
        // read anything.
        sandbox.control(R"({"status":500})");
        await(syncInvoiceCounters(api, other, session));
        sandbox.control(R"({"reset":true})");
        await(syncInvoiceCounters(api, other, session)); // server says 41 > 12
        QCOMPARE(await(other.nextInvoiceNo(prefix, 40)), 42);
        // The local counter now stands at 100. The server's 41 is lower, so the sync leaves it and
        // the next number is 101.
        await(other.raiseInvoiceCounter(prefix, 40, 100));
        await(syncInvoiceCounters(api, other, session));
        QCOMPARE(await(other.nextInvoiceNo(prefix, 40)), 101);
    }
};

QObject* makeInvoiceWatermarkTest() {
    return new TestInvoiceWatermark;
}
#include "tst_invoice_watermark.moc"
