#include "store_opening.h"

#include "db_files.h"
#include "schema.h"
#include "sqlite.h"

#include "platform/durable_file.h"

#include <QFile>
#include <QThread>
#include <filesystem>

namespace kivora::dbfiles {

namespace {
constexpr int kCorrupt = 11; // SQLITE_CORRUPT
constexpr int kNotADb = 26;  // SQLITE_NOTADB

bool isDamage(const DbError& e) {
    const int primary = e.code() & 0xff;
    return primary == kCorrupt || primary == kNotADb;
}

// The page check that SQLite can run in one pass over the file.
bool pagesSound(Connection& c) {
    Query q = c.prepare("PRAGMA quick_check");
    return q->step() && q->text(0) == QLatin1String("ok");
}

// Copies each table of `damaged` that can be read to the end; a table that cannot is left
// empty (one statement each, so a table is copied whole or not at all).
void salvage(Connection& fresh, const QString& damaged) {
    try {
        Query attach = fresh.prepare("ATTACH DATABASE ? AS damaged");
        attach->bind(1, damaged).exec();
    } catch (const DbError&) {
        return;
    }
    for (const char* table : {"sync_queue", "invoice_codes", "open_orders", "app_settings",
                              "products", "variations", "customers"}) {
        const QString columns = schema::columnsOf(QLatin1String(table)).join(QLatin1Char(','));
        try {
            fresh.exec(QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) SELECT %2 FROM "
                                      "damaged.%1")
                           .arg(QLatin1String(table), columns));
        } catch (const DbError&) {
        }
    }
    try {
        fresh.exec("DETACH DATABASE damaged");
    } catch (const DbError&) {
    }
}
} // namespace

OpenedStore openStore(const QString& file, const std::function<void(Connection&)>& prepare,
                      const QString& stamp) {
    for (int attempt = 1;; ++attempt) {
        try {
            auto c = Connection::open(file);
            if (pagesSound(*c)) {
                const bool fresh = c->userVersion() == 0;
                prepare(*c);
                return {std::move(c), std::nullopt, fresh};
            }
            break;
        } catch (const DbError& e) {
            // Two connections setting up the same new file at once (two tills, or an old and
            // a new store object): SQLite answers "locked" at once where waiting could
            // deadlock. The set-up is all or nothing, so it is simply tried again.
            if ((e.code() & 0xff) == 5 /* SQLITE_BUSY */ && attempt < 100) {
                QThread::msleep(20);
                continue;
            }
            if (!isDamage(e))
                throw;
            break;
        }
    }
    const QString aside = file + QStringLiteral(".damaged-") + stamp;
    moveWithCompanions(file, aside);
    if (QFile::exists(file))
        throw DbError(kCorrupt, QStringLiteral("the store's data file is damaged and could not "
                                               "be moved aside"));
    auto fresh = Connection::open(file);
    prepare(*fresh);
    salvage(*fresh, aside);
    return {std::move(fresh), aside, true};
}

namespace {
// Copies `from` to `to` through a part file that is forced to disk and then renamed.
void copyDurably(const QString& from, const QString& to) {
    const QString part = to + QStringLiteral(".part");
    QFile in(from), out(part);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DbError(kCorrupt, QStringLiteral("could not copy %1 aside").arg(from));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (out.write(chunk) != chunk.size())
            throw DbError(kCorrupt, QStringLiteral("could not copy %1 aside").arg(from));
    }
    if (!syncToDisk(out))
        throw DbError(kCorrupt, QStringLiteral("could not copy %1 aside").arg(from));
    out.close();
    if (!QFile::rename(part, to))
        throw DbError(kCorrupt, QStringLiteral("could not name the copy %1").arg(to));
}
} // namespace

QString setAsideAndSalvage(const QString& file, const std::function<void(Connection&)>& prepare,
                           const QString& stamp) {
    // What the last connection left in the write-ahead log is part of the file: a file with
    // one cannot be copied alone (another process still has it open).
    if (QFile::exists(file + QStringLiteral("-wal")) &&
        QFile(file + QStringLiteral("-wal")).size() > 0)
        throw DbError(5 /* SQLITE_BUSY */,
                      QStringLiteral("the store's file is in use; close the till first"));
    QString aside = file + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = file + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    copyDurably(file, aside);
    // A name of its own: a run killed half-way leaves its part behind, never reused.
    const QString building = aside + QStringLiteral(".salvaged");
    {
        auto fresh = Connection::open(building);
        // The rollback journal, not WAL, while it is built: the file is complete on its own
        // when the connection closes.
        fresh->exec("PRAGMA journal_mode = DELETE");
        prepare(*fresh);
        fresh->exec("PRAGMA journal_mode = DELETE");
        salvage(*fresh, aside);
    }
    {
        QFile built(building);
        if (!built.open(QIODevice::ReadWrite) || !syncToDisk(built))
            throw DbError(kCorrupt, QStringLiteral("could not finish %1").arg(building));
    }
    std::error_code error;
    std::filesystem::rename(building.toStdWString(), file.toStdWString(), error);
    if (error)
        throw DbError(kCorrupt, QStringLiteral("could not put the salvaged file in place: %1")
                                    .arg(QString::fromStdString(error.message())));
    return aside;
}

} // namespace kivora::dbfiles
