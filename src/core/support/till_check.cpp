/*
 * Reads the till's records without changing them and compares them with one another. The sources
 * are the invoice journal, a file of one JSON record per line, and in each store's SQLite file the
 * upload queue, the invoice-number counters and the open tables. Optionally the server's invoice
 * list for one day is compared too. readTill reads the journal once, then for each store file it
 * reads the integrity, the queue, the journal comparison, the numbering and the tables. The set of
 * claimed journal uuids is shared across the stores, so sales that no file claims land in
 * journalNoStore. runTillCheck runs readTill on the thread pool and then, when asked,
 * compareWithServer, which fills in the signed-in store's server part.
 */
#include "till_check.h"

#include "api/pos_api.h"
#include "db/app_db.h"
#include "db/db_files.h"
#include "db/invoice_journal.h"
#include "db/sqlite.h"
#include "platform/diagnostics.h"
#include "platform/on_pool.h"
#include "selling/order_model.h"
#include "shell/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>

namespace kivora {

namespace {

// One invoice line of the journal, decoded.
struct JournalSale {
    // The 1-based physical line, with blank lines counted, so it matches the line an editor shows.
    qint64 line = 0;
    QString uuid, invoiceNo, writtenAt;
    QJsonObject payload;
    qint64 locationId = 0;
};

struct Journal {
    int lines = 0;
    QList<qint64> unreadable;
    QList<JournalSale> sales; // void records already taken out
};

// A journal that cannot be opened gives an empty Journal, not an error. `n` counts every line and
// `lines` only the non-empty ones.
Journal readJournal(const QString& path) {
    Journal j;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return j;
    QSet<QString> voided;
    qint64 n = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        ++n;
        if (line.isEmpty())
            continue;
        ++j.lines;
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        // A line that parses to an array or an empty object counts as unreadable too.
        if (error.error != QJsonParseError::NoError || o.isEmpty()) {
            j.unreadable.append(n);
            continue;
        }
        const QString uuid = o.value(QLatin1String("uuid")).toString();
        // A void record needs no payload; every sale with its uuid is dropped after the whole file
        // is read.
        if (o.value(QLatin1String(InvoiceJournal::kVoidKey)).toBool()) {
            voided.insert(uuid);
            continue;
        }
        const QJsonObject payload = o.value(QLatin1String("payload")).toObject();
        if (uuid.isEmpty() || payload.isEmpty()) {
            j.unreadable.append(n);
            continue;
        }
        j.sales.append({n, uuid, o.value(QLatin1String("ma_hoa_don")).toString(),
                        o.value(QLatin1String("ghi_luc")).toString(), payload,
                        payload.value(QLatin1String("location_id")).toInteger()});
    }
    // Done only at the end, so a void record works whether it comes before or after its sale.
    j.sales.removeIf([&](const JournalSale& s) { return voided.contains(s.uuid); });
    return j;
}

// "BL.250314.3.2." and 17 from "BL.250314.3.2.00017".
std::optional<std::pair<QString, qint64>> splitNumber(const QString& invoiceNo) {
    // The greedy prefix takes everything up to the last dot. A number without trailing digits
    // gives nothing.
    static const QRegularExpression tail(QStringLiteral("^(.*\\.)(\\d+)$"));
    const auto m = tail.match(invoiceNo);
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair{m.captured(1), m.captured(2).toLongLong()};
}

QDate dayOfPrefix(const QString& prefix) {
    // "yy" reads as 19yy.
    const QDate d =
        QDate::fromString(prefix.section(QLatin1Char('.'), 1, 1), QStringLiteral("yyMMdd"));
    // For example, "BL.250314.3.2." gives "250314", which parses as 1925-03-14 and becomes
    // 2025-03-14. An invalid date is returned unchanged.
    return d.isValid() ? d.addYears(100) : d;
}

// The day an invoice belongs to: its transaction date, else the date in its number.
QDate dayOfInvoice(const QJsonObject& payload, const QString& invoiceNo) {
    const QDate d = QDate::fromString(
        payload.value(QLatin1String("transaction_date")).toString().left(10), Qt::ISODate);
    if (d.isValid())
        return d;
    const auto parts = splitNumber(invoiceNo);
    return parts ? dayOfPrefix(parts->first) : QDate();
}

struct QueuedInvoice {
    QString uuid, invoiceNo, status;
    QJsonObject payload;
};

// Invoices of every status, DONE included, go into `invoices` and `payloadByUuid` for the
// comparisons; only items not DONE are listed as unsent. Location ids are collected from every
// queue row and from invoice_codes.
void readQueue(Connection& c, StoreCheck& s, qint64 nowMs, QList<QueuedInvoice>& invoices,
               QHash<QString, QByteArray>& payloadByUuid) {
    {
        Query q = c.prepare("SELECT status, COUNT(*) FROM sync_queue GROUP BY status");
        while (q->step())
            s.queueStats.insert(q->text(0), q->int64(1));
    }
    QSet<qint64> locations;
    Query q = c.prepare("SELECT id, uuid, sync_type, payload, status, attempts, last_error, "
                        "location_id, created_at, next_try_at FROM sync_queue ORDER BY id");
    while (q->step()) {
        const QString uuid = q->text(1), type = q->text(2), status = q->text(4);
        const QByteArray payload = q->textBytes(3);
        locations.insert(q->int64(7));
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        if (type == QLatin1String("invoice")) {
            // QHash::insert replaces, and rows come in id order, so a uuid queued twice keeps the
            // payload with the higher id.
            payloadByUuid.insert(uuid, payload);
            invoices.append({uuid, o.value(QLatin1String("invoice_code")).toString(), status, o});
        }
        if (status == QLatin1String("DONE"))
            continue;
        UnsentItem u;
        u.id = q->int64(0);
        u.uuid = uuid;
        u.type = type;
        u.status = status;
        u.attempts = q->int64(5);
        u.lastError = q->optText(6).value_or(QString());
        u.createdAt = q->int64(8);
        u.nextTryAt = q->int64(9);
        u.label = type == QLatin1String("invoice")
                      ? o.value(QLatin1String("invoice_code")).toString()
                      : o.value(QLatin1String("action")).toString();
        // For example, an item created 20 minutes ago is 1,200,000 ms old, more than kStaleMs
        // (900,000), so it needs attention even with no attempts.
        u.attention = u.attempts > 0 || status == QLatin1String("FAILED") ||
                      nowMs - u.createdAt > CheckReport::kStaleMs;
        s.unsent.append(u);
    }
    {
        Query codes = c.prepare("SELECT DISTINCT location_id FROM invoice_codes");
        while (codes->step())
            locations.insert(codes->int64(0));
    }
    s.locations = QList<qint64>(locations.cbegin(), locations.cend());
    std::sort(s.locations.begin(), s.locations.end());
    // Oldest first; items created in the same millisecond keep id order.
    std::stable_sort(
        s.unsent.begin(), s.unsent.end(), [](const UnsentItem& a, const UnsentItem& b) {
            return a.createdAt != b.createdAt ? a.createdAt < b.createdAt : a.id < b.id;
        });
}

void readTables(Connection& c, StoreCheck& s) {
    {
        Query q =
            c.prepare("SELECT table_no, payload, updated_at FROM open_orders ORDER BY table_no");
        while (q->step()) {
            const QString payload = q->text(1);
            // A table whose stored document fromDocument rejects is listed with its first 40
            // characters.
            if (!fromDocument(payload, q->int64(2)))
                s.badTables.append({q->int64(0), q->int64(2), payload.left(40)});
        }
    }
    Query aside =
        c.prepare("SELECT COUNT(*) FROM app_settings WHERE key LIKE 'open_orders.unreadable.%'");
    if (aside->step())
        s.tablesSetAside = int(aside->int64(0));
}

QStringList integrityOf(Connection& c) {
    QStringList out;
    // SQLite stops after 20 findings.
    Query q = c.prepare("PRAGMA integrity_check(20)");
    // One finding a row, but a row may hold several lines under a heading of its own.
    while (q->step())
        for (const QString& line : q->text(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.startsWith(QLatin1String("***")))
                out << line.trimmed();
    // An empty answer is reported as "no answer", never as an empty list.
    return out.isEmpty() ? QStringList{QStringLiteral("no answer")} : out;
}

// Matches the journal's sales to the store: those the queue holds under their uuid, and those
// of a location the file serves. `claimed` collects the uuids of lines that belong here.
void compareJournal(StoreCheck& s, const Journal& journal, const QHash<QString, QByteArray>& queued,
                    const QList<QueuedInvoice>& invoices, const std::optional<QDate>& day,
                    QSet<QString>& claimed) {
    QHash<QString, QString> uuidOfNumber;
    for (const QueuedInvoice& i : invoices)
        uuidOfNumber.insert(i.invoiceNo, i.uuid);
    for (const JournalSale& sale : journal.sales) {
        const auto it = queued.constFind(sale.uuid);
        // A sale belongs here when the queue holds its uuid or when its location is one this file
        // serves.
        const bool here = it != queued.cend() || s.locations.contains(sale.locationId);
        if (!here)
            continue;
        // Claimed before the day filter, so sales of other days are not reported later as
        // belonging to no store.
        claimed.insert(sale.uuid);
        if (day && dayOfInvoice(sale.payload, sale.invoiceNo) != *day)
            continue;
        JournalMismatch m{sale.invoiceNo, sale.uuid, sale.writtenAt,
                          sale.line,      false,     sale.locationId};
        if (it == queued.cend()) {
            // A payment rolled back whose void record was lost: its number went to the next
            // payment, which the queue holds. No sale, nothing to bring back.
            if (uuidOfNumber.contains(sale.invoiceNo)) {
                ++s.journalSuperseded;
                continue;
            }
            m.missing = true;
            s.journal.append(m);
        } else if (QJsonDocument::fromJson(*it).object() != sale.payload) {
            s.journal.append(m);
        }
    }
}

// Finds gaps and repeats per prefix. For example, queued numbers 1, 2 and 4 with a counter of 5
// give the missing numbers 3 and 5. A number queued under two uuids is listed as repeated.
void compareNumbers(StoreCheck& s, Connection& c, const QList<QueuedInvoice>& invoices,
                    const Journal& journal, const QSet<QString>& claimed,
                    const std::optional<QDate>& day) {
    struct Seen {
        QMap<qint64, QSet<QString>> uuids; // number → the uuids queued under it
        QSet<qint64> journaled;
    };
    QMap<QString, Seen> byPrefix;
    for (const QueuedInvoice& i : invoices)
        if (const auto p = splitNumber(i.invoiceNo))
            byPrefix[p->first].uuids[p->second].insert(i.uuid);
    // Only sales claimed by this store fill its gaps, so another store's journal lines cannot hide
    // a missing number here.
    for (const JournalSale& sale : journal.sales)
        if (claimed.contains(sale.uuid))
            if (const auto p = splitNumber(sale.invoiceNo))
                byPrefix[p->first].journaled.insert(p->second);
    QMap<QString, qint64> counters;
    {
        Query q =
            c.prepare("SELECT prefix, MAX(max_no) FROM invoice_codes WHERE prefix LIKE 'BL.%' "
                      "GROUP BY prefix");
        while (q->step()) {
            counters.insert(q->text(0), q->int64(1));
            // Creates the prefix entry, so a counter with no invoice behind it is still checked.
            byPrefix[q->text(0)];
        }
    }
    for (auto it = byPrefix.cbegin(); it != byPrefix.cend(); ++it) {
        Numbering n;
        n.prefix = it.key();
        n.day = dayOfPrefix(n.prefix);
        // When a day is asked for, a prefix whose date does not parse never matches and is
        // skipped.
        if (day && n.day != *day)
            continue;
        n.counter = counters.value(n.prefix);
        const Seen& seen = it.value();
        for (auto u = seen.uuids.cbegin(); u != seen.uuids.cend(); ++u) {
            n.highest = std::max(n.highest, u.key());
            if (u.value().size() > 1)
                n.repeated.append(u.key());
        }
        for (qint64 no : seen.journaled)
            n.highest = std::max(n.highest, no);
        // Numbers the counter handed out past the last invoice are gaps too: a payment that
        // took its number and then vanished.
        const qint64 top = std::max(n.highest, n.counter);
        for (qint64 no = 1; no <= top; ++no)
            if (!seen.uuids.contains(no) && !seen.journaled.contains(no))
                n.missing.append(no);
        s.numbering.append(n);
    }
}

QString storeFileName(const CheckRequest& r) {
    return r.sessionStoreFile.isEmpty() ? dbfiles::databaseFileName(r.businessId, r.franchiseId)
                                        : r.sessionStoreFile;
}

// A "12_3" id becomes "kivora_12_3.sqlite", and slashes become underscores. A name ending in
// ".sqlite" is used as given. Without a store, every kivora_*.sqlite file is read in name order.
// When none fits, `error` says why and the list is empty.
QList<QString> storeFiles(const CheckRequest& r, QString& error) {
    const QDir dir(r.dataDir);
    if (!r.store.isEmpty()) {
        QString name = r.store;
        if (name == QLatin1String("default"))
            name = QLatin1String(dbfiles::kDefaultName);
        else if (!name.endsWith(QLatin1String(".sqlite")))
            name = QStringLiteral("kivora_%1.sqlite")
                       .arg(QString(name).replace(QLatin1Char('/'), QLatin1Char('_')));
        if (!QFile::exists(dir.filePath(name))) {
            error = QStringLiteral("No store file %1 in %2").arg(name, r.dataDir);
            return {};
        }
        return {dir.filePath(name)};
    }
    QList<QString> files;
    for (const QString& name :
         dir.entryList({QStringLiteral("kivora_*.sqlite")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    if (files.isEmpty())
        error = QStringLiteral("No store file in %1").arg(r.dataDir);
    return files;
}
} // namespace

TillFiles tillFilesOf(const AppDb& db, const InvoiceJournal* journal) {
    const QFileInfo store(db.path());
    const QString dataDir = store.absolutePath();
    // The logs are taken to be the "logs" folder beside the store file.
    return {dataDir, QDir(dataDir).filePath(QStringLiteral("logs")),
            journal ? journal->path() : QString(), store.fileName()};
}

CheckRequest tillCheckRequest(const Session& session, const QString& dataDir,
                              const QString& journalPath, qint64 nowMs) {
    CheckRequest r;
    r.dataDir = dataDir;
    r.journalPath = journalPath;
    r.businessId = session.businessId();
    r.franchiseId = session.franchiseId();
    r.locationId = session.locationId();
    r.posNo = session.posNo();
    r.nowMs = nowMs;
    return r;
}

QString storeIdOf(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    if (name == QLatin1String(dbfiles::kDefaultName))
        return QStringLiteral("default");
    QString id = name;
    // Removes the first and last seven characters as they stand, whatever the name.
    id.remove(0, 7); // "kivora_"
    id.chop(7);      // ".sqlite"
    return id;
}

CheckReport readTill(const CheckRequest& r) {
    CheckReport report;
    report.madeAt = r.nowMs;
    report.day = r.day;
    report.dataDir = r.dataDir;
    report.journalPath = r.journalPath;
    const QStorageInfo disk(r.dataDir);
    // The disk figures stay -1 when the folder's storage cannot be read.
    if (disk.isValid()) {
        report.diskFree = disk.bytesAvailable();
        report.diskTotal = disk.bytesTotal();
    }
    const Journal journal = readJournal(r.journalPath);
    report.journalLines = journal.lines;
    report.journalUnreadable = journal.unreadable;
    QSet<QString> claimed;
    for (const QString& file : storeFiles(r, report.readError)) {
        StoreCheck s;
        s.file = file;
        s.name = QFileInfo(file).fileName();
        // Read-only first. A till that died mid-write leaves a write-ahead log that SQLite
        // must recover before anyone reads, which a read-only connection cannot: then the file
        // is opened for writing, and only SQLite's own recovery writes to it.
        for (const bool readOnly : {true, false}) {
            // Each attempt starts from the bare StoreCheck, so a failed read-only pass leaves
            // nothing behind.
            StoreCheck attempt = s;
            try {
                auto c = Connection::open(file, readOnly);
                attempt.integrity = integrityOf(*c);
                QList<QueuedInvoice> invoices;
                QHash<QString, QByteArray> payloads;
                readQueue(*c, attempt, r.nowMs, invoices, payloads);
                // The signed-in store serves the session's location, sold there yet or not.
                if (r.locationId && !attempt.locations.contains(*r.locationId) &&
                    attempt.name == storeFileName(r))
                    attempt.locations.append(*r.locationId);
                QSet<QString> mine;
                compareJournal(attempt, journal, payloads, invoices, r.day, mine);
                compareNumbers(attempt, *c, invoices, journal, mine, r.day);
                readTables(*c, attempt);
                // Merged only after the whole file was read without error.
                claimed.unite(mine);
            } catch (const DbError& e) {
                attempt.readError = e.message();
                // Only SQLITE_READONLY (primary code 8, kept by the mask) leads to the writable
                // attempt. Any other error, or a failure of the writable pass, is recorded as the
                // store's readError.
                if (readOnly && (e.code() & 0xff) == 8 /* SQLITE_READONLY */)
                    continue;
                qCWarning(lcDb).noquote() << "readTill:" << s.name << e.message();
            }
            s = attempt;
            break;
        }
        report.stores.append(s);
    }
    // Sales of no store file: their store's file is gone or was started anew.
    if (r.store.isEmpty())
        for (const JournalSale& sale : journal.sales)
            if (!claimed.contains(sale.uuid) &&
                (!r.day || dayOfInvoice(sale.payload, sale.invoiceNo) == *r.day))
                report.journalNoStore.append(
                    {sale.invoiceNo, sale.uuid, sale.writtenAt, sale.line, true, sale.locationId});
    return report;
}

QCoro::Task<> compareWithServer(CheckReport& report, PosApi& api, CheckRequest r) {
    // Without --day, the day is the local date of nowMs.
    const QDate day = r.day.value_or(QDateTime::fromMSecsSinceEpoch(r.nowMs).date());
    StoreCheck* store = nullptr;
    for (StoreCheck& s : report.stores)
        if (s.name == storeFileName(r))
            store = &s;
    if (!store) {
        report.readError = QStringLiteral("The signed-in store's file %1 is not in this check")
                               .arg(storeFileName(r));
        co_return;
    }
    ServerComparison& cmp = store->server;
    cmp.asked = true;
    cmp.day = day;
    // The local invoices of the day: queued, or only in the journal.
    QMap<QString, QString> local; // number → queue status
    QSet<QString> prefixes;
    // For example, franchise 3, till 2 and 2025-03-14 give "BL.250314.3.2.". A missing id becomes
    // 0.
    if (r.franchiseId || r.posNo)
        prefixes.insert(QStringLiteral("BL.%1.%2.%3.")
                            .arg(day.toString(QStringLiteral("yyMMdd")))
                            .arg(r.franchiseId.value_or(0))
                            .arg(r.posNo.value_or(0)));
    try {
        const QString file = store->file;
        const qint64 location = r.locationId.value_or(0);
        // The lambda runs on the pool, so it captures by value and opens its own read-only
        // connection.
        const auto rows = co_await onPool([file, day, location] {
            QList<std::pair<QString, QString>> out;
            auto c = Connection::open(file, true);
            Query q =
                c->prepare("SELECT payload, status FROM sync_queue WHERE sync_type = 'invoice' "
                           "AND location_id = ?");
            q->bind(1, location);
            while (q->step()) {
                const QJsonObject o = QJsonDocument::fromJson(q->textBytes(0)).object();
                const QString no = o.value(QLatin1String("invoice_code")).toString();
                if (dayOfInvoice(o, no) == day)
                    out.append({no, q->text(1)});
            }
            return out;
        });
        for (const auto& [no, status] : rows)
            local.insert(no, status);
    } catch (const DbError& e) {
        cmp.error = e.message();
        co_return;
    }
    // Without --day, store->journal covers every day, hence the date check. An empty payload makes
    // the invoice's day come from its number.
    for (const JournalMismatch& m : store->journal)
        if (m.missing && !local.contains(m.invoiceNo) &&
            dayOfInvoice(QJsonObject(), m.invoiceNo) == day)
            local.insert(m.invoiceNo, QStringLiteral("not queued"));
    // The local numbers' prefixes join the till's own, so onlyServer ignores invoices of other
    // tills and days.
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        if (const auto p = splitNumber(it.key()))
            prefixes.insert(p->first);
    cmp.localCount = int(local.size());
    QSet<QString> onServer;
    try {
        const QString d = day.toString(Qt::ISODate);
        const QJsonArray found = co_await api.findInvoices(d, d, QString());
        cmp.serverCount = int(found.size());
        // A full page of kServerPage (500) results may mean the server has more, so the lists may
        // be incomplete.
        cmp.truncated = found.size() >= CheckReport::kServerPage;
        for (const QJsonValue& v : found)
            onServer.insert(v.toObject().value(QLatin1String("invoice_no")).toString());
    } catch (...) {
        cmp.error = currentReason();
        co_return;
    }
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        if (!onServer.contains(it.key())) {
            cmp.serverLacks.append(it.key());
            cmp.why.insert(it.key(), it.value());
        }
    for (const QString& no : onServer) {
        const auto p = splitNumber(no);
        if (p && prefixes.contains(p->first) && !local.contains(no))
            cmp.onlyServer.append(no);
    }
    std::sort(cmp.onlyServer.begin(), cmp.onlyServer.end());
}

QCoro::Task<CheckReport> runTillCheck(CheckRequest request, PosApi* api) {
    CheckReport report = co_await onPool([request] { return readTill(request); });
    // The server is asked only when the request wants it and an api is given.
    if (request.compareWithServer && api)
        co_await compareWithServer(report, *api, request);
    co_return report;
}

} // namespace kivora
