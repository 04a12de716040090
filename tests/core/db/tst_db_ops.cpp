#include "db_faults.h"
#include "test_env.h"

#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "db/invoice_no.h"
#include "db/sqlite.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTimeZone>
#include <atomic>

using namespace kivora;
using kivora::test::await;

namespace {
constexpr qint64 kLocationId = 40;

qint64 queueValue(const QString& file, const char* sql) {
    auto c = Connection::open(file, true);
    Query q = c->prepare(sql);
    return q->step() ? q->int64(0) : -1;
}
} // namespace

class TestDbOps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void settingsAndOpenOrders() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        QCOMPARE(await(db.getSetting("printers.bill")), std::nullopt);
        await(db.setSetting("printers.bill", "a"));
        await(db.setSetting("printers.bill", "b"));
        QCOMPARE(await(db.getSetting("printers.bill")), QStringLiteral("b"));

        await(db.saveOpenOrder(5, R"({"lines":[]})"));
        clock.advance(1000);
        await(db.saveOpenOrder(5, R"({"lines":[1]})"));
        await(db.saveOpenOrder(7, "{}"));
        auto rows = await(db.openOrders());
        std::sort(rows.begin(), rows.end(),
                  [](const OpenOrder& a, const OpenOrder& b) { return a.tableNo < b.tableNo; });
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (OpenOrder{5, R"({"lines":[1]})", clock.nowMs()}));
        await(db.deleteOpenOrder(5));
        await(db.deleteOpenOrder(99)); // nothing there: no error
        QCOMPARE(await(db.openOrders()).size(), 1);
    }

    void queueLifecycle() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock);
        QVERIFY(await(db.enqueue(kLocationId, "{\"n\":1}", "invoice", "u1")));
        QVERIFY(!await(db.enqueue(kLocationId, "{\"n\":2}", "invoice", "u1"))); // duplicate uuid
        QVERIFY(await(db.enqueue(kLocationId, "{}", "order_log", "u2")));
        QVERIFY(await(db.enqueue(kLocationId, "{}", "order_log", "u3")));

        auto batch = await(db.pendingBatch(10));
        QCOMPARE(batch.size(), 3);
        QCOMPARE(batch[0].uuid, "u1");
        QCOMPARE(batch[0].payload, "{\"n\":1}");
        QCOMPARE(batch[0].status, "PENDING");
        QCOMPARE(batch[0].createdAt, clock.nowMs());
        QCOMPARE(await(db.pendingBatch(1, 1))[0].uuid, "u2");

        await(db.recordResult("u1", true));
        await(db.recordResult("u2", false, QStringLiteral("HTTP 500")));
        await(db.recordResult("nope", false, QStringLiteral("x"))); // unknown uuid: no error
        batch = await(db.pendingBatch(10));
        QCOMPARE(batch.size(), 1); // u2 waits for its back-off
        QCOMPARE(batch[0].uuid, "u3");
        QCOMPARE(await(db.unsentCount()), 2);
        QCOMPARE(await(db.pendingCount()), 2);
        const auto stats = await(db.queueStats());
        QCOMPARE(stats.value("DONE"), 1);
        QCOMPARE(stats.value("FAILED"), 1);
        QCOMPARE(stats.value("PENDING"), 1);
        const auto last = await(db.lastPushTime());
        QVERIFY(last.has_value());
        QCOMPARE(last->toMSecsSinceEpoch(), clock.nowMs());

        clock.advance(5000);
        batch = await(db.pendingBatch(10));
        QCOMPARE(batch.size(), 2);
        QCOMPARE(batch[0].uuid, "u2");
        QCOMPARE(batch[0].attempts, 1);
        QCOMPARE(batch[0].lastError, QStringLiteral("HTTP 500"));
        QCOMPARE(batch[0].status, "FAILED");

        // Done after a failure: attempts stay, error cleared.
        await(db.recordResult("u2", true));
        auto c = Connection::open(db.path(), true);
        Query q = c->prepare("SELECT status, attempts, last_error FROM sync_queue WHERE uuid='u2'");
        QVERIFY(q->step());
        QCOMPARE(q->text(0), "DONE");
        QCOMPARE(q->int64(1), 1);
        QVERIFY(q->isNull(2));
    }

    void backoffTable_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("waitMs");
        const qint64 waits[] = {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000};
        for (int i = 0; i < 8; ++i)
            QTest::addRow("%d failures", i + 1) << (i + 1) << waits[i];
        QTest::newRow("20 failures") << 20 << qint64(300000);
    }
    void backoffTable() {
        QFETCH(int, failures);
        QFETCH(qint64, waitMs);
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock);
        await(db.enqueue(kLocationId, "{}", "invoice", "u"));
        for (int i = 0; i < failures; ++i) {
            clock.advance(1);
            await(db.recordResult("u", false));
        }
        QCOMPARE(queueValue(db.path(), "SELECT next_try_at FROM sync_queue") - clock.nowMs(),
                 waitMs);
        QCOMPARE(queueValue(db.path(), "SELECT attempts FROM sync_queue"), failures);
    }

    void invoiceNumbers() {
        QDateTime day(QDate(2025, 3, 14), QTime(9, 30));
        QCOMPARE(invoicePrefix("bl", day, 3, 2), "BL.250314.3.2.");
        QCOMPARE(invoicePrefix("BL", day, std::nullopt, std::nullopt), "BL.250314.0.0.");
        QCOMPARE(invoiceNumber("BL.250314.3.2.", 17), "BL.250314.3.2.00017");
        QCOMPARE(invoiceNumber("BL.250314.3.2.", 123456), "BL.250314.3.2.123456");

        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock);
        const QString p = "BL.250314.3.2.";
        QCOMPARE(await(db.nextInvoiceNo(p, kLocationId)), 1);
        QCOMPARE(await(db.nextInvoiceNo(p, kLocationId)), 2);
        QCOMPARE(await(db.nextInvoiceNo(p, kLocationId + 1)), 1);            // per location
        QCOMPARE(await(db.nextInvoiceNo("BL.250315.3.2.", kLocationId)), 1); // per day
        // The server knows more: continue after it. It knows less: never go down.
        await(db.raiseInvoiceCounter(p, kLocationId, 41));
        QCOMPARE(await(db.nextInvoiceNo(p, kLocationId)), 42);
        await(db.raiseInvoiceCounter(p, kLocationId, 5));
        await(db.raiseInvoiceCounter(p, kLocationId, 0));
        QCOMPARE(await(db.nextInvoiceNo(p, kLocationId)), 43);
        await(db.raiseInvoiceCounter("DH.250314.3.2.", kLocationId, 7));
        QCOMPARE(await(db.nextInvoiceNo("DH.250314.3.2.", kLocationId)), 8);
    }

    void concurrentNumbersNeverRepeat() {
        test::TempPaths paths;
        test::FakeClock clock;
        // Two database objects on one file stand for two processes (or an old and a new
        // object during a store switch): each has its own connection and worker thread.
        AppDb a(paths, clock, 1, 1);
        AppDb b(paths, clock, 1, 1);
        QList<qint64> got;
        int finished = 0;
        const int perSide = 150;
        auto taker = [&](AppDb& db) -> QCoro::Task<> {
            for (int i = 0; i < perSide; ++i)
                got.append(co_await db.nextInvoiceNo("BL.x.", kLocationId));
            ++finished;
        };
        auto t1 = taker(a);
        auto t2 = taker(b);
        auto t3 = taker(a); // interleaved on one worker as well
        // Waited for as long as they take: a loaded machine is slow, never wrong.
        await(std::move(t1));
        await(std::move(t2));
        await(std::move(t3));
        QCOMPARE(finished, 3);
        std::sort(got.begin(), got.end());
        QCOMPARE(got.size(), 3 * perSide);
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got[i], qint64(i + 1));
    }

    // Another connection holding the write lock for longer than one busy wait does not make
    // taking a number fail: the transaction is tried again until the lock is let go.
    void numberTakerOutwaitsABusyLock() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 1, 1);
        QCOMPARE(await(db.nextInvoiceNo("BL.x.", kLocationId)), 1);
        auto holder = Connection::open(db.path());
        holder->exec("BEGIN IMMEDIATE"); // another process writing for a long while
        std::atomic<int> retries = 0;
        QSemaphore released;
        Connection* h = holder.get();
        await(db.run([&retries, &released, h](Connection& c) {
            c.setBusyTimeout(1);
            c.onBusyRetry = [&retries, &released, h](int) {
                if (++retries != 3)
                    return;
                // Still locked after three waits: the other process lets go now.
                QMetaObject::invokeMethod(
                    qApp,
                    [h, &released] {
                        h->exec("COMMIT");
                        released.release();
                    },
                    Qt::QueuedConnection);
                released.acquire();
            };
        }));
        QCOMPARE(await(db.nextInvoiceNo("BL.x.", kLocationId)), 2);
        QCOMPARE(retries.load(), 3);
        await(db.run([](Connection& c) { c.onBusyRetry = nullptr; }));
    }

    void paymentNumbersJournalsAndQueuesTogether() {
        test::TempPaths paths;
        test::FakeClock clock;
        InvoiceJournal journal(paths);
        AppDb db(paths, clock, 12, 3);
        const QString prefix = "BL.250314.3.2.";
        const auto build = [](const QString& no) {
            return QJsonDocument(QJsonObject{{"invoice_no", no}, {"total", 12.5}})
                .toJson(QJsonDocument::Compact);
        };
        const QByteArray log = R"({"action":"payment","order_code":null,"amount":12.5})";
        const auto r1 =
            await(db.numberAndQueueInvoice(prefix, kLocationId, "pay-1", build, &journal));
        const auto r2 =
            await(db.numberAndQueueInvoice(prefix, kLocationId, "pay-2", build, &journal, {},
                                           InvoiceJournal::Companion{"log-2", log}));
        QCOMPARE(r1.invoiceNo, "BL.250314.3.2.00001");
        QCOMPARE(r2.sequence, 2);
        QVERIFY(r1.journalWritten && r2.journalWritten);
        const auto batch = await(db.pendingBatch(10));
        QCOMPARE(batch.size(), 3);
        QCOMPARE(batch[1].syncType, "invoice");
        QCOMPARE(batch[1].payload, QString::fromUtf8(build(r2.invoiceNo)));
        // The log right behind its invoice, as given; its journal line carries it too.
        QCOMPARE(batch[2].syncType, "order_log");
        QCOMPARE(batch[2].uuid, "log-2");
        QCOMPARE(batch[2].payload, QString::fromUtf8(log));
        QCOMPARE(journal.lineCount(), 2);
        const QJsonObject line = QJsonDocument::fromJson(journal.lastLines().last()).object();
        QCOMPARE(line.keys(),
                 (QStringList{"ghi_luc", "ma_hoa_don", "order_log", "payload", "uuid"}));
        QCOMPARE(line.value("order_log").toObject().value("uuid").toString(), "log-2");
        QCOMPARE(line.value("order_log").toObject().value("payload").toObject(),
                 QJsonDocument::fromJson(log).object());
        QVERIFY(
            !QJsonDocument::fromJson(journal.lastLines().first()).object().contains("order_log"));

        // A failure while building the invoice takes nothing: no number, no queue item.
        const auto broken = [](const QString&) -> QByteArray { throw std::runtime_error("x"); };
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            await(db.numberAndQueueInvoice(prefix, kLocationId, "pay-3", broken, &journal)));
        QCOMPARE(await(db.unsentCount()), 3);
        QCOMPARE(await(db.nextInvoiceNo(prefix, kLocationId)), 3);
    }

    void paymentGoesOnWhenTheJournalCannotBeWritten() {
        test::TempPaths paths;
        test::FakeClock clock;
        InvoiceJournal journal(paths);
        // A folder where the journal file should be: it can never be opened for writing.
        QDir(paths.dataDir()).mkpath(QLatin1String(InvoiceJournal::kFileName));
        AppDb db(paths, clock);
        const auto r = await(db.numberAndQueueInvoice(
            "BL.x.", kLocationId, "pay-1", [](const QString&) { return QByteArray("{}"); },
            &journal));
        QVERIFY(!r.journalWritten);
        QCOMPARE(await(db.unsentCount()), 1);
    }

    void journalBringsBackWhatACrashLost() {
        test::TempPaths paths;
        test::FakeClock clock;
        InvoiceJournal journal(paths);
        const QString prefix = "BL.250314.3.2.";
        {
            AppDb db(paths, clock, 12, 3);
            const auto build = [](const QString& no) {
                return QByteArray("{\"invoice_code\":\"") + no.toUtf8() + "\",\"location_id\":40}";
            };
            await(db.numberAndQueueInvoice(prefix, kLocationId, "paid-1", build, &journal));
        }
        // A crash after the journal line was synced but before the commit: the line is there,
        // the queue items and the number are not. Another store's line stands beside it, and
        // a line written before the lines carried the payment's order log.
        const QByteArray log = R"({"action":"payment","order_code":"DH.2","amount":9.5})";
        QVERIFY(journal.write(
            prefix + "00002", R"({"invoice_code":"BL.250314.3.2.00002","location_id":40})",
            "lost-2", clock.now(), true, InvoiceJournal::Companion{"log-2", log}));
        QVERIFY(journal.write("BL.250314.9.1.00001", R"({"location_id":77})", "other-store",
                              clock.now(), false, InvoiceJournal::Companion{"other-log", log}));
        QVERIFY(journal.write(prefix + "00003",
                              R"({"invoice_code":"BL.250314.3.2.00003","location_id":40})", "old-3",
                              clock.now(), true));
        AppDb db(paths, clock, 12, 3);
        QCOMPARE(await(db.restoreFromJournal(journal, kLocationId)), 2);
        QCOMPARE(await(db.restoreFromJournal(journal, kLocationId)), 0); // once only
        const auto queued = await(db.pendingBatch(10));
        QStringList uuids;
        for (const SyncQueueData& item : queued)
            uuids << item.uuid;
        QCOMPARE(uuids, (QStringList{"paid-1", "lost-2", "log-2", "old-3"}));
        QCOMPARE(queued[1].payload, R"({"invoice_code":"BL.250314.3.2.00002","location_id":40})");
        // The log comes back with its invoice, as it was written (keys in their order).
        QCOMPARE(queued[2].syncType, "order_log");
        QCOMPARE(queued[2].payload, QString::fromUtf8(log));
        // The recovered numbers are never handed out again.
        QCOMPARE(await(db.nextInvoiceNo(prefix, kLocationId)), 4);
    }

    // A payment whose transaction rolled back (after its journal line was on disk) is no sale:
    // the next start brings nothing back, and the number taken again by the retried payment
    // is queued once.
    void rolledBackPaymentLeavesNoSale_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("queue insert fails") << "insert";
        QTest::newRow("commit fails") << "commit";
        // The till died between the rollback and the void record: the retry never ran then,
        // but a journal line under a number the queue already holds is never a sale either.
        QTest::newRow("void record lost") << "lost";
    }
    void rolledBackPaymentLeavesNoSale() {
        QFETCH(QString, fault);
        test::TempPaths paths;
        test::FakeClock clock;
        InvoiceJournal journal(paths);
        const QString prefix = "BL.250314.3.2.";
        const auto build = [](const QString& no) {
            return QByteArray("{\"invoice_code\":\"") + no.toUtf8() + "\",\"location_id\":40}";
        };
        {
            AppDb db(paths, clock, 12, 3);
            // The failed payment's log goes with it; the retry has a log of its own.
            const InvoiceJournal::Companion failedLog{"log-failed-1", R"({"action":"payment"})"};
            if (fault == "lost") {
                QVERIFY(journal.write(prefix + "00001", build(prefix + "00001"), "failed-1",
                                      clock.now(), true, failedLog));
            } else {
                await(test::setPaymentFault(db, fault));
                QVERIFY_THROWS_EXCEPTION(
                    DbError, await(db.numberAndQueueInvoice(prefix, kLocationId, "failed-1", build,
                                                            &journal, {}, failedLog)));
                await(test::setPaymentFault(db, "none"));
            }
            QCOMPARE(await(db.unsentCount()), 0);
            const auto retry = await(db.numberAndQueueInvoice(
                prefix, kLocationId, "paid-1", build, &journal, {},
                InvoiceJournal::Companion{"log-1", R"({"action":"payment"})"}));
            QCOMPARE(retry.invoiceNo, prefix + "00001"); // the rolled-back number is free again
        }
        AppDb db(paths, clock, 12, 3);
        QCOMPARE(await(db.restoreFromJournal(journal, kLocationId)), 0);
        const auto queued = await(db.pendingBatch(10));
        QCOMPARE(queued.size(), 2);
        QCOMPARE(queued[0].uuid, "paid-1");
        QCOMPARE(queued[1].uuid, "log-1");
        QCOMPARE(await(db.nextInvoiceNo(prefix, kLocationId)), 2);
        // Every line of the journal still reads as one JSON object.
        for (const QByteArray& line : journal.lastLines())
            QVERIFY2(QJsonDocument::fromJson(line).isObject(), line.constData());
    }

    void journalLineAfterACutOffOne() {
        test::TempPaths paths;
        InvoiceJournal journal(paths);
        const QDateTime at(QDate(2025, 3, 14), QTime(14, 5, 6, 789));
        QVERIFY(journal.write("BL.1", "{}", "u1", at));
        {
            QFile f(journal.path());
            QVERIFY(f.open(QIODevice::Append));
            f.write("{\"ghi_luc\":\"2025-03-14T14:05"); // the process died mid-line
        }
        QVERIFY(journal.write("BL.2", "{}", "u2", at));
        const QList<QByteArray> lines = journal.lastLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value("uuid").toString(), "u2");
    }

    void journal() {
        test::TempPaths paths;
        InvoiceJournal journal(paths);
        QCOMPARE(journal.lineCount(), 0);
        // A journal in the documents folder (earlier versions) is moved in when first asked.
        {
            QFile old(
                QDir(paths.documentsDir()).filePath(QLatin1String(InvoiceJournal::kFileName)));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("{\"old\":1}\n{\"old\":2}"); // last line without "\n" counts
        }
        QCOMPARE(journal.lineCount(), 2);
        QVERIFY(journal.path().startsWith(paths.dataDir()));
        QVERIFY(!QFile::exists(QDir(paths.documentsDir()).filePath(InvoiceJournal::kFileName)));

        QFile::resize(journal.path(), QFile(journal.path()).size() - 9); // drop the unfinished line
        const QDateTime at(QDate(2025, 3, 14), QTime(14, 5, 6, 789));
        QVERIFY(journal.write("BL.250314.3.2.00017", R"({"a":"Phở","b":1})", "uuid-1", at));
        QCOMPARE(journal.lineCount(), 2);
        QFile f(journal.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // trailing "\n" leaves an empty tail
        QCOMPARE(lines[1], QByteArray(R"({"ghi_luc":"2025-03-14T14:05:06.789",)"
                                      R"("ma_hoa_don":"BL.250314.3.2.00017","uuid":"uuid-1",)"
                                      R"("payload":{"a":"Phở","b":1}})"));
        QVERIFY(!QJsonDocument::fromJson(lines[1]).isNull());
    }

    void unwritableJournalAnswersFalse() {
        test::TempPaths paths;
        InvoiceJournal journal(paths);
        QDir(paths.dataDir()).mkpath(QLatin1String(InvoiceJournal::kFileName));
        QVERIFY(!journal.write("BL.1", "{}", "u", QDateTime::currentDateTime()));
        QCOMPARE(journal.lineCount(), 0);
    }

    void partialRows() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock);
        // Absent columns take their defaults; a null value is written as NULL.
        await(db.insertRow(
            "products",
            RowPatch().set("product_id", "7").set("name", "Phở").set("image", QVariant())));
        await(db.insertRow("products",
                           RowPatch().set("product_id", "7").set("category_name", "Món nước"),
                           {"product_id"}));
        const auto row = await(db.run([](Connection& c) {
            Query q = c.prepare("SELECT name, category_name, price, image FROM products");
            q->step();
            return QStringList{q->text(0), q->text(1), QString::number(q->real(2)),
                               q->isNull(3) ? "NULL" : q->text(3)};
        }));
        // The conflict updated only the column it carried: the name stayed.
        QCOMPARE(row, (QStringList{"Phở", "Món nước", "0", "NULL"}));
        QCOMPARE(await(db.updateRows("products", RowPatch().set("deleted_at", "2025-03-14"),
                                     RowPatch().set("product_id", "7"))),
                 1);
        QCOMPARE(await(db.updateRows("products", RowPatch().set("name", "x"),
                                     RowPatch().set("image", QVariant()))),
                 1); // "IS NULL", not "= NULL"
        QCOMPARE(await(db.updateRows("products", RowPatch().set("name", "y"),
                                     RowPatch().set("product_id", "8"))),
                 0);
        // Names that are not the schema's are refused before any SQL is built.
        QVERIFY_THROWS_EXCEPTION(
            DbError, await(db.insertRow("products; DROP TABLE x", RowPatch().set("a", 1))));
        QVERIFY_THROWS_EXCEPTION(
            DbError, await(db.updateRows("products", RowPatch().set("name = 'x', price", 1), {})));
        QCOMPARE(queueValue(db.path(), "SELECT count(*) FROM products"), 1);
    }

    void catalogueUpserts() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock);
        QList<Product> products;
        for (int i = 0; i < 1203; ++i)
            products.append({QString::number(i), QStringLiteral("Món %1").arg(i),
                             QStringLiteral("Phở"), 0.0, std::nullopt, std::nullopt, std::nullopt});
        await(db.upsertProducts(products, 500));
        products[7].name = QStringLiteral("Bún chả");
        products[7].deletedAt = QStringLiteral("2025-03-14 10:00:00");
        await(db.upsertProducts({products[7]}));
        const auto got = await(db.run([](Connection& c) {
            QList<Product> out;
            Query q = c.prepare("SELECT product_id, name, category_name, price, image, "
                                "updated_at, deleted_at FROM products WHERE product_id = '7'");
            while (q->step())
                out.append({q->text(0), q->optText(1), q->optText(2), q->real(3), q->optText(4),
                            q->optInt64(5), q->optText(6)});
            return out;
        }));
        QCOMPARE(got, QList<Product>{products[7]});
        QCOMPARE(Product::fromJson(products[7].toJson()), products[7]);
        QCOMPARE(queueValue(db.path(), "SELECT count(*) FROM products"), 1203);
    }
};

KIVORA_TEST_MAIN(TestDbOps)
#include "tst_db_ops.moc"
