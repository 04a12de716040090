/*
 * Opens a SQLite file through Qt SQL under a connection name unique to each instance, switches it
 * to write-ahead logging and creates every table it lacks, so reopening an existing file keeps its
 * rows. Every statement goes through exec, which prepares the statement, binds positional values
 * in order and ends the process on any error, so callers never receive a failed query. scalar
 * builds on exec and reads the first column of the first row. The static helpers produce the text
 * timestamps stored in rows and the hashes stored for passwords and device tokens.
 */
#include "sandbox_db.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPasswordDigestor>
#include <QSqlError>
#include <QUuid>
#include <cstdio>
#include <cstdlib>

namespace sandbox {

namespace {
// Each statement uses IF NOT EXISTS, so running the whole list against a file that already holds
// the tables changes nothing. The column order here is the order that the positional INSERT ...
// VALUES statements elsewhere rely on.
const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS chains (code TEXT PRIMARY KEY, business_id INTEGER, name TEXT)",
    "CREATE TABLE IF NOT EXISTS franchises (franchise_id INTEGER PRIMARY KEY, business_id "
    "INTEGER, location_id INTEGER, name TEXT)",
    "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, business_id INTEGER, username "
    "TEXT, salt BLOB, pw_hash BLOB, name TEXT, role TEXT, home_franchise INTEGER, active "
    "INTEGER DEFAULT 1)",
    "CREATE TABLE IF NOT EXISTS devices (device_uid TEXT PRIMARY KEY, business_id INTEGER, "
    "franchise_id INTEGER, pos_no INTEGER, token_hash BLOB, user_id INTEGER)",
    "CREATE TABLE IF NOT EXISTS categories (id INTEGER PRIMARY KEY, business_id INTEGER, name "
    "TEXT)",
    "CREATE TABLE IF NOT EXISTS products (id INTEGER PRIMARY KEY, business_id INTEGER, name "
    "TEXT, category_name TEXT, image TEXT, deleted_at TEXT, updated_at TEXT)",
    "CREATE TABLE IF NOT EXISTS variations (id INTEGER PRIMARY KEY, product_id INTEGER, name "
    "TEXT, sell_price REAL, deleted_at TEXT, updated_at TEXT)",
    "CREATE TABLE IF NOT EXISTS customers (id INTEGER PRIMARY KEY, business_id INTEGER, name "
    "TEXT, mobile TEXT, group_id INTEGER, deleted_at TEXT, updated_at TEXT)",
    "CREATE TABLE IF NOT EXISTS customer_groups (id INTEGER PRIMARY KEY, business_id INTEGER, "
    "name TEXT)",
    "CREATE TABLE IF NOT EXISTS units (id INTEGER PRIMARY KEY, name TEXT)",
    "CREATE TABLE IF NOT EXISTS invoices (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT "
    "UNIQUE, location_id INTEGER, device_uid TEXT, status TEXT, invoice_code TEXT, table_no "
    "INTEGER, customer TEXT, final_total REAL, payload TEXT, received_at TEXT, updated_at TEXT)",
    "CREATE TABLE IF NOT EXISTS order_logs (uuid TEXT PRIMARY KEY, location_id INTEGER, "
    "action TEXT, payload TEXT, received_at TEXT)",
    "CREATE TABLE IF NOT EXISTS store_settings (franchise_id INTEGER, key TEXT, value TEXT, moc "
    "INTEGER, PRIMARY KEY (franchise_id, key))",
    "CREATE TABLE IF NOT EXISTS cai_dat (franchise_id INTEGER PRIMARY KEY, json TEXT)",
    "CREATE TABLE IF NOT EXISTS notices (id INTEGER PRIMARY KEY, business_id INTEGER, title "
    "TEXT, body TEXT, level TEXT, must_confirm INTEGER)",
    "CREATE TABLE IF NOT EXISTS notice_reads (notice_id INTEGER, device_uid TEXT, PRIMARY KEY "
    "(notice_id, device_uid))",
    "CREATE TABLE IF NOT EXISTS web_orders (id INTEGER PRIMARY KEY, location_id INTEGER, "
    "table_number INTEGER, customer_name TEXT, note TEXT, total TEXT, items TEXT, status TEXT)",
    "CREATE TABLE IF NOT EXISTS printers (franchise_id INTEGER, name TEXT, ip TEXT, port "
    "INTEGER, is_bill INTEGER)",
    "CREATE TABLE IF NOT EXISTS printer_map (franchise_id INTEGER, product_id TEXT, "
    "printer_name TEXT)",
    "CREATE TABLE IF NOT EXISTS app_version (version TEXT, file TEXT, sha256 TEXT, notes TEXT)",
};
} // namespace

SandboxDb::SandboxDb(const QString& file) {
    // Qt keeps connections in a process-wide registry keyed by name. A fresh UUID per instance
    // lets two SandboxDb objects share a process without replacing each other's connection.
    m_name = QStringLiteral("sandbox-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(file);
    if (!m_db.open()) {
        std::fprintf(stderr, "sandbox: cannot open %s: %s\n", qPrintable(file),
                     qPrintable(m_db.lastError().text()));
        // Without an open store the sandbox cannot run, so it exits with status 2 instead of
        // continuing.
        std::exit(2);
    }
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    for (const char* sql : kSchema)
        exec(QString::fromLatin1(sql));
}

SandboxDb::~SandboxDb() {
    m_db.close();
    // The member's handle is dropped before removeDatabase so that no live QSqlDatabase still
    // refers to the connection, which Qt requires for the removal to go through cleanly.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool SandboxDb::isEmpty() {
    // Only the chains table is counted, so a store with no chain row is treated as unseeded even
    // if other tables hold data.
    return scalar(QStringLiteral("SELECT count(*) FROM chains")).toInt() == 0;
}

QSqlQuery SandboxDb::exec(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(m_db);
    if (!q.prepare(sql)) {
        std::fprintf(stderr, "sandbox: bad statement %s: %s\n", qPrintable(sql),
                     qPrintable(q.lastError().text()));
        std::abort();
    }
    // Values bind to the ? placeholders in list order, so binds must match the statement's
    // placeholders in both count and order.
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        std::fprintf(stderr, "sandbox: statement failed %s: %s\n", qPrintable(sql),
                     qPrintable(q.lastError().text()));
        std::abort();
    }
    return q;
}

QVariant SandboxDb::scalar(const QString& sql, const QVariantList& binds) {
    QSqlQuery q = exec(sql, binds);
    // When the statement yields no row the result is a null QVariant, and its toInt() gives 0.
    return q.next() ? q.value(0) : QVariant();
}

QString SandboxDb::now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString SandboxDb::stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QByteArray SandboxDb::hashPassword(const QString& password, const QByteArray& salt) {
    // This is PBKDF2 with HMAC-SHA256 over 20000 iterations, giving 32 bytes. The same password
    // and salt always give the same bytes, so a check recomputes the hash and compares it.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              20000, 32);
}

QByteArray SandboxDb::hashToken(const QString& token) {
    // The hash is deterministic and unsalted, so a presented token can be hashed again and found
    // with an equality match on devices.token_hash.
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace sandbox
