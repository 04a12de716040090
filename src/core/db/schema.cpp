#include "schema.h"

#include "sqlite.h"

#include <QHash>

namespace kivora::schema {

namespace {
// In creation order.
constexpr const char* kCreateSyncQueue = "CREATE TABLE IF NOT EXISTS sync_queue ("
                                         "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                         "uuid TEXT NOT NULL UNIQUE, "
                                         "sync_type TEXT NOT NULL, "
                                         "payload TEXT NOT NULL, "
                                         "status TEXT NOT NULL DEFAULT 'PENDING', "
                                         "attempts INTEGER NOT NULL DEFAULT 0, "
                                         "last_error TEXT NULL, "
                                         "location_id INTEGER NOT NULL, "
                                         "created_at INTEGER NOT NULL, "
                                         "synced_at INTEGER NULL, "
                                         "next_try_at INTEGER NOT NULL DEFAULT 0)";
// The composite key keeps a separate max_no for each prefix at each location.
constexpr const char* kCreateInvoiceCodes = "CREATE TABLE IF NOT EXISTS invoice_codes ("
                                            "prefix TEXT NOT NULL, "
                                            "location_id INTEGER NOT NULL, "
                                            "max_no INTEGER NOT NULL DEFAULT 0, "
                                            "PRIMARY KEY (prefix, location_id))";
constexpr const char* kCreateProducts = "CREATE TABLE IF NOT EXISTS products ("
                                        "product_id TEXT NOT NULL PRIMARY KEY, "
                                        "name TEXT NULL, "
                                        "category_name TEXT NULL, "
                                        "price REAL NOT NULL DEFAULT 0.0, "
                                        "image TEXT NULL, "
                                        "updated_at INTEGER NULL, "
                                        "deleted_at TEXT NULL)";
constexpr const char* kCreateVariations = "CREATE TABLE IF NOT EXISTS variations ("
                                          "variation_id TEXT NOT NULL PRIMARY KEY, "
                                          "product_id TEXT NOT NULL, "
                                          "name TEXT NULL, "
                                          "sell_price REAL NOT NULL DEFAULT 0.0, "
                                          "deleted_at TEXT NULL)";
constexpr const char* kCreateCustomers = "CREATE TABLE IF NOT EXISTS customers ("
                                         "customer_id TEXT NOT NULL PRIMARY KEY, "
                                         "name TEXT NULL, "
                                         "mobile TEXT NULL, "
                                         "deleted_at TEXT NULL)";
constexpr const char* kCreateAppSettings = "CREATE TABLE IF NOT EXISTS app_settings ("
                                           "key TEXT NOT NULL PRIMARY KEY, "
                                           "value TEXT NOT NULL)";
constexpr const char* kCreateOpenOrders = "CREATE TABLE IF NOT EXISTS open_orders ("
                                          "table_no INTEGER NOT NULL PRIMARY KEY, "
                                          "payload TEXT NOT NULL, "
                                          "updated_at INTEGER NOT NULL)";
// The sales of the open shift, each stored with its invoice; the shift's Z report removes them.
constexpr const char* kCreateShiftSales = "CREATE TABLE IF NOT EXISTS shift_sales ("
                                          "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                          "invoice_no TEXT NOT NULL, "
                                          "payload TEXT NOT NULL, "
                                          "created_at INTEGER NOT NULL)";
} // namespace

QStringList columnsOf(const QString& table) {
    // Initialised once, on the first call; the lists must follow the column order of the CREATE
    // statements above.
    static const QHash<QString, QStringList> columns = {
        {"sync_queue",
         {"id", "uuid", "sync_type", "payload", "status", "attempts", "last_error", "location_id",
          "created_at", "synced_at", "next_try_at"}},
        {"invoice_codes", {"prefix", "location_id", "max_no"}},
        {"products",
         {"product_id", "name", "category_name", "price", "image", "updated_at", "deleted_at"}},
        {"variations", {"variation_id", "product_id", "name", "sell_price", "deleted_at"}},
        {"customers", {"customer_id", "name", "mobile", "deleted_at"}},
        {"app_settings", {"key", "value"}},
        {"open_orders", {"table_no", "payload", "updated_at"}},
        {"shift_sales", {"id", "invoice_no", "payload", "created_at"}},
    };
    return columns.value(table);
}

// IF NOT EXISTS lets this run both from createAll and from upgrade without failing on an index
// that is already there. Each index leads with status, so queries that filter on status can use
// it.
void createIndexes(Connection& c) {
    c.exec("CREATE INDEX IF NOT EXISTS ix_sq_status_id ON sync_queue (status, id)");
    c.exec("CREATE INDEX IF NOT EXISTS ix_sq_synced ON sync_queue (status, synced_at)");
}

// Every CREATE uses IF NOT EXISTS, so on a file that already has some of the tables only the
// missing ones are added.
void createAll(Connection& c) {
    for (const char* sql :
         {kCreateSyncQueue, kCreateInvoiceCodes, kCreateProducts, kCreateVariations,
          kCreateCustomers, kCreateAppSettings, kCreateOpenOrders, kCreateShiftSales})
        c.exec(sql);
    createIndexes(c);
}

void addColumn(Connection& c, const char* table, const char* column, const char* definition) {
    {
        Query q = c.prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
        q->bind(1, QString::fromLatin1(table)).bind(2, QString::fromLatin1(column));
        // A returned row means the column already exists, so a repeated call changes nothing.
        if (q->step())
            return;
    }
    // Identifiers come from this file only, never from outside input.
    c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
               .arg(QLatin1String(table), QLatin1String(column), QLatin1String(definition)));
}

// Each guard runs when the file predates the version that brought the change. For example, from =
// 3 runs the <5, <6, <4 and <7 steps but skips <2 and <3. The <4 step comes after <5 and <6 and
// touches only sync_queue, while those two touch products and app_settings.
void upgrade(Connection& c, int from) {
    if (from < 2)
        createIndexes(c);
    // The table is created with IF NOT EXISTS, so a file that already has open_orders keeps it
    // unchanged.
    if (from < 3)
        c.exec(kCreateOpenOrders);
    if (from < 5)
        addColumn(c, "products", "category_name", "TEXT NULL");
    if (from < 6) {
        addColumn(c, "products", "image", "TEXT NULL");
        // The next catalogue download is then a full one and fills the new column.
        c.exec("DELETE FROM app_settings WHERE key LIKE 'sync.lastSync.catalog.%'");
    }
    if (from < 4) {
        addColumn(c, "sync_queue", "next_try_at", "INTEGER NOT NULL DEFAULT 0");
        // Rows marked FAILED get the same status and next_try_at that a new row gets by default.
        c.exec("UPDATE sync_queue SET status='PENDING', next_try_at=0 WHERE status='FAILED'");
    }
    if (from < 7)
        c.exec(kCreateShiftSales);
}

// Runs on every open. foreign_keys is a per-connection setting, so it is set each time. On a file
// that already has tables, auto_vacuum only records the mode, and the mode takes effect after a
// VACUUM.
void beforeOpen(Connection& c) {
    c.exec("PRAGMA journal_mode = WAL");
    c.exec("PRAGMA auto_vacuum = INCREMENTAL");
    c.exec("PRAGMA foreign_keys = ON");
}

// For example, version 0 creates everything and stamps 7, version 5 runs the <6 and <7 steps and
// stamps 7, and version 7 or higher changes no schema. Every path ends in beforeOpen.
void prepare(Connection& c) {
    const int version = c.userVersion();
    if (version == 0) {
        // auto_vacuum only takes effect when set before the first table is created.
        c.exec("PRAGMA auto_vacuum = INCREMENTAL");
        // Creation and the version stamp commit together; after a crash the file still reads
        // version 0, and the next start creates the tables again.
        c.transaction([&] {
            createAll(c);
            c.setUserVersion(kVersion);
        });
    } else if (version < kVersion) {
        // Upgrade and stamp commit or roll back as one, so a failed step leaves the old version
        // and the upgrade runs again on the next open.
        c.transaction([&] {
            upgrade(c, version);
            c.setUserVersion(kVersion);
        });
    }
    beforeOpen(c);
}

} // namespace kivora::schema
