// A till whose files a crash has damaged, and the repair of it, for the kill-at-write test.
//
//   kivora_repair_helper prepare <folder>
//       Store 7/3, location 40, till 2: three paid invoices; a fourth whose queue item was
//       lost (its journal line carries its order log); an order log the server has refused for
//       days; and an index whose content no longer matches its table (the file opens, SQLite's
//       own check fails).
//   kivora_repair_helper repair <folder>
//       Checks the till and repairs what it found, as a manager approved; prints "repaired".
#include "kill_points.h"
#include "test_env.h"

#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "db/sqlite.h"
#include "platform/clock.h"
#include "support/till_check.h"
#include "support/till_repair.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cstdio>

using namespace kivora;

namespace {
constexpr qint64 kLocation = 40;

QByteArray invoice(const QString& no, const QDateTime& at) {
    return QJsonDocument(QJsonObject{{"invoice_code", no},
                                     {"location_id", kLocation},
                                     {"status", "final"},
                                     {"transaction_date", at.toString("yyyy-MM-dd HH:mm:ss")},
                                     {"final_total", 9.5}})
        .toJson(QJsonDocument::Compact);
}

QCoro::Task<int> prepare(QString folder) {
    FixedPaths paths(folder + "/data", folder + "/docs", folder + "/tmp");
    SystemClock clock;
    InvoiceJournal journal(paths);
    AppDb db(paths, clock, 7, 3);
    const QString prefix = "BL." + clock.now().toString("yyMMdd") + ".3.2.";
    for (int i = 0; i < 3; ++i) {
        const QDateTime at = clock.now();
        co_await db.numberAndQueueInvoice(
            prefix, kLocation, QUuid::createUuid().toString(QUuid::WithoutBraces),
            [at](const QString& no) { return invoice(no, at); }, &journal, std::nullopt,
            InvoiceJournal::Companion{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                      R"({"action":"payment","amount":9.5})"});
    }
    // The fourth payment: its journal line reached the disk, its transaction did not.
    const QString lost = invoiceNumber(prefix, 4);
    journal.write(lost, invoice(lost, clock.now()), "4a4a4a4a-0000-4000-8000-000000000004",
                  clock.now(), true,
                  InvoiceJournal::Companion{"4b4b4b4b-0000-4000-8000-000000000004",
                                            R"({"action":"payment","amount":9.5})"});
    co_await db.enqueue(kLocation, R"({"action":"void_order","amount":3})", "order_log",
                        "5c5c5c5c-0000-4000-8000-000000000005");
    for (int i = 0; i < 9; ++i)
        co_await db.recordResult("5c5c5c5c-0000-4000-8000-000000000005", false, "HTTP 500");
    // An index that no longer describes its table, as a failing disk leaves one.
    co_await db.run([](Connection& c) {
        c.exec("PRAGMA writable_schema = ON");
        c.exec("UPDATE sqlite_master SET sql = 'CREATE INDEX ix_sq_synced ON sync_queue "
               "(status, created_at)' WHERE name = 'ix_sq_synced'");
        c.exec("PRAGMA writable_schema = OFF");
    });
    co_await db.close();
    co_return 0;
}

QCoro::Task<int> repair(QString folder) {
    FixedPaths paths(folder + "/data", folder + "/docs", folder + "/tmp");
    SystemClock clock;
    InvoiceJournal journal(paths);
    CheckRequest request;
    request.dataDir = paths.dataDir();
    request.journalPath = journal.path();
    request.store = "7_3";
    request.nowMs = clock.nowMs();
    const CheckReport report = readTill(request);
    if (report.stores.size() != 1 || !report.stores.first().readError.isEmpty()) {
        std::printf("unreadable\n");
        co_return 3;
    }
    AppDb db(paths, clock, 7, 3);
    test::armKillPoints();
    const RepairResult r = co_await repairStore(db, journal, report.stores.first(), clock, true);
    co_await db.close();
    std::printf("%s", qPrintable(r.toText()));
    if (!r.error.isEmpty())
        co_return 4;
    std::printf("repaired\n");
    std::fflush(stdout);
    co_return 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3)
        return 2;
    return QCoro::waitFor(a[1] == "prepare" ? prepare(a[2]) : repair(a[2]));
}
