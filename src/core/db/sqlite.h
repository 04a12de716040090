#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace kivora {

// A failed SQLite call. Thrown to the caller of the database operation that ran it.
class DbError : public std::runtime_error {
public:
    DbError(int code, const QString& message);
    int code() const { return m_code; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int m_code;
};

// A prepared statement. Parameters are 1-based as in SQLite; columns are 0-based.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int i, qint64 v);
    Statement& bind(int i, int v) { return bind(i, qint64(v)); }
    Statement& bind(int i, double v);
    Statement& bind(int i, const QString& v);
    // UTF-8 text (JSON payloads are built as bytes; no round trip through QString).
    Statement& bindText(int i, const QByteArray& utf8);
    Statement& bindText(int i, const char* utf8, qsizetype size);
    Statement& bindNull(int i);
    Statement& bind(int i, const QVariant& v);
    template <typename T> Statement& bind(int i, const std::optional<T>& v) {
        return v ? bind(i, *v) : bindNull(i);
    }

    // Runs one step: true while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void exec();
    void reset();

    bool isNull(int col) const;
    qint64 int64(int col) const;
    double real(int col) const;
    QString text(int col) const;
    QByteArray textBytes(int col) const;
    std::optional<QString> optText(int col) const;
    std::optional<qint64> optInt64(int col) const;
    QVariant value(int col) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

// A cached statement in use; it is reset when the handle goes out of scope, so no read
// snapshot or lock outlives the operation that used it.
class Query {
public:
    explicit Query(Statement& s) : m_s(&s) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query() { m_s->reset(); }
    Statement* operator->() const { return m_s; }
    Statement& operator*() const { return *m_s; }

private:
    Statement* m_s;
};

// One SQLite connection. Used from a single thread: the database worker.
class Connection {
public:
    static std::unique_ptr<Connection> open(const QString& path, bool readOnly = false);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    void exec(const char* sql);
    void exec(const QString& sql) { exec(sql.toUtf8().constData()); }
    // A statement from the connection's cache (keyed by its text), with cleared bindings.
    Query prepare(const char* sql);
    int changes() const;
    qint64 lastInsertRowId() const;
    int userVersion();
    void setUserVersion(int v);

    // PRAGMA synchronous = NORMAL for the scope (commits do not wait for the disk; in WAL mode
    // they still never reorder), then the connection's own level again.
    class NormalSync {
    public:
        explicit NormalSync(Connection& c);
        ~NormalSync();
        NormalSync(const NormalSync&) = delete;
        NormalSync& operator=(const NormalSync&) = delete;

    private:
        Connection& m_c;
        int m_level;
    };
    sqlite3* handle() const { return m_db; }
    QString path() const { return m_path; }

    // How long one statement waits for another connection's lock (5 s when opened).
    void setBusyTimeout(int ms);
    // BEGIN IMMEDIATE, tried again while another connection (another till process, or the
    // database object of a store being switched away from) holds the write lock: each try
    // waits the busy time-out, up to kBeginTries tries in all (a minute at 5 s).
    void beginImmediate();
    static constexpr int kBeginTries = 12;
    // Called before each further try of a busy BEGIN IMMEDIATE, with the number of tries
    // made; lets a test release its lock at a known point.
    std::function<void(int tries)> onBusyRetry;

    // Runs `body` inside BEGIN IMMEDIATE … COMMIT; any exception rolls the transaction back
    // and is passed on.
    template <typename F> auto transaction(F&& body) -> decltype(body()) {
        beginImmediate();
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                exec("COMMIT");
            } else {
                auto result = body();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }

    // Calls `perRow(i)` for i in [0, count), committing every `chunk` rows: a large import is
    // not one disk commit per row, and a failure keeps the chunks already committed.
    template <typename F> void inChunks(qsizetype count, int chunk, F perRow) {
        chunk = std::max(chunk, 1);
        for (qsizetype start = 0; start < count; start += chunk) {
            const qsizetype end = std::min<qsizetype>(count, start + chunk);
            transaction([&] {
                for (qsizetype i = start; i < end; ++i)
                    perRow(i);
            });
        }
    }

private:
    Connection(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    void rollbackQuietly() noexcept;

    sqlite3* m_db;
    QString m_path;
    QHash<QByteArray, Statement*> m_cache;
};

} // namespace kivora
