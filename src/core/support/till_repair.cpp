/*
 * Carries out the repairs a store check calls for and reports them in a RepairResult. If the
 * file's integrity list is anything other than a lone "ok", repairStore closes the database and
 * sets the file aside and salvages it on a pool thread, but only when mayReplaceFile is true. It
 * then rereads, on the pool, the journal lines of invoices the check found missing. In one
 * transaction it queues each invoice and its order log and raises its invoice counter. Last, it
 * makes failed queue items due again. A DbError at any step skips the steps after it and ends up
 * in error.
 */
#include "till_repair.h"

#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "db/schema.h"
#include "db/sqlite.h"
#include "db/store_opening.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/on_pool.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace kivora {

// Both counts are always listed, even at zero; the set-aside path and the error appear only when
// present. Every line, the last included, ends in a newline, so requeued 2 and backoffReset 0 give
// two lines.
QString RepairResult::toText() const {
    QStringList t;
    t << QStringLiteral("%1 invoice(s) queued again from the backup journal").arg(requeued);
    t << QStringLiteral("%1 refused item(s) made due again").arg(backoffReset);
    if (setAside)
        t << QStringLiteral("The damaged file was kept as %1 and its readable data salvaged")
                 .arg(*setAside);
    if (!error.isEmpty())
        t << QStringLiteral("Not finished: ") + error;
    return t.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {
// One journal line to queue again. logUuid and logPayload stay empty unless the line carries an
// order log with a non-empty uuid and an object payload.
struct Requeue {
    QString uuid, invoiceNo;
    qint64 locationId = 0;
    QByteArray payload;
    QString logUuid;
    QByteArray logPayload;
};

// The journal lines of the missing invoices, read again from the journal: the check names
// them by uuid.
QList<Requeue> linesFor(const InvoiceJournal& journal, const QSet<QString>& uuids) {
    QList<Requeue> out;
    QFile f(journal.path());
    // A journal that cannot be opened gives no lines, so nothing is requeued and no error is
    // reported.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        // A line that does not parse gives an empty object, whose empty payload makes the check
        // below skip it.
        const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
        const QString uuid = o.value(QLatin1String("uuid")).toString();
        const QJsonObject payload = o.value(QLatin1String("payload")).toObject();
        // A uuid found on several lines gives several entries. The later inserts are refused by ON
        // CONFLICT in insertItem and are not counted.
        if (!uuids.contains(uuid) || payload.isEmpty())
            continue;
        Requeue r{uuid,
                  o.value(QLatin1String("ma_hoa_don")).toString(),
                  payload.value(QLatin1String("location_id")).toInteger(),
                  QJsonDocument(payload).toJson(QJsonDocument::Compact),
                  {},
                  {}};
        const QJsonObject log = o.value(QLatin1String(InvoiceJournal::kOrderLogKey)).toObject();
        if (!log.value(QLatin1String("uuid")).toString().isEmpty() &&
            log.value(QLatin1String("payload")).isObject()) {
            r.logUuid = log.value(QLatin1String("uuid")).toString();
            r.logPayload = QJsonDocument(log.value(QLatin1String("payload")).toObject())
                               .toJson(QJsonDocument::Compact);
        }
        out.append(r);
    }
    return out;
}

// Returns whether a row was added. ON CONFLICT(uuid) DO NOTHING leaves changes() at 0 for a uuid
// already queued, so running the repair again adds nothing twice.
bool insertItem(Connection& c, qint64 location, const QByteArray& payload, const char* type,
                const QString& uuid, qint64 now) {
    Query q = c.prepare("INSERT INTO sync_queue (uuid, sync_type, payload, location_id, "
                        "created_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(uuid) DO NOTHING");
    q->bind(1, uuid).bind(2, QString::fromLatin1(type)).bindText(3, payload);
    q->bind(4, location).bind(5, now).exec();
    return c.changes() > 0;
}

void raiseCounter(Connection& c, const QString& invoiceNo, qint64 location) {
    // The greedy group splits at the last dot that is followed only by digits: "AB.01.000123"
    // gives prefix "AB.01." and 123. A number without such a tail leaves the counter untouched.
    static const QRegularExpression tail(QStringLiteral("^(.*\\.)(\\d+)$"));
    const auto m = tail.match(invoiceNo);
    if (!m.hasMatch())
        return;
    // MAX keeps the stored counter when it is already higher, so the counter only ever rises.
    Query q = c.prepare("INSERT INTO invoice_codes (prefix, location_id, max_no) VALUES (?, ?, ?) "
                        "ON CONFLICT(prefix, location_id) DO UPDATE SET max_no = "
                        "MAX(max_no, excluded.max_no)");
    q->bind(1, m.captured(1)).bind(2, location).bind(3, m.captured(2).toLongLong()).exec();
}
} // namespace

QCoro::Task<RepairResult> repairStore(AppDb& db, const InvoiceJournal& journal, StoreCheck found,
                                      const Clock& clock, bool mayReplaceFile) {
    RepairResult result;
    try {
        // The file counts as sound only when its integrity list is empty or exactly {"ok"}.
        if (found.integrity != QStringList{QStringLiteral("ok")} && !found.integrity.isEmpty()) {
            if (!mayReplaceFile) {
                result.error = QStringLiteral("the damaged file can only be set aside while the "
                                              "till is closed (kivora_client --repair)");
            } else {
                // The connection is closed first, so the file is no longer held by it when it is
                // set aside.
                co_await db.close();
                const QString file = db.path();
                const QString stamp = QDateTime::fromMSecsSinceEpoch(clock.nowMs())
                                          .toString(QStringLiteral("yyyyMMdd-HHmmss"));
                // A DbError is caught inside the pool task and becomes nullopt, so a failed
                // set-aside is reported but the requeue below still runs.
                result.setAside = co_await onPool([file, stamp]() -> std::optional<QString> {
                    try {
                        return dbfiles::setAsideAndSalvage(file, schema::prepare, stamp);
                    } catch (const DbError& e) {
                        qCWarning(lcDb).noquote() << "repairStore:" << e.message();
                        return std::nullopt;
                    }
                });
                if (!result.setAside)
                    result.error = QStringLiteral("the damaged file could not be set aside");
            }
        }
        QSet<QString> missing;
        for (const JournalMismatch& m : found.journal)
            if (m.missing)
                missing.insert(m.uuid);
        const InvoiceJournal* book = &journal;
        const QList<Requeue> lines =
            missing.isEmpty()
                ? QList<Requeue>()
                : co_await onPool([book, missing] { return linesFor(*book, missing); });
        const qint64 now = clock.nowMs();
        // Every line goes into one transaction, so either all of them are queued with their logs
        // and counters, or none are.
        result.requeued = co_await db.run([lines, now](Connection& c) {
            return c.transaction([&] {
                int n = 0;
                for (const Requeue& r : lines) {
                    // Only an invoice newly inserted is counted and has its log and counter
                    // written; one already queued is skipped whole.
                    if (!insertItem(c, r.locationId, r.payload, "invoice", r.uuid, now))
                        continue;
                    ++n;
                    if (!r.logUuid.isEmpty())
                        insertItem(c, r.locationId, r.logPayload, "order_log", r.logUuid, now);
                    raiseCounter(c, r.invoiceNo, r.locationId);
                }
                return n;
            });
        });
        // Only FAILED rows with next_try_at above 0 are touched and counted, so rows that are
        // already due add nothing.
        result.backoffReset = co_await db.run([](Connection& c) {
            c.exec("UPDATE sync_queue SET next_try_at = 0 WHERE status = 'FAILED' AND "
                   "next_try_at > 0");
            return c.changes();
        });
    } catch (const DbError& e) {
        result.error = e.message();
    }
    co_return result;
}

} // namespace kivora
