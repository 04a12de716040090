/*
 * Wraps the SQLite C API. Connection opens the file, runs SQL and caches prepared statements by
 * their SQL text; Statement binds parameters, steps and reads columns. Every failing call throws
 * DbError with SQLite's result code and message. Connections are opened with SQLITE_OPEN_NOMUTEX,
 * so one thread at a time must use each connection. NormalSync lowers synchronous to NORMAL for
 * its lifetime and restores the earlier level afterwards.
 */
#include "sqlite.h"

#include <sqlite3.h>

namespace kivora {

namespace {
// The connection's message describes its latest error; without a connection only the generic text
// for `rc` is available.
[[noreturn]] void fail(sqlite3* db, int rc) {
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw DbError(rc, QString::fromUtf8(msg));
}
void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK)
        fail(db, rc);
}
} // namespace

DbError::DbError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), m_code(code) {}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int i, qint64 v) {
    check(m_db, sqlite3_bind_int64(m_stmt, i, v));
    return *this;
}

Statement& Statement::bind(int i, double v) {
    check(m_db, sqlite3_bind_double(m_stmt, i, v));
    return *this;
}

Statement& Statement::bind(int i, const QString& v) {
    return bindText(i, v.toUtf8());
}

Statement& Statement::bindText(int i, const QByteArray& utf8) {
    return bindText(i, utf8.constData(), utf8.size());
}

Statement& Statement::bindText(int i, const char* utf8, qsizetype size) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary UTF-8 array made in
    // bind(QString) may be freed as soon as this returns.
    check(m_db, sqlite3_bind_text64(m_stmt, i, utf8, sqlite3_uint64(size), SQLITE_TRANSIENT,
                                    SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindNull(int i) {
    check(m_db, sqlite3_bind_null(m_stmt, i));
    return *this;
}

// A null QVariant binds SQL NULL. Bool and integer types bind as 64-bit integers, so true binds 1.
// A QByteArray binds its bytes as text, and any other type binds through toString.
Statement& Statement::bind(int i, const QVariant& v) {
    if (v.isNull())
        return bindNull(i);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        return bind(i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(i, v.toDouble());
    case QMetaType::QByteArray:
        return bindText(i, v.toByteArray());
    default:
        return bind(i, v.toString());
    }
}

// Returns true for each result row and false once the statement is done; any other code throws.
bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Leave the statement reusable, then report the step's own error.
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw DbError(rc, msg);
}

// Runs the statement to completion and discards any rows.
void Statement::exec() {
    while (step()) {
    }
}

// Also clears the bindings, so every parameter of a reused statement starts as NULL.
void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int col) const {
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

qint64 Statement::int64(int col) const {
    return sqlite3_column_int64(m_stmt, col);
}

double Statement::real(int col) const {
    return sqlite3_column_double(m_stmt, col);
}

QString Statement::text(int col) const {
    return QString::fromUtf8(textBytes(col));
}

// sqlite3_column_text is called before sqlite3_column_bytes, the order SQLite asks for, so the
// byte count is that of the UTF-8 text. A NULL column gives an empty array.
QByteArray Statement::textBytes(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return QByteArray(p, sqlite3_column_bytes(m_stmt, col));
}

std::optional<QString> Statement::optText(int col) const {
    if (isNull(col))
        return std::nullopt;
    return text(col);
}

std::optional<qint64> Statement::optInt64(int col) const {
    if (isNull(col))
        return std::nullopt;
    return int64(col);
}

// Converts by the value's stored type in this row; a BLOB falls to the default case and comes back
// as text.
QVariant Statement::value(int col) const {
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER:
        return int64(col);
    case SQLITE_FLOAT:
        return real(col);
    case SQLITE_NULL:
        return QVariant();
    default:
        return text(col);
    }
}

// sqlite3_open_v2 may return a handle even when it fails, so the handle is closed before throwing.
std::unique_ptr<Connection> Connection::open(const QString& path, bool readOnly) {
    sqlite3* db = nullptr;
    const int flags =
        readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DbError(rc, msg);
    }
    // Another process (a second till window, a tool) may hold the write lock for a moment.
    sqlite3_busy_timeout(db, 5000);
    return std::unique_ptr<Connection>(new Connection(db, path));
}

// The cached statements are finalised first; otherwise sqlite3_close_v2 would keep the connection
// open until they were.
Connection::~Connection() {
    qDeleteAll(m_cache);
    sqlite3_close_v2(m_db);
}

void Connection::setBusyTimeout(int ms) {
    sqlite3_busy_timeout(m_db, ms);
}

// BEGIN IMMEDIATE takes the write lock at once, so a busy lock shows here rather than at the first
// write. Only SQLITE_BUSY is retried, up to kBeginTries attempts in all, and each attempt already
// waits out the busy timeout. With kBeginTries = 3, for example, attempts 1 and 2 fail busy and
// call onBusyRetry, and a busy third attempt throws.
void Connection::beginImmediate() {
    for (int tries = 1;; ++tries) {
        const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return;
        if (rc != SQLITE_BUSY || tries >= kBeginTries)
            fail(m_db, rc);
        if (onBusyRetry)
            onBusyRetry(tries);
    }
}

void Connection::exec(const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DbError(rc, msg);
    }
}

// The cache is keyed by the SQL text. The lookup key wraps the caller's bytes without copying,
// while the stored key is a deep copy that stays valid after the caller's buffer is gone. Each
// Query for the same text shares one Statement.
Query Connection::prepare(const char* sql) {
    const QByteArray key = QByteArray::fromRawData(sql, qsizetype(qstrlen(sql)));
    auto it = m_cache.find(key);
    if (it != m_cache.end())
        return Query(**it);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
    auto* s = new Statement(m_db, stmt);
    m_cache.insert(QByteArray(sql), s);
    return Query(*s);
}

int Connection::changes() const {
    return sqlite3_changes(m_db);
}

qint64 Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

// No row gives 0, the value prepare treats as a new file.
int Connection::userVersion() {
    Query q = prepare("PRAGMA user_version");
    return q->step() ? int(q->int64(0)) : 0;
}

void Connection::setUserVersion(int v) {
    exec(QStringLiteral("PRAGMA user_version = %1").arg(v));
}

Connection::NormalSync::NormalSync(Connection& c) : m_c(c) {
    Query q = c.prepare("PRAGMA synchronous");
    m_level = q->step() ? int(q->int64(0)) : 2;
    c.exec("PRAGMA synchronous = NORMAL");
}

Connection::NormalSync::~NormalSync() {
    // Quietly: a destructor may run while an exception unwinds.
    const QByteArray sql = "PRAGMA synchronous = " + QByteArray::number(m_level);
    sqlite3_exec(m_c.m_db, sql.constData(), nullptr, nullptr, nullptr);
}

// The result is ignored, so it can run in cleanup paths even when no transaction is open.
void Connection::rollbackQuietly() noexcept {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace kivora
