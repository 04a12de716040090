// Measures the catalogue download and the upload queue against a real kivora-sandbox seeded
// with --seed large:20000 (20,000 products, 40,000 variations, 20,000 customers).
//
//   kivora_bench_sync [path/to/kivora-sandbox]
//
// Profile the import and the bare loop: valgrind --tool=callgrind --collect-atstart=no (the
// bench switches collection on around both and dumps them as "import and raw").
//
// Prints rows per second for a full and an incremental pull, the import rate (JSON decoding
// and the local writes) against a bare SQLite upsert loop of the same rows, and the push rate
// of 12,000 queued invoices. Ends with:
//   RESULT import_ratio <ours/raw>
//   RESULT push_invoices_per_s <n>
//   RESULT ui_stall_max_ms <worst lateness of a 1 ms timer during the pull, the push and a
//                           64 MiB print job to a printer that never reads>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "db/sqlite.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "printing/print_service.h"
#include "shell/config.h"
#include "shell/session.h"
#include "stall_meter.h"
#include "sync/catalogue_import.h"
#include "sync/product_pictures.h"
#include "sync/sync_service.h"
#include "json/json_values.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>
#include <valgrind/callgrind.h>

using namespace kivora;

namespace {

// One decoded row for any of the three tables. a, b and c are bound in that order as the first
// three text parameters, and price is bound only for variations.
struct RawRow {
    QByteArray a, b, c, d;
    double price = 0;
};

// The same statements and 500-row transactions as the import, without JSON or the worker.
double rawRowsPerSecond(const QString& file, const QJsonObject& data) {
    std::vector<RawRow> products, variations, customers;
    for (const QJsonValue& v : data.value("products").toArray()) {
        const QJsonObject o = v.toObject();
        products.push_back({idText(o.value("id")).toUtf8(), o.value("name").toString().toUtf8(),
                            o.value("category_name").toString().toUtf8(), QByteArray(), 0});
    }
    for (const QJsonValue& v : data.value("variations").toArray()) {
        const QJsonObject o = v.toObject();
        variations.push_back({idText(o.value("id")).toUtf8(),
                              idText(o.value("product_id")).toUtf8(),
                              o.value("name").toString().toUtf8(), QByteArray(),
                              o.value("sell_price_inc_tax").toString().toDouble()});
    }
    for (const QJsonValue& v : data.value("customers").toArray()) {
        const QJsonObject o = v.toObject();
        customers.push_back({idText(o.value("id")).toUtf8(), o.value("name").toString().toUtf8(),
                             o.value("mobile").toString().toUtf8(), QByteArray(), 0});
    }
    {
        // The schema is created through the till's own Connection, and WAL mode is set there. WAL
        // mode persists in the database file, so the bare handle opened below also writes through
        // the WAL.
        auto c = Connection::open(file);
        c->exec("CREATE TABLE products (product_id TEXT NOT NULL PRIMARY KEY, name TEXT, "
                "category_name TEXT, price REAL NOT NULL DEFAULT 0.0, image TEXT, updated_at "
                "INTEGER, deleted_at TEXT)");
        c->exec("CREATE TABLE variations (variation_id TEXT NOT NULL PRIMARY KEY, product_id TEXT "
                "NOT NULL, name TEXT, sell_price REAL NOT NULL DEFAULT 0.0, deleted_at TEXT)");
        c->exec("CREATE TABLE customers (customer_id TEXT NOT NULL PRIMARY KEY, name TEXT, "
                "mobile TEXT, deleted_at TEXT)");
        c->exec("PRAGMA journal_mode=WAL");
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // kind picks what fills parameters 4 and 5. For products (0), image and deleted_at are both
    // null. For variations (1), parameter 4 is the price and parameter 5 is null. Customers (2)
    // have only four parameters, and the fourth is deleted_at. Rows go in 500 per IMMEDIATE
    // transaction, so 40,000 variations make 80 commits.
    const auto loop = [&](const std::vector<RawRow>& rows, const char* sql, int kind) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        for (size_t start = 0; start < rows.size(); start += 500) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // std::min keeps the last batch short when the row count is not a multiple of 500, for
            // example 20,250 rows ending with a batch of 250.
            for (size_t i = start; i < std::min(rows.size(), start + 500); ++i) {
                const RawRow& r = rows[i];
                sqlite3_bind_text(st, 1, r.a.constData(), int(r.a.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, r.b.constData(), int(r.b.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 3, r.c.constData(), int(r.c.size()), SQLITE_TRANSIENT);
                if (kind == 1)
                    sqlite3_bind_double(st, 4, r.price);
                else
                    sqlite3_bind_null(st, 4);
                if (kind != 2)
                    sqlite3_bind_null(st, 5);
                // reset() makes the prepared statement ready for the next row. Every parameter is
                // bound again on each row anyway.
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(st);
    };
    QElapsedTimer t;
    t.start();
    loop(products,
         "INSERT INTO products (product_id, name, category_name, image, deleted_at) VALUES "
         "(?, ?, ?, ?, ?) ON CONFLICT(product_id) DO UPDATE SET name = excluded.name, "
         "category_name = excluded.category_name, image = excluded.image, deleted_at = "
         "excluded.deleted_at",
         0);
    loop(variations,
         "INSERT INTO variations (variation_id, product_id, name, sell_price, deleted_at) VALUES "
         "(?, ?, ?, ?, ?) ON CONFLICT(variation_id) DO UPDATE SET product_id = "
         "excluded.product_id, name = excluded.name, sell_price = excluded.sell_price, "
         "deleted_at = excluded.deleted_at",
         1);
    loop(customers,
         "INSERT INTO customers (customer_id, name, mobile, deleted_at) VALUES (?, ?, ?, ?) ON "
         "CONFLICT(customer_id) DO UPDATE SET name = excluded.name, mobile = excluded.mobile, "
         "deleted_at = excluded.deleted_at",
         2);
    const double secs = t.nsecsElapsed() / 1e9;
    sqlite3_close(db);
    // The rate is over all three tables together: 80,000 rows in 0.4 s gives 200,000 rows/s.
    return double(products.size() + variations.size() + customers.size()) / secs;
}

// Starting with port 0 lets the system choose the port. The real address is read from standard
// output. Each wait allows up to 120 s because the sandbox seeds its large data set before it
// listens.
QCoro::Task<int> run(QString sandboxBin) {
    QTemporaryDir dir;
    QProcess sandbox;
    QElapsedTimer seedTimer;
    seedTimer.start();
    sandbox.start(sandboxBin,
                  {"--port", "0", "--data", dir.filePath("sandbox"), "--seed", "large:20000"});
    QString out;
    static const QRegularExpression listening("listening on (http://127.0.0.1:\\d+)");
    QString address;
    while (address.isEmpty() && sandbox.waitForReadyRead(120000)) {
        out += QString::fromUtf8(sandbox.readAllStandardOutput());
        const auto m = listening.match(out);
        if (m.hasMatch())
            address = m.captured(1);
    }
    // If the output closes or goes quiet before the "listening" line appears, the bench gives up
    // with exit code 1.
    if (address.isEmpty()) {
        std::fprintf(stderr, "sandbox did not start\n");
        co_return 1;
    }
    std::printf("sandbox seeded and listening after %lld ms\n", seedTimer.elapsed());

    FixedPaths paths(dir.filePath("data"), dir.filePath("docs"), dir.filePath("tmp"));
    SystemClock clock;
    SettingsPreferences prefs(dir.filePath("prefs.ini"));
    MemorySecretStore secrets;
    Session session(prefs, secrets, clock);
    Config config(prefs, address);
    // The token lambda captures session by reference and reads it on each call. That is why the
    // token saved after activation is the one later requests use.
    ApiClient client(
        address, [&] { return session.deviceToken(); }, [] {});
    PosApi api(client);
    const QJsonObject a = co_await api.activate("thungan", "1234", "4712", "bench", "win-bench");
    const QJsonObject d = a.value("device").toObject();
    co_await session.save(d.value("business_id").toInteger(), d.value("franchise_id").toInteger(),
                          d.value("location_id").toInteger(), d.value("pos_no").toInteger(),
                          d.value("franchise_name").toString(), a.value("token").toString(),
                          a.value("user").toObject().value("id").toInteger());
    // The local database is scoped to the business and franchise that activation stored in the
    // session, so the session must be saved first.
    AppDb db(paths, clock, session.businessId(), session.franchiseId());
    ProductPictures images(client, config, paths);
    SyncService sync(api, db, session, images);
    // This forces the database file to exist, so the timing of the full pull excludes its
    // creation.
    co_await db.unsentCount(); // create the file outside the measurements

    // The meter runs only across the full pull and is stopped before the incremental pull.
    bench::StallMeter meter;
    meter.start();
    QElapsedTimer t;
    t.start();
    const PullResult full = co_await sync.pull();
    const double fullSecs = t.nsecsElapsed() / 1e9;
    const double pullStall = meter.worstMs();
    meter.stop();
    const int fullRows = full.products + full.variations + full.customers;
    std::printf(
        "full pull: %d rows (%d products, %d variations, %d customers) in %.2f s, %.0f rows/s\n",
        fullRows, full.products, full.variations, full.customers, fullSecs, fullRows / fullSecs);
    t.restart();
    // A second pull straight after the full one measures the incremental path, which should return
    // few or no rows.
    const PullResult inc = co_await sync.pull();
    std::printf("incremental pull: %d rows in %.3f s\n",
                inc.products + inc.variations + inc.customers, t.nsecsElapsed() / 1e9);

    // Import alone (JSON decoding included) against the bare loop, on the same answer bytes,
    // into fresh files. One import takes a fifth of a second, so a single pair swings with the
    // disk: the rounds alternate, and their medians are compared.
    const QByteArray body = co_await client.getBytes(
        QUrl(client.apiBase() +
             QStringLiteral("/catalog?location_id=%1&type=all").arg(*session.locationId())),
        60000);
    t.restart();
    // Decoding is timed on its own to report the general reader's cost. The decoded object feeds
    // only the bare loop, while the import gets the raw bytes.
    const QJsonObject data = QJsonDocument::fromJson(body).object().value("data").toObject();
    const double decodeMs = t.nsecsElapsed() / 1e6;
    // Large buffers come fresh from the system every time, as at a till's one full download of
    // the day, rather than from the heap that the previous round left behind (glibc would
    // otherwise raise its threshold after the first round).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    constexpr int kRounds = 5;
    std::vector<double> ours, raw;
    // Each round writes to a new import-N directory and a new import-N.raw.sqlite file, so neither
    // side ever upserts over rows already present.
    for (int round = 0; round < kRounds; ++round) {
        const QString name = QStringLiteral("import-%1").arg(round);
        FixedPaths importPaths(dir.filePath(name), dir.filePath("docs"), dir.filePath("tmp"));
        AppDb importDb(importPaths, clock, 1, 1);
        co_await importDb.unsentCount();
        t.restart();
        // The four toggles switch collection on around the import and then around the bare loop,
        // so the dump below holds both and nothing in between.
        CALLGRIND_TOGGLE_COLLECT;
        // The body is copied into the worker's lambda. The chunk size of 500 matches the bare
        // loop's transaction size, so both commit equally often.
        const CatalogueImport imported = (co_await importDb.run([body](Connection& c) {
                                             return importCatalogueAnswer(c, body, 500);
                                         })).rows;
        CALLGRIND_TOGGLE_COLLECT;
        ours.push_back((imported.products + imported.variations + imported.customers) /
                       (t.nsecsElapsed() / 1e9));
        CALLGRIND_TOGGLE_COLLECT;
        raw.push_back(rawRowsPerSecond(dir.filePath(name + ".raw.sqlite"), data));
        CALLGRIND_TOGGLE_COLLECT;
    }
    CALLGRIND_DUMP_STATS_AT("import and raw");
    // With kRounds at 5, the sorted vector's index 2 is the true middle value.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // Rates print in thousands without decimals: 185,432 rows/s shows as "185".
    const auto list = [](const std::vector<double>& v) {
        QStringList out;
        for (const double x : v)
            out << QString::number(x / 1000, 'f', 0);
        return out.join(QLatin1Char(' '));
    };
    std::printf("import: ours %.0f rows/s (JSON reading included; the general JSON reader alone "
                "takes %.0f ms for these %.0f KiB), raw SQLite loop %.0f rows/s; medians of %d "
                "rounds, in thousands: ours %s, raw %s\n",
                median(ours), decodeMs, body.size() / 1024.0, median(raw), kRounds,
                qPrintable(list(ours)), qPrintable(list(raw)));

    // 12,000 invoices queued, then pushed.
    const QByteArray payload =
        R"({"invoice_code":"BL.x","status":"final","final_total":12.5,)"
        R"("items":[{"product_id":1001,"variation_id":5001,"quantity":2,)"
        R"("unit_price":6.25}],"payments":[{"method":"cash","currency":"USD","amount":12.5}]})";
    // All 12,000 invoices are queued before the meter and the clock start, so only the push is
    // measured. Each gets its own name, bench-0 to bench-11999.
    for (int i = 0; i < 12000; ++i)
        co_await db.enqueue(*session.locationId(), QString::fromUtf8(payload), "invoice",
                            QStringLiteral("bench-%1").arg(i));
    // reset() is needed because start() clears only the clock and the last tick. Without it, the
    // pull's worst stall would carry into the push figure.
    meter.reset();
    meter.start();
    t.restart();
    const PushResult pushed = co_await sync.pushOutbox();
    const double pushSecs = t.nsecsElapsed() / 1e9;
    const double pushStall = meter.worstMs();
    meter.stop();

    // 64 MiB to a printer that accepts and never reads, until the print gives up.
    QProcess printer;
    printer.start(QStringLiteral(KIVORA_PRINTER_BIN),
                  {"--port", "0", "--stall", "--out", dir.filePath("printer")});
    static const QRegularExpression printerPort("on 127.0.0.1:(\\d+)");
    QString printerOut;
    int port = 0;
    while (port == 0 && printer.waitForReadyRead(30000)) {
        printerOut += QString::fromUtf8(printer.readAllStandardOutput());
        const auto m = printerPort.match(printerOut);
        if (m.hasMatch())
            port = m.captured(1).toInt();
    }
    // The job is 64 MiB of filler bytes. The printer helper never reads it, so the send blocks
    // until it gives up, and the meter covers that whole wait.
    const QByteArray job(64 * 1024 * 1024, 'x');
    meter.reset();
    meter.start();
    const std::optional<QString> printError =
        co_await PrintService::send(QStringLiteral("127.0.0.1"), port, job);
    const double printStall = meter.worstMs();
    meter.stop();
    printer.kill();
    printer.waitForFinished();
    // An empty printError means the job went through, which prints as "delivered".
    std::printf("UI thread stalls: pull %.1f ms, push %.1f ms, stalled print to port %d: %.1f "
                "ms (%s)\n",
                pullStall, pushStall, port, printStall,
                printError ? qPrintable(*printError) : "delivered");
    std::printf("push: %d invoices acknowledged, %d failed, in %.2f s\n", pushed.done,
                pushed.failed, pushSecs);

    // A ratio below 1 means the till's import is slower than the bare loop: 150,000 against
    // 200,000 rows/s gives 0.750.
    std::printf("RESULT import_ratio %.3f\n", median(ours) / median(raw));
    std::printf("RESULT push_invoices_per_s %.0f\n", pushed.done / pushSecs);
    // The reported stall is the worst of the three: pull, push and the stalled print.
    std::printf("RESULT ui_stall_max_ms %.1f\n", std::max({pullStall, pushStall, printStall}));
    // Standard output is flushed so the RESULT lines are written before the sandbox is killed and
    // the coroutine returns.
    std::fflush(stdout);
    sandbox.kill();
    sandbox.waitForFinished();
    co_return 0;
}

} // namespace

// The benchmark coroutine starts from a zero-delay timer, so it runs inside the event loop that
// exec() drives. rc is written through a reference and stays valid because exec() returns only
// after quit(). Any std::exception becomes exit code 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KIVORA_SANDBOX_BIN);
    int rc = 0;
    QTimer::singleShot(0, [&] {
        [](QString b, int& code) -> QCoro::Task<> {
            try {
                code = co_await run(b);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bench failed: %s\n", e.what());
                code = 1;
            }
            QCoreApplication::quit();
        }(bin, rc);
    });
    QCoreApplication::exec();
    return rc;
}
