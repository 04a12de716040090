#include "test_env.h"

#include "db/app_db.h"
#include "db/db_files.h"
#include "db/schema.h"
#include "db/sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kivora;
using kivora::test::await;

namespace {

// name|type|notnull|default|pk for each column, in order.
QStringList columnsOf(Connection& c, const char* table) {
    // Each column becomes "name|type|notnull|default|pk", for example "status|TEXT|1|'PENDING'|0",
    // so a whole table compares as one string list.
    QStringList out;
    // notnull is quoted because NOTNULL is an SQLite keyword; ordering by cid keeps declaration
    // order, which the fresh-file test relies on.
    Query q = c.prepare("SELECT name, type, \"notnull\", dflt_value, pk "
                        "FROM pragma_table_info(?) ORDER BY cid");
    q->bind(1, QString::fromLatin1(table));
    while (q->step())
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(q->text(0), q->text(1))
                   .arg(q->int64(2))
                   .arg(q->isNull(3) ? QStringLiteral("-") : q->text(3))
                   .arg(q->int64(4));
    return out;
}

// The pk field is the column's position in the primary key, so invoice_codes gives prefix 1 and
// location_id 2 for its two-column key. A table missing from the map yields an empty list.
QStringList expectedColumns(const char* table) {
    static const QHash<QString, QStringList> expected = {
        {"sync_queue",
         {"id|INTEGER|1|-|1", "uuid|TEXT|1|-|0", "sync_type|TEXT|1|-|0", "payload|TEXT|1|-|0",
          "status|TEXT|1|'PENDING'|0", "attempts|INTEGER|1|0|0", "last_error|TEXT|0|-|0",
          "location_id|INTEGER|1|-|0", "created_at|INTEGER|1|-|0", "synced_at|INTEGER|0|-|0",
          "next_try_at|INTEGER|1|0|0"}},
        {"invoice_codes",
         {"prefix|TEXT|1|-|1", "location_id|INTEGER|1|-|2", "max_no|INTEGER|1|0|0"}},
        {"products",
         {"product_id|TEXT|1|-|1", "name|TEXT|0|-|0", "category_name|TEXT|0|-|0",
          "price|REAL|1|0.0|0", "image|TEXT|0|-|0", "updated_at|INTEGER|0|-|0",
          "deleted_at|TEXT|0|-|0"}},
        {"variations",
         {"variation_id|TEXT|1|-|1", "product_id|TEXT|1|-|0", "name|TEXT|0|-|0",
          "sell_price|REAL|1|0.0|0", "deleted_at|TEXT|0|-|0"}},
        {"customers",
         {"customer_id|TEXT|1|-|1", "name|TEXT|0|-|0", "mobile|TEXT|0|-|0",
          "deleted_at|TEXT|0|-|0"}},
        {"app_settings", {"key|TEXT|1|-|1", "value|TEXT|1|-|0"}},
        {"open_orders",
         {"table_no|INTEGER|1|-|1", "payload|TEXT|1|-|0", "updated_at|INTEGER|1|-|0"}},
        {"shift_sales",
         {"id|INTEGER|1|-|1", "invoice_no|TEXT|1|-|0", "payload|TEXT|1|-|0",
          "created_at|INTEGER|1|-|0"}},
    };
    // QHash::value returns an empty list for an unknown name, which then fails the comparison
    // instead of crashing.
    return expected.value(QLatin1String(table));
}

// ALTER TABLE appends columns at the end, so an upgraded table holds the right set in a different
// order; sorting compares them as sets.
QStringList sortedColumns(QStringList l) {
    l.sort();
    return l;
}

// Returns the first column of the first row, or an empty string when the query yields no row.
QString pragmaText(Connection& c, const char* sql) {
    Query q = c.prepare(sql);
    return q->step() ? q->text(0) : QString();
}

// Builds a file as an earlier version of the till left it.
void buildVersion(const QString& file, int version) {
    // Version 1 has six tables; each later version adds one step: 2 the indexes, 3 open_orders, 4
    // next_try_at, 5 category_name, 6 image. shift_sales is never created here, so every upgrade
    // must add it.
    auto c = Connection::open(file);
    c->exec("CREATE TABLE sync_queue (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "uuid TEXT NOT NULL UNIQUE, sync_type TEXT NOT NULL, payload TEXT NOT NULL, "
            "status TEXT NOT NULL DEFAULT 'PENDING', attempts INTEGER NOT NULL DEFAULT 0, "
            "last_error TEXT NULL, location_id INTEGER NOT NULL, created_at INTEGER NOT NULL, "
            "synced_at INTEGER NULL)");
    c->exec("CREATE TABLE invoice_codes (prefix TEXT NOT NULL, location_id INTEGER NOT NULL, "
            "max_no INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (prefix, location_id))");
    c->exec("CREATE TABLE products (product_id TEXT NOT NULL PRIMARY KEY, name TEXT NULL, "
            "price REAL NOT NULL DEFAULT 0.0, updated_at INTEGER NULL, deleted_at TEXT NULL)");
    c->exec(
        "CREATE TABLE variations (variation_id TEXT NOT NULL PRIMARY KEY, product_id TEXT "
        "NOT NULL, name TEXT NULL, sell_price REAL NOT NULL DEFAULT 0.0, deleted_at TEXT NULL)");
    c->exec("CREATE TABLE customers (customer_id TEXT NOT NULL PRIMARY KEY, name TEXT NULL, "
            "mobile TEXT NULL, deleted_at TEXT NULL)");
    c->exec("CREATE TABLE app_settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)");
    if (version >= 2)
        schema::createIndexes(*c);
    if (version >= 3)
        c->exec("CREATE TABLE open_orders (table_no INTEGER NOT NULL PRIMARY KEY, payload TEXT "
                "NOT NULL, updated_at INTEGER NOT NULL)");
    if (version >= 4)
        c->exec("ALTER TABLE sync_queue ADD COLUMN next_try_at INTEGER NOT NULL DEFAULT 0");
    if (version >= 5)
        c->exec("ALTER TABLE products ADD COLUMN category_name TEXT NULL");
    if (version >= 6)
        c->exec("ALTER TABLE products ADD COLUMN image TEXT NULL");
    // Data that the upgrade must carry or mend.
    c->exec("INSERT INTO app_settings VALUES ('sync.lastSync.catalog.12.40', '2025-01-01')");
    c->exec("INSERT INTO app_settings VALUES ('printers.bill', '{}')");
    // u-failed has status FAILED and 3 attempts, which the upgrade test expects back as
    // PENDING/0/3 below version 4.
    c->exec("INSERT INTO sync_queue (uuid, sync_type, payload, status, attempts, location_id, "
            "created_at) VALUES ('u-failed', 'invoice', '{}', 'FAILED', 3, 40, 1)");
    c->exec("INSERT INTO sync_queue (uuid, sync_type, payload, status, location_id, created_at) "
            "VALUES ('u-done', 'invoice', '{}', 'DONE', 40, 1)");
    c->exec("INSERT INTO products (product_id, name) VALUES ('p1', 'Phở bò')");
    // The version is stamped last, after all tables and rows exist, so the file claims exactly the
    // layout built above.
    c->setUserVersion(version);
}

// Truncates or creates the file with raw bytes; a failed open fails the test but returns only from
// this helper.
void touch(const QString& file, const QByteArray& content) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both store ids are needed for a per-store name; if either is missing the shared default name
    // is used.
    void fileNames() {
        QCOMPARE(dbfiles::databaseFileName(12, 3), "kivora_12_3.sqlite");
        QCOMPARE(dbfiles::databaseFileName(std::nullopt, 3), "kivora_pos.sqlite");
        QCOMPARE(dbfiles::databaseFileName(12, std::nullopt), "kivora_pos.sqlite");
        QCOMPARE(dbfiles::storeStamp(12, 3), "12/3");
    }

    void firstStartCreatesEverything() {
        test::TempPaths paths;
        test::FakeClock clock;
        {
            AppDb db(paths, clock);
            // Only the first awaited query creates the file, which the next two checks confirm.
            QVERIFY(!QFile::exists(db.path())); // lazy: nothing on disk yet
            QCOMPARE(await(db.getSetting(QStringLiteral("x"))), std::nullopt);
            QCOMPARE(db.path(), QDir(paths.dataDir()).filePath("kivora_pos.sqlite"));
            QVERIFY(QFile::exists(db.path()));
        }
        auto c = Connection::open(QDir(paths.dataDir()).filePath("kivora_pos.sqlite"));
        QCOMPARE(c->userVersion(), AppDb::schemaVersion);
        for (const char* t : {"sync_queue", "invoice_codes", "products", "variations", "customers",
                              "app_settings", "open_orders", "shift_sales"})
            QCOMPARE(columnsOf(*c, t), expectedColumns(t));
        // Only names starting with ix_ are listed, ordered by name, so SQLite's own indexes for
        // primary keys and UNIQUE are left out.
        QCOMPARE(pragmaText(*c, "SELECT group_concat(name, ',') FROM (SELECT name FROM "
                                "sqlite_master WHERE type='index' AND name LIKE 'ix_%' "
                                "ORDER BY name)"),
                 "ix_sq_status_id,ix_sq_synced");
        QCOMPARE(pragmaText(*c, "SELECT group_concat(name, ',') FROM pragma_index_info("
                                "'ix_sq_synced')"),
                 "status,synced_at");
        QCOMPARE(pragmaText(*c, "PRAGMA journal_mode"), "wal");
        // auto_vacuum value 2 is incremental mode, which can only be set before tables exist, so
        // it must be applied on creation.
        QCOMPARE(pragmaText(*c, "PRAGMA auto_vacuum"), "2");
    }

    void upgradesEveryOlderVersion_data() {
        QTest::addColumn<int>("version");
        // One row per version below the current one, so raising schemaVersion adds an upgrade case
        // without editing this list.
        for (int v = 1; v < AppDb::schemaVersion; ++v)
            QTest::addRow("from version %d", v) << v;
    }
    void upgradesEveryOlderVersion() {
        QFETCH(int, version);
        test::TempPaths paths;
        test::FakeClock clock;
        const QString file = dbfiles::databaseFilePath(paths.dataDir(), std::nullopt, std::nullopt);
        buildVersion(file, version);
        {
            // The query forces the upgrade; the scope closes this connection before the raw one
            // below reads the result.
            AppDb db(paths, clock);
            QCOMPARE(await(db.getSetting(QStringLiteral("printers.bill"))), QStringLiteral("{}"));
        }
        auto c = Connection::open(file);
        QCOMPARE(c->userVersion(), AppDb::schemaVersion);
        // Added columns come last in an upgraded table; the set of columns is the same.
        for (const char* t : {"sync_queue", "invoice_codes", "products", "variations", "customers",
                              "app_settings", "open_orders", "shift_sales"})
            QCOMPARE(sortedColumns(columnsOf(*c, t)), sortedColumns(expectedColumns(t)));
        // Both ix_sq_ indexes exist afterwards, whether the old file had them (version 2 and up)
        // or not.
        QCOMPARE(pragmaText(*c, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'ix_sq_%'"),
                 "2");
        // Watermarks go only when the image column arrives (version < 6): a full download.
        QCOMPARE(pragmaText(*c, "SELECT count(*) FROM app_settings WHERE key LIKE "
                                "'sync.lastSync.catalog.%'"),
                 version < 6 ? "0" : "1");
        QCOMPARE(pragmaText(*c, "SELECT name FROM products WHERE product_id = 'p1'"), "Phở bò");
        const QString failed =
            pragmaText(*c, "SELECT status || '/' || next_try_at || '/' || attempts FROM "
                           "sync_queue WHERE uuid = 'u-failed'");
        // Below version 4 a FAILED row becomes PENDING with next_try_at 0 and its 3 attempts kept;
        // from version 4 on its status stays FAILED.
        QCOMPARE(failed, version < 4 ? "PENDING/0/3" : "FAILED/0/3");
        QCOMPARE(pragmaText(*c, "SELECT status FROM sync_queue WHERE uuid = 'u-done'"), "DONE");
    }

    // A version-3 file that already carries the image and next_try_at columns must still upgrade:
    // adding a column twice would make SQLite fail.
    void upgradeSkipsColumnsAlreadyThere() {
        test::TempPaths paths;
        test::FakeClock clock;
        const QString file = dbfiles::databaseFilePath(paths.dataDir(), std::nullopt, std::nullopt);
        buildVersion(file, 3);
        {
            auto c = Connection::open(file);
            c->exec("ALTER TABLE products ADD COLUMN image TEXT NULL");
            c->exec("ALTER TABLE sync_queue ADD COLUMN next_try_at INTEGER NOT NULL DEFAULT 0");
        }
        AppDb db(paths, clock);
        // Only u-failed counts as unsent; u-done is DONE.
        QCOMPARE(await(db.unsentCount()), 1);
        auto c = Connection::open(file);
        QCOMPARE(c->userVersion(), AppDb::schemaVersion);
        QCOMPARE(sortedColumns(columnsOf(*c, "products")),
                 sortedColumns(expectedColumns("products")));
    }

    void adoption_data() {
        QTest::addColumn<QString>("sharedStamp"); // "" no shared file, "-" unclaimed
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("documentsFile");
        QTest::addColumn<QString>("expectOrigin"); // marker found in the opened file
        QTest::addColumn<bool>("sharedStays");
        // Expected outcomes: an unclaimed or own-stamped shared file is moved to the store's name;
        // another store's shared file stays and an empty "" origin means a new file; a documents
        // file is taken when nothing better exists; an existing target file wins and nothing
        // moves.
        QTest::newRow("unclaimed default file adopted")
            << "-" << false << false << "shared" << false;
        QTest::newRow("default stamped for this store")
            << "12/3" << false << false << "shared" << false;
        QTest::newRow("default of another store stays") << "7/1" << false << false << "" << true;
        QTest::newRow("other store, documents file taken")
            << "7/1" << false << true << "documents" << true;
        QTest::newRow("target present: nothing moves") << "-" << true << true << "target" << true;
        QTest::newRow("only a documents file") << "" << false << true << "documents" << false;
    }
    void adoption() {
        QFETCH(QString, sharedStamp);
        QFETCH(bool, targetExists);
        QFETCH(bool, documentsFile);
        QFETCH(QString, expectOrigin);
        QFETCH(bool, sharedStays);

        test::TempPaths paths;
        test::FakeClock clock;
        const QString shared = QDir(paths.dataDir()).filePath("kivora_pos.sqlite");
        const QString target = QDir(paths.dataDir()).filePath("kivora_12_3.sqlite");
        const QString docs = QDir(paths.documentsDir()).filePath("kivora_pos.sqlite");
        // schema::prepare builds the tables; the origin row marks which file the till ends up
        // reading, and the stamp row is written only for a real stamp, not for "" or "-".
        auto makeFile = [&](const QString& file, const QString& origin, const QString& stamp) {
            {
                auto c = Connection::open(file);
                schema::prepare(*c);
                c->exec(
                    QStringLiteral("INSERT INTO app_settings VALUES ('origin', '%1')").arg(origin));
                if (!stamp.isEmpty() && stamp != "-")
                    c->exec(QStringLiteral("INSERT INTO app_settings VALUES "
                                           "('pham_vi.quan', '%1')")
                                .arg(stamp));
                // Keep the -wal companion alive so the move must carry it.
                c->exec("PRAGMA wal_autocheckpoint = 0");
            }
        };
        if (!sharedStamp.isEmpty())
            makeFile(shared, "shared", sharedStamp);
        if (targetExists)
            makeFile(target, "target", "");
        if (documentsFile)
            makeFile(docs, "documents", "");

        // The path is already the store's own name before any query, whichever file is then
        // adopted into it.
        AppDb db(paths, clock, 12, 3);
        QCOMPARE(db.path(), target);
        const auto origin = await(db.getSetting(QStringLiteral("origin")));
        QCOMPARE(origin.value_or(QString()), expectOrigin);
        QCOMPARE(QFile::exists(shared), sharedStays);
        // pham_vi.quan holds the store stamp, as "12/3" from storeStamp; setStoreStamp writes it
        // whether or not the adopted file had one.
        await(db.setStoreStamp(12, 3));
        QCOMPARE(await(db.getSetting(QStringLiteral("pham_vi.quan"))), QStringLiteral("12/3"));
    }

    void walCompanionsMoveWithTheFile() {
        test::TempPaths paths;
        const QString shared = QDir(paths.dataDir()).filePath("kivora_pos.sqlite");
        const QString target = QDir(paths.dataDir()).filePath("kivora_12_3.sqlite");
        touch(shared, QByteArray());
        touch(shared + "-wal", "w");
        touch(shared + "-shm", "s");
        // The -wal and -shm files must move with the main file; left behind, committed pages still
        // in the -wal would be lost or applied to the wrong file.
        dbfiles::moveWithCompanions(shared, target);
        QVERIFY(QFile::exists(target) && QFile::exists(target + "-wal") &&
                QFile::exists(target + "-shm"));
        QVERIFY(!QFile::exists(shared + "-wal"));
    }

    // belongsToStore answers false for bytes that are not a database, for a missing file, and for
    // a database with no app_settings table to hold a stamp.
    void ownershipCheck() {
        test::TempPaths paths;
        const QString junk = QDir(paths.dataDir()).filePath("junk.sqlite");
        touch(junk, "this is not a database at all, not even close........................");
        QVERIFY(!dbfiles::belongsToStore(junk, 12, 3));
        QVERIFY(!dbfiles::belongsToStore(QDir(paths.dataDir()).filePath("missing"), 12, 3));
        const QString empty = QDir(paths.dataDir()).filePath("empty.sqlite");
        Connection::open(empty)->exec("CREATE TABLE t (x)");
        QVERIFY(!dbfiles::belongsToStore(empty, 12, 3)); // no app_settings table
    }

    void brokenFileIsSetAsideAndReplaced() {
        test::TempPaths paths;
        test::FakeClock clock;
        const QString file = dbfiles::databaseFilePath(paths.dataDir(), std::nullopt, std::nullopt);
        // 4096 bytes of 'x' lack the SQLite header, so opening or querying this file fails.
        touch(file, QByteArray(4096, 'x'));
        AppDb db(paths, clock);
        // Not a database: kept aside untouched for support, and a new file started.
        QCOMPARE(await(db.unsentCount()), 0);
        const auto copy = db.damagedCopy();
        QVERIFY(copy.has_value());
        // The set-aside copy is named after the file plus the fake clock's time formatted
        // yyyyMMdd-HHmmss.
        QCOMPARE(QFileInfo(*copy).fileName(),
                 "kivora_pos.sqlite.damaged-" +
                     QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toString("yyyyMMdd-HHmmss"));
        QFile kept(*copy);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray(4096, 'x'));
        await(db.setSetting("k", "v"));
        // After close() the next query opens the file again, proving the replacement file was
        // written properly.
        await(db.close());
        QCOMPARE(await(db.getSetting("k")), QStringLiteral("v")); // the new file is sound
        // Reopening does not set aside a second copy: the recorded path stays the same.
        QCOMPARE(db.damagedCopy(), copy);
    }
};

KIVORA_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
