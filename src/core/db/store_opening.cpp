#include "store_opening.h"

#include "db_files.h"
#include "schema.h"
#include "sqlite.h"

#include <QFile>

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
    try {
        auto c = Connection::open(file);
        if (pagesSound(*c)) {
            const bool fresh = c->userVersion() == 0;
            prepare(*c);
            return {std::move(c), std::nullopt, fresh};
        }
    } catch (const DbError& e) {
        if (!isDamage(e))
            throw;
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

} // namespace kivora::dbfiles
