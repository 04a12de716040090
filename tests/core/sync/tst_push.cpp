/*
 * Exercises the outbox push against a scripted local HTTP server, a closed port and a sandbox
 * server process. Queued rows go out in batches, and each element's acknowledgement decides
 * whether its row becomes done, failed with a back-off, or stays pending. The Acknowledger functor
 * answers each request and records batch sizes, and queue() fills the local queue through the
 * fixture's database. The tests also check the wire form of invoices and order logs, that a second
 * push during one in flight sends nothing, and that injected server faults never mark a row done
 * without an acknowledgement.
 */
#include "sandbox_process.h"
#include "scripted_http.h"
#include "sync_fixture.h"

#include "sync/order_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

using namespace kivora;
using kivora::test::await;
using kivora::test::Reply;
using kivora::test::ScriptedHttpServer;

namespace {
// Acknowledges every element with `status`, and counts the elements of each request.
struct Acknowledger {
    // With "received" the error is null; any other status gives every element the error "bad
    // total", which the rejection test later reads back as last_error.
    QString status = QStringLiteral("received");
    QList<int> sizes;
    Reply operator()(const test::SeenRequest& r) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        // The array key follows the request path: a target ending in "/invoices" reads "invoices"
        // and any other target reads "logs", so one functor answers both endpoints.
        const QJsonArray items =
            body.value(r.target.endsWith("/invoices") ? "invoices" : "logs").toArray();
        // One entry per request, in arrival order, is how the tests see batching, e.g. 650 rows
        // give {200, 200, 200, 50}.
        sizes.append(int(items.size()));
        QJsonArray out;
        // Each element's uuid is echoed back, so the reply acknowledges exactly the elements that
        // were sent.
        for (const QJsonValue& v : items)
            out.append(QJsonObject{
                {"uuid", v.toObject().value("uuid")},
                {"status", status},
                {"error", status == "received" ? QJsonValue() : QJsonValue("bad total")}});
        return Reply::json(200,
                           QJsonDocument(QJsonObject{{"success", true}, {"data", out}}).toJson());
    }
};

// Each row is for location 40 with the payload {"n":i}, and its last argument is the id that goes
// out as uuid, e.g. "invoice-0". Each enqueue is awaited, so the rows go in in order.
void queue(SyncFixture& t, int n, const QString& type = QStringLiteral("invoice")) {
    for (int i = 0; i < n; ++i)
        await(t.db.enqueue(40, QStringLiteral(R"({"n":%1})").arg(i), type,
                           QStringLiteral("%1-%2").arg(type).arg(i)));
}
} // namespace

class TestPush : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One pushOutbox call drains all 650 rows in batches of at most 200, so the last batch holds
    // the remaining 50.
    void batchesOfTwoHundredThreeAtATime() {
        Acknowledger ack;
        ScriptedHttpServer server([&](const auto& r) { return ack(r); });
        SyncFixture t(server.address());
        queue(t, 650);
        const PushResult r = await(t.sync.pushOutbox());
        QCOMPARE(r.done, 650);
        QCOMPARE(r.failed, 0);
        QCOMPARE(ack.sizes, (QList<int>{200, 200, 200, 50}));
        QCOMPARE(await(t.db.pendingCount()), 0);
        // The wire form of an invoice: uuid, location and the decoded payload.
        const QJsonObject first = QJsonDocument::fromJson(server.seen()[0].body)
                                      .object()
                                      .value("invoices")
                                      .toArray()
                                      .at(0)
                                      .toObject();
        // The stored payload text {"n":0} goes out decoded as an object, and location_id goes out
        // as a number.
        QCOMPARE(first, (QJsonObject{{"uuid", "invoice-0"},
                                     {"location_id", 40},
                                     {"payload", QJsonObject{{"n", 0}}}}));
    }

    // Duplicate acknowledgements count as done for both invoices and order logs. The second half
    // queues rows of an unknown type plus four invoices and has the server reject every element.
    void duplicateCountsAsDoneRefusalBacksOff() {
        Acknowledger ack;
        ScriptedHttpServer server([&](const auto& r) { return ack(r); });
        SyncFixture t(server.address());
        queue(t, 3);
        queue(t, 2, QStringLiteral("order_log"));
        ack.status = QStringLiteral("duplicate");
        QCOMPARE(await(t.sync.pushOutbox()).done, 5);
        // An order log goes out flat: uuid and location first, then its own keys.
        const QJsonObject log = QJsonDocument::fromJson(server.seen().last().body)
                                    .object()
                                    .value("logs")
                                    .toArray()
                                    .at(0)
                                    .toObject();
        QCOMPARE(log, (QJsonObject{{"uuid", "order_log-0"}, {"location_id", 40}, {"n", 0}}));

        // These four rows of type "invoice-b" stay pending, so only the four invoices queued next
        // are sent.
        queue(t, 4, QStringLiteral("invoice-b"));
        for (int i = 0; i < 4; ++i)
            await(t.db.enqueue(40, "{}", "invoice", QStringLiteral("r-%1").arg(i)));
        ack.status = QStringLiteral("rejected");
        ack.sizes.clear();
        const PushResult r = await(t.sync.pushOutbox());
        QCOMPARE(r.done, 0);
        QCOMPARE(r.failed, 4);
        QCOMPARE(ack.sizes, QList<int>{4}); // one pass, then it stops
        const auto stats = await(t.db.queueStats());
        QCOMPARE(stats.value("FAILED"), 4);
        QCOMPARE(stats.value("PENDING"), 4); // the unknown kind is never sent nor marked
        // A first rejection sets next_try_at 5000 ms past the fixture clock's current time.
        QCOMPARE(t.count("SELECT min(next_try_at) FROM sync_queue WHERE status='FAILED'") -
                     t.clock.nowMs(),
                 5000);
        QCOMPARE(t.text("SELECT last_error FROM sync_queue WHERE status='FAILED'"), "bad total");
    }

    // The probe takes a free port and closes it, so connections are refused. Each of the 450 rows
    // is reported failed, yet all stay pending with attempts and next_try_at untouched, so an
    // outage adds no back-off.
    void networkDownChangesNothing() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        SyncFixture t(dead);
        queue(t, 450);
        const PushResult r = await(t.sync.pushOutbox());
        QCOMPARE(r.done, 0);
        QCOMPARE(r.failed, 450);
        QCOMPARE(await(t.db.queueStats()).value("PENDING"), 450);
        QCOMPARE(t.count("SELECT max(attempts) FROM sync_queue"), 0);
        QCOMPARE(t.count("SELECT max(next_try_at) FROM sync_queue"), 0);
    }

    // The server stalls every request, so the first push stays in flight. Once its request has
    // arrived, a second pushOutbox returns done 0 and failed 0 without sending, while pushing()
    // still reports true.
    void onePushAtATime() {
        std::function<Reply(const test::SeenRequest&)> answer = [](const auto&) {
            return Reply::stall();
        };
        ScriptedHttpServer server([&](const auto& r) { return answer(r); });
        SyncFixture t(server.address());
        queue(t, 2);
        bool firstDone = false;
        // Named: a coroutine lambda's captures live in the lambda object, not in its frame.
        const auto runFirst = [&]() -> QCoro::Task<> {
            co_await t.sync.pushOutbox();
            firstDone = true;
        };
        auto first = runFirst();
        QTRY_COMPARE(server.seen().size(), 1);
        const PushResult second = await(t.sync.pushOutbox());
        QCOMPARE(second.done, 0);
        QCOMPARE(second.failed, 0);
        QVERIFY(!firstDone);
        QVERIFY(t.sync.pushing());
    }

    // pushOrderLogsNow sends only the order logs: the two written logs go out in one request of 2
    // and the call returns 2, while the two invoices queued earlier stay pending.
    void quickLogPush() {
        Acknowledger ack;
        ScriptedHttpServer server([&](const auto& r) { return ack(r); });
        SyncFixture t(server.address());
        queue(t, 2);
        await(writeOrderLog(t.db, t.session, t.clock, "serving_on", QStringLiteral("DH.1"), 4));
        await(writeOrderLog(t.db, t.session, t.clock, "delete_line", std::nullopt, 4,
                            {QStringLiteral("Phở bò"), {}, {}, {}, {}}));
        QCOMPARE(await(t.sync.pushOrderLogsNow()), 2);
        QCOMPARE(ack.sizes, QList<int>{2});
        QCOMPARE(await(t.db.pendingCount()), 2); // the invoices wait for the full push
    }

    // orderLogRecord builds compact JSON with keys in a fixed order: action, order_code (null when
    // absent), table_name "Table <n>", user_id and user_name from the session, acted_at as
    // "yyyy-MM-dd HH:mm:ss", and then only the LogFields that were set.
    void orderLogRecord() {
        ScriptedHttpServer server([](const auto&) { return Reply::stall(); });
        SyncFixture t(server.address());
        t.session.saveStaffName("Trần Thị Lan");
        const QDateTime at(QDate(2025, 3, 14), QTime(9, 5, 7));
        LogFields f;
        f.amount = 12.5;
        f.newV = QStringLiteral("tendered 20.00 USD · change 7.50 USD");
        QCOMPARE(
            kivora::orderLogRecord("payment", QStringLiteral("DH.250314.3.1.00004"), 7, t.session,
                                   at, f),
            QByteArray(R"({"action":"payment","order_code":"DH.250314.3.1.00004",)"
                       R"("table_name":"Table 7","user_id":8,"user_name":"Trần Thị Lan",)"
                       R"("acted_at":"2025-03-14 09:05:07",)"
                       R"("new_value":"tendered 20.00 USD · change 7.50 USD","amount":12.5})"));
        LogFields meta;
        meta.meta = QJsonObject{{"printers", 2}};
        QCOMPARE(
            kivora::orderLogRecord("print_kitchen", std::nullopt, 3, t.session, at, meta),
            QByteArray(R"({"action":"print_kitchen","order_code":null,"table_name":"Table 3",)"
                       R"("user_id":8,"user_name":"Trần Thị Lan","acted_at":"2025-03-14 09:05:07",)"
                       R"("meta":{"printers":2}})"));
        // writeOrderLog enqueues one order_log row for location 40 whose uuid is a random (version
        // 4) UUID.
        await(writeOrderLog(t.db, t.session, t.clock, "open_table", std::nullopt, 3));
        const auto items = await(t.db.pendingBatch(5));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].syncType, "order_log");
        QCOMPARE(items[0].locationId, 40);
        QCOMPARE(QUuid(items[0].uuid).version(), QUuid::Random);
    }

    // Against the sandbox process, each fault setting is followed by one push. After each push,
    // the count of DONE rows must equal the running sum of done counts. A final push after the
    // clock moves on sends the rest, and the server's own database then holds 300 rows with 300
    // distinct uuids.
    void faultsNeverLoseOrFakeAnAcknowledgement() {
        test::SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        SyncFixture t(sandbox.address());
        t.activate("win-faults");
        queue(t, 300);
        int done = 0;
        for (const QByteArray& fault :
             {QByteArray(R"({"status":500})"), QByteArray(R"({"reset":true,"drop":true})"),
              QByteArray(R"({"reset":true,"malformed":true})"),
              QByteArray(R"({"reset":true,"status":500,"share":0.5})")}) {
            QVERIFY(sandbox.control(fault));
            const PushResult r = await(t.sync.pushOutbox());
            done += r.done;
            // Whatever the fault, what is DONE is exactly what the server acknowledged.
            QCOMPARE(t.count("SELECT count(*) FROM sync_queue WHERE status='DONE'"), qint64(done));
        }
        QVERIFY(sandbox.control(R"({"reset":true,"latency_ms":50})"));
        t.clock.advance(10 * 60 * 1000); // past every back-off
        done += await(t.sync.pushOutbox()).done;
        QCOMPARE(done, 300);
        QCOMPARE(await(t.db.pendingCount()), 0);
        // And the server holds each invoice once.
        auto c = Connection::open(QDir(sandbox.dataDir()).filePath("sandbox.sqlite"), true);
        Query q = c->prepare("SELECT count(*), count(DISTINCT uuid) FROM invoices");
        QVERIFY(q->step());
        QCOMPARE(q->int64(0), 300);
        QCOMPARE(q->int64(1), 300);
    }
};

// Returns a new parentless test object that the caller owns.
QObject* makePushTest() {
    return new TestPush;
}
#include "tst_push.moc"
