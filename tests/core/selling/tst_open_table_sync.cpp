#include "served_shop.h"

#include "selling/open_table_sync.h"

using namespace kivora;
using namespace kivora::test;

namespace {
const QByteArray kNumbered = envelope("[{\"uuid\":\"x\",\"status\":\"received\","
                                      "\"invoice_code\":\"DH.250314.3.2.00009\"}]");
const QByteArray kBusy = "{\"success\":false,\"message\":\"busy\"}";

// The upload-queue items stored under `uuid`.
int queuedUnder(AppDb& db, const QString& uuid) {
    int n = 0;
    for (const SyncQueueData& d : await(db.pendingBatch(100)))
        n += d.uuid == uuid ? 1 : 0;
    return n;
}

// The draft a push carried.
QJsonObject sentDraft(const SeenRequest& r) {
    return QJsonDocument::fromJson(r.body)
        .object()
        .value("invoices")
        .toArray()
        .first()
        .toObject()
        .value("payload")
        .toObject();
}
} // namespace

class TestOpenTableSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { isolateEnvironment(); }
    void cleanup() { verifyScriptsUsed(); }

    // An order that leaves its table gets an emptied draft queued only when the server may hold
    // a draft of it: some push of it may have arrived (the connection dropped after the request
    // went out, or the server answered with an error). Pushes refused before they left (the
    // server not there) leave nothing to empty, now or after a restart.
    void emptiedDraftOnlyWhereAPushMayHaveArrived_data() {
        QTest::addColumn<QStringList>("pushes");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("refused") << QStringList{"refused"} << false;
        QTest::newRow("refused twice") << QStringList{"refused", "refused"} << false;
        QTest::newRow("dropped after the request") << QStringList{"dropped"} << true;
        QTest::newRow("error answer") << QStringList{"error"} << true;
        QTest::newRow("dropped, then refused") << QStringList{"dropped", "refused"} << true;
        QTest::newRow("refused, then error answer") << QStringList{"refused", "error"} << true;
    }
    void emptiedDraftOnlyWhereAPushMayHaveArrived() {
        QFETCH(QStringList, pushes);
        QFETCH(bool, emptied);
        ServedShop shop;
        OpenTableSync sync(shop.s, shop.session);
        QString outcome;
        shop.reply = [&](const QByteArray& path) {
            if (!path.contains("/invoices"))
                return Reply::json(200, envelope("[]"));
            return outcome == "dropped" ? Reply::drop() : Reply::json(500, kBusy);
        };
        shop.openTable(4, {line("Pho", 3)});
        for (const QString& push : pushes) {
            outcome = push;
            shop.s.api = push == "refused" ? &shop.nobody : &shop.api;
            await(sync.pushOpenTable(4));
            QCOMPARE(sync.notPushed(), QSet<qint64>{4});
        }
        const QString uuid = *shop.s.peek(4).uuid;
        shop.s.book.clearTable(4, false); // paid
        shop.s.api = &shop.api;
        await(sync.retryRun());
        QCOMPARE(queuedUnder(shop.db, uuid), emptied ? 1 : 0);
        // The till stops and starts again: what it kept of the pushes says the same.
        OpenTableSync restarted(shop.s, shop.session);
        await(restarted.retryRun());
        QCOMPARE(queuedUnder(shop.db, uuid), emptied ? 1 : 0);
    }

    // A change made while the table's push is out is not in that push: the table is pushed
    // again as soon as that push ends, whatever its answer, and once however many changes came
    // meanwhile.
    void changeDuringAPushIsPushedAfterIt_data() {
        QTest::addColumn<int>("changes");
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("a change, push answered") << 1 << false;
        QTest::newRow("two changes, push answered") << 2 << false;
        QTest::newRow("a change, push refused by the server") << 1 << true;
    }
    void changeDuringAPushIsPushedAfterIt() {
        QFETCH(int, changes);
        QFETCH(bool, firstFails);
        ServedShop shop;
        OpenTableSync sync(shop.s, shop.session);
        shop.reply = [](const QByteArray& path) {
            return path.contains("/invoices") ? Reply::hold() : Reply::json(200, envelope("[]"));
        };
        shop.openTable(4, {line("Pho", 3)});
        shop.s.changed(4);
        await(sync.saveChangedTables()); // saved; its push is out
        QTRY_COMPARE(shop.server.heldCount(), 1);
        const QStringList added{"Tea", "Rice"};
        for (int i = 0; i < changes; ++i) {
            shop.s.book.order(4).lines.append(line(added[i], 1));
            shop.s.changed(4);
            await(sync.saveChangedTables());
        }
        QCOMPARE(shop.requests("/invoices"), 1);
        QCOMPARE(sentDraft(shop.server.seen().first()).value("items").toArray().size(), 1);

        shop.server.release(0, firstFails ? Reply::json(500, kBusy) : Reply::json(200, kNumbered));
        QTRY_COMPARE(shop.server.heldCount(), 2); // the table again, as it is now
        const QJsonObject again = sentDraft(shop.server.seen().last());
        QCOMPARE(again.value("items").toArray().size(), 1 + changes);
        QCOMPARE(again.value("final_total").toDouble(), 3.0 + changes);
        shop.server.release(1, Reply::json(200, kNumbered));
        QTRY_VERIFY(sync.inFlight().isEmpty());
        QCOMPARE(shop.requests("/invoices"), 2);
        QVERIFY(sync.notPushed().isEmpty());
        QCOMPARE(shop.s.peek(4).code, "DH.250314.3.2.00009");
    }
};

QObject* makeOpenTableSyncTest() {
    return new TestOpenTableSync;
}
#include "tst_open_table_sync.moc"
