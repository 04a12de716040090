// Measures the local database: how long paying takes (number + durable journal line + queue
// insert in one transaction), and how fast catalogue rows are upserted through the worker
// compared with a bare SQLite loop on the same machine in the same run.
//
// Prints human-readable lines, then machine-readable ones:
//   RESULT invoice_commit_p50_us <n>
//   RESULT upsert_ratio <ours/raw>
//   RESULT commit_ratio <our commit p50 / bare SQLite INSERT + fsynced append p50>
//   RESULT zreport_ms <end of day over a shift of 2,000 invoices: its figures and the shift's
//                      close in the store>
//   RESULT zreport_ui_ms <of which on the UI thread>

#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "selling/shift.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace kivora;

namespace {

constexpr int kInvoices = 400;
constexpr int kShiftInvoices = 2000;

// A sale of the shift as a payment stores it: mixed tender every third, riel every fifth.
QByteArray shiftSale(const QString& no, int i) {
    const bool mixed = i % 3 == 0;
    const bool riel = i % 5 == 0;
    QJsonArray payments{QJsonObject{{"method", "cash"},
                                    {"currency", riel ? "KHR" : "USD"},
                                    {"amount", riel ? 38000.0 : (mixed ? 7.5 : 9.5)}}};
    if (mixed && !riel)
        payments.append(QJsonObject{{"method", "card"}, {"currency", "USD"}, {"amount", 2.0}});
    const QJsonObject sale{{"code", no},
                           {"total", 9.5},
                           {"method", "cash"},
                           {"currency", riel ? "KHR" : "USD"},
                           {"surcharge", 0.0},
                           {"reduction", i % 7 == 0 ? 0.5 : 0.0},
                           {"vat", 0.86},
                           {"cash", riel ? 40000.0 : 10.0},
                           {"change", riel ? 2000.0 : 0.5},
                           {"at", "12:30"},
                           {"change_currency", riel ? "KHR" : "USD"},
                           {"payments", payments},
                           {"drawer_usd", riel ? 0.0 : (mixed ? 7.5 : 9.5)},
                           {"drawer_khr", riel ? 38000.0 : 0.0},
                           {"rounding_khr", 0.0},
                           {"unpaid", 0.0}};
    return QJsonDocument(sale).toJson(QJsonDocument::Compact);
}

// The end of day of a shift of kShiftInvoices sales, as the till does it: the figures from the
// shift's sales (held in memory since the screen loaded them, on the UI thread), then the
// shift closed in the store (on the database worker). Prints the load at start-up too.
QCoro::Task<std::pair<double, double>> endOfDay(AppDb& db) {
    for (int i = 0; i < kShiftInvoices; ++i)
        co_await db.numberAndQueueInvoice(
            QStringLiteral("BL.250315.1.1."), 1, QStringLiteral("shift-%1").arg(i),
            [](const QString& no) {
                return QByteArray(R"({"invoice_no":")") + no.toUtf8() + "\"}";
            },
            nullptr, {}, {}, [i](const QString& no) { return shiftSale(no, i); });
    QElapsedTimer t;
    t.start();
    const QList<ShiftSaleRow> rows = co_await db.shiftSales();
    QList<QJsonObject> sales;
    QStringList codes;
    for (const ShiftSaleRow& r : rows) {
        sales.append(r.sale);
        codes.append(r.invoiceNo);
    }
    std::printf("shift of %lld sales read back at start-up in %.1f ms\n", qint64(rows.size()),
                t.nsecsElapsed() / 1e6);

    t.restart();
    QElapsedTimer ui;
    ui.start();
    const ShiftFigures f = shiftFigures(sales, 100.0);
    const double uiMs = ui.nsecsElapsed() / 1e6;
    co_await db.closeShift(codes);
    const double totalMs = t.nsecsElapsed() / 1e6;
    std::printf("end of day: %lld orders, sales %.2f, cash %.2f + %lld riel, card %.2f; figures "
                "%.2f ms on the UI thread, %.1f ms in all\n",
                qint64(f.orders), f.sales, f.cash, qint64(f.cashRiel), f.card, uiMs, totalMs);
    if (f.orders != kShiftInvoices || !(co_await db.shiftSales()).isEmpty())
        std::fprintf(stderr, "end of day: the shift did not close whole\n");
    co_return std::pair{totalMs, uiMs};
}
constexpr int kRows = 50000;

QList<Product> makeProducts() {
    QList<Product> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.append({QString::number(100000 + i), QStringLiteral("Món ăn số %1").arg(i),
                     QStringLiteral("Nhóm %1").arg(i % 17), 0.0,
                     QStringLiteral("img_%1.jpg").arg(i), std::nullopt, std::nullopt});
    return rows;
}

// The same rows, the same statement and the same 500-row transactions, straight on SQLite.
double rawUpsertRowsPerSecond(const QString& file, const QList<Product>& rows) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE products (product_id TEXT NOT NULL PRIMARY KEY, name TEXT NULL, "
                 "category_name TEXT NULL, price REAL NOT NULL DEFAULT 0.0, image TEXT NULL, "
                 "updated_at INTEGER NULL, deleted_at TEXT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO products (product_id, name, category_name, price, image, "
                       "updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT(product_id) DO UPDATE SET name = excluded.name, "
                       "category_name = excluded.category_name, price = excluded.price, "
                       "image = excluded.image, updated_at = excluded.updated_at, "
                       "deleted_at = excluded.deleted_at",
                       -1, &st, nullptr);
    QElapsedTimer t;
    t.start();
    for (qsizetype start = 0; start < rows.size(); start += 500) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (qsizetype i = start; i < std::min<qsizetype>(rows.size(), start + 500); ++i) {
            const Product& p = rows[i];
            const QByteArray id = p.productId.toUtf8(), name = p.name->toUtf8(),
                             cat = p.categoryName->toUtf8(), img = p.image->toUtf8();
            sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, cat.constData(), int(cat.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 4, p.price);
            sqlite3_bind_text(st, 5, img.constData(), int(img.size()), SQLITE_TRANSIENT);
            sqlite3_bind_null(st, 6);
            sqlite3_bind_null(st, 7);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double secs = t.nsecsElapsed() / 1e9;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows.size() / secs;
}

// The floor of a durable commit: one INSERT committed with synchronous=FULL and one line
// appended to a file and fsynced, straight on the calling thread. The p50 in microseconds.
qint64 bareCommitP50Us(const QString& dir) {
    sqlite3* db = nullptr;
    sqlite3_open((dir + QStringLiteral("/bare.sqlite")).toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT NOT NULL)", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (body) VALUES (?)", -1, &st, nullptr);
    const int fd = ::open((dir + QStringLiteral("/bare.journal")).toUtf8().constData(),
                          O_WRONLY | O_CREAT | O_APPEND, 0600);
    const QByteArray body =
        R"({"invoice_no":"BL.250314.1.1.1","total":12.5,"items":[{"id":1,"qty":2,"price":6.25}]})";
    QList<qint64> us;
    for (int i = 0; i < kInvoices; ++i) {
        QElapsedTimer t;
        t.start();
        sqlite3_bind_text(st, 1, body.constData(), int(body.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
        const QByteArray line = body + '\n';
        if (::write(fd, line.constData(), size_t(line.size())) != line.size() || ::fsync(fd) != 0)
            std::fprintf(stderr, "bare journal append failed\n");
        us.append(t.nsecsElapsed() / 1000);
    }
    ::close(fd);
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

QCoro::Task<> runBench(const QString& root) {
    FixedPaths paths(root + QStringLiteral("/data"), root + QStringLiteral("/docs"),
                     root + QStringLiteral("/tmp"));
    SystemClock clock;
    InvoiceJournal journal(paths);
    AppDb db(paths, clock, 1, 1);
    co_await db.unsentCount(); // open and create the file outside the measurement

    // Paying: one transaction with a durable journal line.
    QList<qint64> us;
    for (int i = 0; i < kInvoices; ++i) {
        QElapsedTimer t;
        t.start();
        co_await db.numberAndQueueInvoice(
            QStringLiteral("BL.250314.1.1."), 1, QStringLiteral("bench-%1").arg(i),
            [](const QString& no) {
                return QByteArray(R"({"invoice_no":")") + no.toUtf8() +
                       R"(","total":12.5,"items":[{"id":1,"qty":2,"price":6.25}]})";
            },
            &journal);
        us.append(t.nsecsElapsed() / 1000);
    }
    std::sort(us.begin(), us.end());
    const qint64 p50 = us[us.size() / 2];
    const qint64 p99 = us[us.size() * 99 / 100];
    std::printf("invoice commit: %d invoices, p50 %lld us, p99 %lld us, max %lld us\n", kInvoices,
                p50, p99, us.last());

    const qint64 bareP50 = bareCommitP50Us(root);
    std::printf("bare INSERT (synchronous=FULL) + fsynced append: p50 %lld us\n", bareP50);

    const QList<Product> rows = makeProducts();
    QElapsedTimer t;
    t.start();
    co_await db.upsertProducts(rows, 500);
    const double ours = rows.size() / (t.nsecsElapsed() / 1e9);
    const double raw = rawUpsertRowsPerSecond(root + QStringLiteral("/raw.sqlite"), rows);
    std::printf("product upsert: %d rows, ours %.0f rows/s, raw SQLite loop %.0f rows/s\n", kRows,
                ours, raw);
    const auto [zreportMs, zreportUiMs] = co_await endOfDay(db);
    std::printf("RESULT invoice_commit_p50_us %lld\n", p50);
    std::printf("RESULT upsert_ratio %.3f\n", ours / raw);
    std::printf("RESULT commit_ratio %.3f\n", double(p50) / double(std::max<qint64>(1, bareP50)));
    std::printf("RESULT zreport_ms %.1f\n", zreportMs);
    std::printf("RESULT zreport_ui_ms %.2f\n", zreportUiMs);
    std::fflush(stdout);
    co_await db.close();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QTimer::singleShot(0, [&] {
        [](QTemporaryDir& d) -> QCoro::Task<> {
            co_await runBench(d.path());
            QCoreApplication::quit();
        }(dir);
    });
    return QCoreApplication::exec();
}
