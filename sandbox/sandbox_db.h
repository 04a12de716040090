#pragma once

#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace sandbox {

// The sandbox's own SQLite store (through Qt SQL), kept in the data folder between runs.
class SandboxDb {
public:
    explicit SandboxDb(const QString& file);
    ~SandboxDb();

    bool isEmpty();
    // Runs one statement with positional bindings; returns the active query. Aborts the process
    // on a broken statement (a bug in the sandbox itself).
    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    void begin() { m_db.transaction(); }
    void commit() { m_db.commit(); }

    static QString now(); // "yyyy-MM-dd HH:mm:ss", local time
    // Change stamp of catalogue rows and the catalogue's server_time, to the millisecond.
    static QString stamp();
    static QByteArray hashPassword(const QString& password, const QByteArray& salt);
    static QByteArray hashToken(const QString& token);

private:
    QSqlDatabase m_db;
    QString m_name;
};

} // namespace sandbox
