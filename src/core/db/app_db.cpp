/*
 * Keeps one business and franchise's local database: settings, the open shift's sales, open table
 * orders, the upload queue, invoice counters and catalogue rows. Each public method is a coroutine
 * that passes a lambda to m_worker, which runs it against the connection produced by the opener
 * set up in the constructor. Arguments are copied into the lambda first. Steps that must commit
 * together run inside c.transaction. A payment writes the invoice journal before its commit, and
 * restoreFromJournal later queues journal lines that never reached the queue; m_damaged, shared
 * with the opener, tells it whether the file opened empty.
 */
#include "app_db.h"

#include "invoice_journal.h"
#include "platform/clock.h"
#include "platform/on_pool.h"
#include "platform/paths.h"
#include "schema.h"
#include "store_opening.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <limits>

namespace kivora {

// The sequence is padded with zeros to at least five digits and never cut. For example, prefix
// "INV." with 42 gives "INV.00042", and with 123456 gives "INV.123456".
QString invoiceNumber(const QString& prefix, qint64 sequence) {
    return prefix + QStringLiteral("%1").arg(sequence, 5, 10, QLatin1Char('0'));
}

// m_path is worked out from the same folder and ids that the opener later passes to
// dbfiles::adopt.
AppDb::AppDb(const Paths& paths, const Clock& clock, OptId businessId, OptId franchiseId)
    : m_clock(clock), m_businessId(businessId), m_franchiseId(franchiseId),
      m_path(dbfiles::databaseFilePath(paths.dataDir(), businessId, franchiseId)) {
    // Folders are captured now: the opener runs later, on the worker thread.
    const QString dataDir = paths.dataDir();
    const QString docsDir = paths.documentsDir();
    // The opener keeps the Clock by address rather than copying it, so the Clock must outlive the
    // worker.
    const Clock* clockp = &clock;
    auto damaged = m_damaged;
    m_worker = std::make_unique<DbWorker>([=] {
        const QString file = dbfiles::adopt(dataDir, docsDir, businessId, franchiseId);
        const QString stamp = QDateTime::fromMSecsSinceEpoch(clockp->nowMs())
                                  .toString(QStringLiteral("yyyyMMdd-HHmmss"));
        dbfiles::OpenedStore opened = dbfiles::openStore(file, schema::prepare, stamp);
        // Written under the mutex because restoreFromJournal and damagedCopy read these fields
        // from outside the worker thread. The copy's path may stay empty even when fresh is set.
        if (opened.fresh) {
            const QMutexLocker lock(&damaged->mutex);
            damaged->fresh = true;
            damaged->path = opened.damagedCopy;
        }
        return std::move(opened.connection);
    });
}

AppDb::~AppDb() = default;

// Empty until the opener has recorded a fresh store with a damaged copy.
std::optional<QString> AppDb::damagedCopy() const {
    const QMutexLocker lock(&m_damaged->mutex);
    return m_damaged->path;
}

QCoro::Task<> AppDb::close() {
    co_await m_worker->close();
}

// ---- settings ----

std::optional<QString> readSetting(Connection& c, const QString& key) {
    // No row gives an empty result, which callers read as "setting not set".
    Query q = c.prepare("SELECT value FROM app_settings WHERE key = ?");
    q->bind(1, key);
    if (!q->step())
        return std::nullopt;
    return q->text(0);
}

void writeSetting(Connection& c, const QString& key, const QString& value) {
    // An upsert: writing the same key again replaces its value rather than failing on the key.
    Query q = c.prepare("INSERT INTO app_settings (key, value) VALUES (?, ?) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    q->bind(1, key).bind(2, value).exec();
}

QCoro::Task<std::optional<QString>> AppDb::getSetting(QString key) {
    co_return co_await m_worker->run([key](Connection& c) { return readSetting(c, key); });
}

QCoro::Task<> AppDb::setSetting(QString key, QString value) {
    co_await m_worker->run([key, value](Connection& c) { writeSetting(c, key, value); });
}

QCoro::Task<> AppDb::setStoreStamp(qint64 businessId, qint64 franchiseId) {
    co_await setSetting(QLatin1String(dbfiles::kStampKey),
                        dbfiles::storeStamp(businessId, franchiseId));
}

// ---- the open shift ----

QCoro::Task<QList<ShiftSaleRow>> AppDb::shiftSales() {
    // Rows come back in id order. Payload text that does not parse as a JSON object yields an
    // empty object rather than an error.
    co_return co_await m_worker->run([](Connection& c) {
        QList<ShiftSaleRow> rows;
        Query q = c.prepare("SELECT id, invoice_no, payload FROM shift_sales ORDER BY id");
        while (q->step())
            rows.append(
                {q->int64(0), q->text(1), QJsonDocument::fromJson(q->text(2).toUtf8()).object()});
        return rows;
    });
}

// The numbers travel as one JSON array parameter, e.g. ["INV.00001","INV.00002"], which json_each
// expands inside the query. The shift's sales and its opening note are removed in one transaction.
// An empty list deletes no sales but still removes the opening note.
QCoro::Task<> AppDb::closeShift(QStringList invoiceNos) {
    co_await m_worker->run([invoiceNos](Connection& c) {
        // One statement for the whole shift: a delete per invoice would scan the table once
        // for each (the table has no index on the number), thousands of times at a busy Z report.
        QJsonArray numbers;
        for (const QString& no : invoiceNos)
            numbers.append(no);
        c.transaction([&] {
            Query sale = c.prepare(
                "DELETE FROM shift_sales WHERE invoice_no IN (SELECT value FROM json_each(?))");
            sale->bindText(1, QJsonDocument(numbers).toJson(QJsonDocument::Compact)).exec();
            Query opening = c.prepare("DELETE FROM app_settings WHERE key = ?");
            opening->bind(1, QString::fromLatin1(kShiftOpeningKey)).exec();
        });
    });
}

// ---- open orders ----

void writeOpenOrder(Connection& c, qint64 tableNo, const QString& payload, qint64 nowMs) {
    Query q = c.prepare("INSERT INTO open_orders (table_no, payload, updated_at) "
                        "VALUES (?, ?, ?) ON CONFLICT(table_no) DO UPDATE SET "
                        "payload = excluded.payload, updated_at = excluded.updated_at");
    q->bind(1, tableNo).bind(2, payload).bind(3, nowMs).exec();
}

QCoro::Task<> AppDb::saveOpenOrder(qint64 tableNo, QString payload) {
    // The time is read before the job is queued, so updated_at records when the call was made, not
    // when the worker wrote it.
    const qint64 now = m_clock.nowMs();
    co_await m_worker->run([=](Connection& c) { writeOpenOrder(c, tableNo, payload, now); });
}

QString AppDb::partialPaymentKey(const QString& uuid) {
    return QStringLiteral("payment.partial.") + uuid;
}

// The note is stored as compact JSON, e.g. {"left":"...","table":7}. numberAndQueueInvoice deletes
// it when that payment commits with the table's remainder, and restoreFromJournal reads it to
// rebuild the table after a crash.
QCoro::Task<> AppDb::notePartialPayment(QString uuid, qint64 tableNo, QString tableLeft) {
    const QString value =
        QString::fromUtf8(QJsonDocument(QJsonObject{{"table", tableNo}, {"left", tableLeft}})
                              .toJson(QJsonDocument::Compact));
    co_await m_worker->run([=](Connection& c) { writeSetting(c, partialPaymentKey(uuid), value); });
}

QCoro::Task<> AppDb::deleteOpenOrder(qint64 tableNo) {
    co_await m_worker->run([=](Connection& c) {
        Query q = c.prepare("DELETE FROM open_orders WHERE table_no = ?");
        q->bind(1, tableNo).exec();
    });
}

// A present payload upserts its table and an empty one deletes it. All tables share one timestamp
// and one transaction, so either all change or none. QMap walks them in ascending table number.
QCoro::Task<> AppDb::saveOpenOrders(QMap<qint64, std::optional<QString>> tables) {
    const qint64 now = m_clock.nowMs();
    co_await m_worker->run([tables = std::move(tables), now](Connection& c) {
        c.transaction([&] {
            for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
                if (it.value()) {
                    Query q =
                        c.prepare("INSERT INTO open_orders (table_no, payload, updated_at) "
                                  "VALUES (?, ?, ?) ON CONFLICT(table_no) DO UPDATE SET "
                                  "payload = excluded.payload, updated_at = excluded.updated_at");
                    q->bind(1, it.key()).bind(2, *it.value()).bind(3, now).exec();
                } else {
                    Query q = c.prepare("DELETE FROM open_orders WHERE table_no = ?");
                    q->bind(1, it.key()).exec();
                }
            }
        });
    });
}

// There is no ORDER BY, so callers must not rely on the row order.
QCoro::Task<QList<OpenOrder>> AppDb::openOrders() {
    co_return co_await m_worker->run([](Connection& c) {
        QList<OpenOrder> rows;
        Query q = c.prepare("SELECT table_no, payload, updated_at FROM open_orders");
        while (q->step())
            rows.append({q->int64(0), q->text(1), q->int64(2)});
        return rows;
    });
}

// A compare-and-move: the row is set aside only if its stored payload still equals the one given.
// Otherwise nothing changes and the result is empty. For table 7 saved at 5000, the key is
// "open_orders.unreadable.7.5000", then ".2", ".3" and so on while earlier keys are taken. The key
// is returned so the caller can find the copy.
QCoro::Task<std::optional<QString>> AppDb::setAsideOpenOrder(qint64 tableNo, QString payload) {
    co_return co_await m_worker->run([=](Connection& c) {
        return c.transaction([&]() -> std::optional<QString> {
            qint64 savedAt = 0;
            {
                Query row =
                    c.prepare("SELECT payload, updated_at FROM open_orders WHERE table_no = ?");
                row->bind(1, tableNo);
                if (!row->step() || row->text(0) != payload)
                    return std::nullopt;
                savedAt = row->int64(1);
            }
            const QString base =
                QStringLiteral("open_orders.unreadable.%1.%2").arg(tableNo).arg(savedAt);
            QString key = base;
            for (int n = 2;; ++n) {
                Query taken = c.prepare("SELECT 1 FROM app_settings WHERE key = ?");
                taken->bind(1, key);
                if (!taken->step())
                    break;
                key = base + QStringLiteral(".%1").arg(n);
            }
            writeSetting(c, key, payload);
            Query del = c.prepare("DELETE FROM open_orders WHERE table_no = ?");
            del->bind(1, tableNo).exec();
            return key;
        });
    });
}

// ---- upload queue ----

namespace {
// Returns true only when a row was inserted. A uuid already queued hits DO NOTHING, changes()
// reports 0 and the result is false, leaving the existing item untouched.
bool insertQueueItem(Connection& c, qint64 locationId, const QByteArray& payload,
                     const QString& syncType, const QString& uuid, qint64 now) {
    Query q = c.prepare("INSERT INTO sync_queue (uuid, sync_type, payload, location_id, "
                        "created_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(uuid) DO NOTHING");
    q->bind(1, uuid).bind(2, syncType).bindText(3, payload).bind(4, locationId).bind(5, now);
    q->exec();
    return c.changes() > 0;
}
} // namespace

QCoro::Task<bool> AppDb::enqueue(qint64 locationId, QString payload, QString syncType,
                                 QString uuid) {
    const qint64 now = m_clock.nowMs();
    co_return co_await m_worker->run([=](Connection& c) {
        return insertQueueItem(c, locationId, payload.toUtf8(), syncType, uuid, now);
    });
}

// Only rows that are due (next_try_at not after now) and not yet DONE are returned, oldest id
// first. limit and offset page through them.
QCoro::Task<QList<SyncQueueData>> AppDb::pendingBatch(int limit, int offset) {
    const qint64 now = m_clock.nowMs();
    co_return co_await m_worker->run([=](Connection& c) {
        QList<SyncQueueData> rows;
        Query q = c.prepare("SELECT id, uuid, sync_type, payload, status, attempts, last_error, "
                            "location_id, created_at, synced_at, next_try_at FROM sync_queue "
                            "WHERE status IN ('PENDING','FAILED') AND next_try_at <= ? "
                            "ORDER BY id ASC LIMIT ? OFFSET ?");
        q->bind(1, now).bind(2, limit).bind(3, offset);
        while (q->step())
            rows.append(SyncQueueData::fromRow(*q));
        return rows;
    });
}

// For example, 1 gives 5 s, 2 gives 10 s and 4 gives 40 s, doubling each time. 7 would give 320 s,
// which is capped at 300 s. Values below 1 count as 1 and above 7 as 7, which also keeps the shift
// from overflowing.
qint64 AppDb::backoffMs(qint64 attempts) {
    const qint64 n = std::clamp<qint64>(attempts, 1, 7);
    return std::clamp<qint64>(5000LL << (n - 1), 5000, 300000);
}

// Success marks the item DONE and clears its error. Failure raises attempts by one, stores the
// error and sets the next try from backoffMs. For example, a third failure waits 20 s. An unknown
// uuid reads attempts as 0, and its UPDATE then matches no row.
QCoro::Task<> AppDb::recordResult(QString uuid, bool ok, std::optional<QString> error) {
    const qint64 now = m_clock.nowMs();
    co_await m_worker->run([=](Connection& c) {
        if (ok) {
            Query q = c.prepare("UPDATE sync_queue SET status = 'DONE', synced_at = ?, "
                                "last_error = NULL WHERE uuid = ?");
            q->bind(1, now).bind(2, uuid).exec();
            return;
        }
        qint64 attempts = 0;
        {
            Query q = c.prepare("SELECT attempts FROM sync_queue WHERE uuid = ?");
            q->bind(1, uuid);
            if (q->step())
                attempts = q->int64(0);
        }
        const qint64 n = attempts + 1;
        Query q = c.prepare("UPDATE sync_queue SET status = 'FAILED', attempts = ?, "
                            "last_error = ?, next_try_at = ? WHERE uuid = ?");
        q->bind(1, n).bind(2, error).bind(3, now + backoffMs(n)).bind(4, uuid).exec();
    });
}

namespace {
// Gives 0 when the query returns no row.
qint64 countOf(Connection& c, const char* sql) {
    Query q = c.prepare(sql);
    return q->step() ? q->int64(0) : 0;
}
} // namespace

// This counts every status other than DONE, while pendingCount counts only PENDING and FAILED.
// Neither looks at next_try_at, so items still waiting out a backoff are included.
QCoro::Task<qint64> AppDb::unsentCount() {
    co_return co_await m_worker->run([](Connection& c) {
        return countOf(c, "SELECT count(*) n FROM sync_queue WHERE status <> 'DONE'");
    });
}

QCoro::Task<qint64> AppDb::pendingCount() {
    co_return co_await m_worker->run([](Connection& c) {
        return countOf(c, "SELECT COUNT(*) AS n FROM sync_queue "
                          "WHERE status IN ('PENDING','FAILED')");
    });
}

QCoro::Task<QMap<QString, qint64>> AppDb::queueStats() {
    co_return co_await m_worker->run([](Connection& c) {
        QMap<QString, qint64> counts;
        Query q = c.prepare("SELECT status, COUNT(*) AS n FROM sync_queue GROUP BY status");
        while (q->step())
            counts.insert(q->text(0), q->int64(1));
        return counts;
    });
}

// MAX over no matching rows still returns one row holding NULL, hence the null check. The result
// is converted to local time.
QCoro::Task<std::optional<QDateTime>> AppDb::lastPushTime() {
    co_return co_await m_worker->run([](Connection& c) -> std::optional<QDateTime> {
        Query q = c.prepare("SELECT MAX(synced_at) AS t FROM sync_queue WHERE status = ?");
        q->bind(1, QString::fromLatin1(kDone));
        if (!q->step() || q->isNull(0))
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(q->int64(0)).toLocalTime();
    });
}

// ---- invoice counters ----

namespace {
// A prefix and location with no row count as 0, so their first invoice number is 1.
qint64 currentMaxNo(Connection& c, const QString& prefix, qint64 locationId) {
    Query q = c.prepare("SELECT max_no FROM invoice_codes WHERE prefix = ? AND location_id = ?");
    q->bind(1, prefix).bind(2, locationId);
    return q->step() ? q->int64(0) : 0;
}

void writeMaxNo(Connection& c, const QString& prefix, qint64 locationId, qint64 maxNo) {
    Query q = c.prepare("INSERT INTO invoice_codes (prefix, location_id, max_no) VALUES (?, ?, ?) "
                        "ON CONFLICT(prefix, location_id) DO UPDATE SET max_no = excluded.max_no");
    q->bind(1, prefix).bind(2, locationId).bind(3, maxNo).exec();
}

// The read and the write are separate statements; every caller runs this inside a transaction so
// they commit together.
qint64 takeNext(Connection& c, const QString& prefix, qint64 locationId) {
    const qint64 next = currentMaxNo(c, prefix, locationId) + 1;
    writeMaxNo(c, prefix, locationId, next);
    return next;
}
} // namespace

QCoro::Task<qint64> AppDb::nextInvoiceNo(QString prefix, qint64 locationId) {
    co_return co_await m_worker->run([=](Connection& c) {
        return c.transaction([&] { return takeNext(c, prefix, locationId); });
    });
}

// The counter only rises. For example, with a current value of 10, lastNo 8 leaves it at 10 and
// lastNo 15 sets it to 15, so the next number is 16. Zero or less returns before any job is
// queued.
QCoro::Task<> AppDb::raiseInvoiceCounter(QString prefix, qint64 locationId, qint64 lastNo) {
    if (lastNo <= 0)
        co_return;
    co_await m_worker->run([=](Connection& c) {
        c.transaction([&] {
            if (currentMaxNo(c, prefix, locationId) < lastNo)
                writeMaxNo(c, prefix, locationId, lastNo);
        });
    });
}

namespace {
// The sale as the shift's Z report counts it.
void insertShiftSale(Connection& c, const QString& invoiceNo, const QByteArray& sale, qint64 atMs) {
    // A plain insert with no conflict clause; restoreFromJournal checks for an existing row before
    // calling it.
    Query q =
        c.prepare("INSERT INTO shift_sales (invoice_no, payload, created_at) VALUES (?, ?, ?)");
    q->bind(1, invoiceNo).bind(2, QString::fromUtf8(sale)).bind(3, atMs).exec();
}

} // namespace

// Numbers a payment and records everything it changes in one transaction. Under a single
// timestamp, it takes the next number, builds the payload, writes the journal line, queues the
// invoice and its order log, adds the shift sale and updates the paid table. A failure anywhere
// rolls all of it back, and the journal line is then voided.
QCoro::Task<NumberedInvoice>
AppDb::numberAndQueueInvoice(QString prefix, qint64 locationId, QString uuid,
                             PayloadBuilder buildPayload, const InvoiceJournal* journal,
                             std::optional<qint64> paidTable,
                             std::optional<InvoiceJournal::Companion> orderLog,
                             PayloadBuilder buildShiftSale, std::optional<QString> tableLeft) {
    const QDateTime now = m_clock.now();
    // The hook is copied when the call starts, so a later change to paymentStepHook does not
    // affect a payment already queued.
    const auto step = paymentStepHook;
    co_return co_await m_worker->run([=](Connection& c) {
        QString journaledNo;
        try {
            return c.transaction([&] {
                NumberedInvoice out;
                // Taken inside the transaction, so a rollback also returns the number.
                out.sequence = takeNext(c, prefix, locationId);
                out.invoiceNo = invoiceNumber(prefix, out.sequence);
                if (step)
                    step("numbered");
                const QByteArray payload = buildPayload(out.invoiceNo);
                const QByteArray shiftSale =
                    buildShiftSale ? buildShiftSale(out.invoiceNo) : QByteArray();
                // On disk before the commit: if the till dies before the commit, the sale is
                // recovered from the journal, with its log and its place in the shift.
                out.journalWritten = journal && journal->write(out.invoiceNo, payload, uuid, now,
                                                               true, orderLog, shiftSale);
                // Kept outside the transaction lambda so the catch block can tell whether a
                // journal line needs voiding.
                if (out.journalWritten)
                    journaledNo = out.invoiceNo;
                if (step)
                    step("journal");
                insertQueueItem(c, locationId, payload, QStringLiteral("invoice"), uuid,
                                now.toMSecsSinceEpoch());
                if (orderLog)
                    insertQueueItem(c, locationId, orderLog->payload, QStringLiteral("order_log"),
                                    orderLog->uuid, now.toMSecsSinceEpoch());
                if (!shiftSale.isEmpty())
                    insertShiftSale(c, out.invoiceNo, shiftSale, now.toMSecsSinceEpoch());
                // With a remainder, the table keeps what is left and the partial-payment note is
                // removed. With a paid table alone, the whole open order is deleted. With no
                // table, open orders are untouched.
                if (paidTable && tableLeft) {
                    writeOpenOrder(c, *paidTable, *tableLeft, now.toMSecsSinceEpoch());
                    Query note = c.prepare("DELETE FROM app_settings WHERE key = ?");
                    note->bind(1, partialPaymentKey(uuid)).exec();
                } else if (paidTable) {
                    Query del = c.prepare("DELETE FROM open_orders WHERE table_no = ?");
                    del->bind(1, *paidTable).exec();
                }
                if (step)
                    step("queued");
                return out;
            });
        } catch (...) {
            // Rolled back, number included: the payment did not happen and its number goes to
            // the next one. Its journal line must not become a sale at the next start.
            if (!journaledNo.isEmpty()) {
                // journal is non-null here, because journaledNo is set only after journal->write
                // succeeded.
                if (step)
                    step("rolledBack");
                journal->writeVoid(journaledNo, uuid, now);
            }
            throw;
        }
    });
}

// ---- partial rows ----

namespace {
// Table and column names are pasted into SQL text by insertRow and updateRows. They must therefore
// be names schema::columnsOf lists. An unknown table gives an empty list and fails as "no such
// table".
void checkColumns(const QString& table, const QStringList& columns) {
    const QStringList known = schema::columnsOf(table);
    if (known.isEmpty())
        throw DbError(1, QStringLiteral("no such table: ") + table);
    for (const QString& col : columns)
        if (!known.contains(col))
            throw DbError(1, QStringLiteral("no such column: %1.%2").arg(table, col));
}
} // namespace

// For example, row {id, name} with conflict column id gives "INSERT INTO t (id, name) VALUES (?,
// ?) ON CONFLICT(id) DO UPDATE SET name = excluded.name". If every column is a conflict column,
// the clause is DO NOTHING. Without conflict columns it is a plain insert. The checks throw before
// any job is queued, so the task fails with DbError.
QCoro::Task<> AppDb::insertRow(QString table, RowPatch row, QStringList conflictColumns) {
    checkColumns(table, row.columns() + conflictColumns);
    if (row.isEmpty())
        throw DbError(1, QStringLiteral("nothing to insert"));
    QStringList marks, updates;
    for (const QString& col : row.columns()) {
        marks << QStringLiteral("?");
        if (!conflictColumns.contains(col))
            updates << col + QStringLiteral(" = excluded.") + col;
    }
    QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, row.columns().join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (!conflictColumns.isEmpty())
        sql +=
            QStringLiteral(" ON CONFLICT(%1) DO ").arg(conflictColumns.join(QStringLiteral(", "))) +
            (updates.isEmpty()
                 ? QStringLiteral("NOTHING")
                 : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", ")));
    const QByteArray text = sql.toUtf8();
    co_await m_worker->run([text, row](Connection& c) {
        Query q = c.prepare(text.constData());
        int i = 1;
        // Values are bound in the order of row.entries(), which must match the order of
        // row.columns() used for the column list.
        for (const auto& e : row.entries())
            q->bind(i++, e.second);
        q->exec();
    });
}

// For example, set {status} with where {uuid: "a", synced_at: null} gives "UPDATE t SET status = ?
// WHERE uuid = ? AND synced_at IS NULL". Only status and "a" are bound. An empty set returns 0
// without running SQL. An empty where updates every row. The result is the count of changed rows.
QCoro::Task<int> AppDb::updateRows(QString table, RowPatch set, RowPatch where) {
    checkColumns(table, set.columns() + where.columns());
    if (set.isEmpty())
        co_return 0;
    QStringList assigns, conds;
    for (const QString& col : set.columns())
        assigns << col + QStringLiteral(" = ?");
    // A null condition value becomes IS NULL, because "= NULL" never matches. It is skipped when
    // binding, so the positions stay aligned.
    for (const auto& e : where.entries())
        conds << (e.second.isNull() ? e.first + QStringLiteral(" IS NULL")
                                    : e.first + QStringLiteral(" = ?"));
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(table, assigns.join(QStringLiteral(", ")));
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    const QByteArray text = sql.toUtf8();
    co_return co_await m_worker->run([text, set, where](Connection& c) {
        Query q = c.prepare(text.constData());
        int i = 1;
        for (const auto& e : set.entries())
            q->bind(i++, e.second);
        for (const auto& e : where.entries())
            if (!e.second.isNull())
                q->bind(i++, e.second);
        q->exec();
        return c.changes();
    });
}

namespace {
// The order log a journal line carries, when it carries a usable one. Lines written before
// logs went into the journal have none: their invoice comes back alone, because the line
// lacks what the log states (the amount tendered, the change, who took the payment) and an
// audit record with made-up values would be worse than none.
// The sale as the shift counts it, from a journal line (empty on lines written without it).
QByteArray shiftSaleOf(const QJsonObject& line) {
    // A missing or non-object member gives an empty object, hence empty bytes, which every caller
    // treats as "no shift sale".
    const QJsonObject sale = line.value(QLatin1String(InvoiceJournal::kShiftSaleKey)).toObject();
    return sale.isEmpty() ? QByteArray() : QJsonDocument(sale).toJson(QJsonDocument::Compact);
}

// Returns nothing when the log lacks a uuid or a non-empty payload.
std::optional<InvoiceJournal::Companion> orderLogOf(const QByteArray& text,
                                                    const QJsonObject& line) {
    const QJsonObject log = line.value(QLatin1String(InvoiceJournal::kOrderLogKey)).toObject();
    const QString uuid = log.value(QLatin1String("uuid")).toString();
    const QJsonObject payload = log.value(QLatin1String("payload")).toObject();
    if (uuid.isEmpty() || payload.isEmpty())
        return std::nullopt;
    // The record as it was queued, keys in their order: the line ends with it (then "}}").
    // Re-encoding the parsed object would sort its keys; it is the fallback only.
    const qsizetype at = text.lastIndexOf(",\"payload\":");
    // ,"payload": is 11 bytes, so the slice starts just after it and stops 2 bytes before the end.
    // For example, a line ending ,"payload":{"a":1}}} yields {"a":1}. The slice is used only if it
    // parses to the same object.
    if (at > 0 && text.endsWith("}}")) {
        const QByteArray raw = text.mid(at + 11, text.size() - at - 13);
        if (QJsonDocument::fromJson(raw).object() == payload)
            return InvoiceJournal::Companion{uuid, raw};
    }
    return InvoiceJournal::Companion{uuid, QJsonDocument(payload).toJson(QJsonDocument::Compact)};
}
} // namespace

QCoro::Task<int> AppDb::restoreFromJournal(const InvoiceJournal& journal, qint64 locationId) {
    struct Lost {
        QString uuid, invoiceNo;
        QByteArray payload;
        qint64 table = 0;
        QString orderCode;
        std::optional<InvoiceJournal::Companion> orderLog;
        QByteArray shiftSale;
    };
    // A crash can only have cut off the newest records, so the journal's tail is enough; a
    // store file that held nothing when opened (new, emptied by a crash, or started anew after
    // damage) may lack any of them, so then the whole journal. Invoices already uploaded that
    // come back this way are answered "duplicate" by the server.
    co_await m_worker->run([](Connection&) {});
    // The empty job awaited just above runs on the worker after any pending open, so the opener
    // has set fresh before it is read here.
    bool fresh = false;
    {
        const QMutexLocker lock(&m_damaged->mutex);
        fresh = m_damaged->fresh;
    }
    // When fresh, the largest qint64 asks lastLines for the whole journal; otherwise the tail is
    // limited to 262144.
    const qint64 span = fresh ? std::numeric_limits<qint64>::max() : 256 * 1024;
    // Read and decoded on the pool: a whole journal is months of sales. The journal is the
    // till's own, kept for the life of the process.
    const InvoiceJournal* book = &journal;
    // The scan runs off the worker, so the journal is read without holding up database jobs. book
    // points at the caller's journal, which must stay alive until the scan ends.
    QList<Lost> candidates = co_await onPool([book, span, locationId] {
        QList<Lost> found;
        QSet<QString> voided;
        for (const QByteArray& line : book->lastLines(span)) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            const QJsonObject payload = o.value(QLatin1String("payload")).toObject();
            const QString uuid = o.value(QLatin1String("uuid")).toString();
            // Void lines are gathered over the whole scan and applied afterwards, so a void
            // cancels its sale even when it is written after the sale's line.
            if (o.value(QLatin1String(InvoiceJournal::kVoidKey)).toBool()) {
                voided.insert(uuid);
                continue;
            }
            // A missing location_id reads as -1, so such lines are skipped unless locationId is
            // itself -1.
            if (uuid.isEmpty() || payload.isEmpty() ||
                payload.value(QLatin1String("location_id")).toInteger(-1) != locationId)
                continue; // the journal is shared by every store on the till
            // The table number is the last word of table_name, e.g. "Table 12" gives 12. A name
            // whose last word is not a number gives 0, which the open-order cleanup below skips.
            const QString tableName = payload.value(QLatin1String("table_name")).toString();
            found.append({uuid, o.value(QLatin1String("ma_hoa_don")).toString(),
                          QJsonDocument(payload).toJson(QJsonDocument::Compact),
                          tableName.section(QLatin1Char(' '), -1).toLongLong(),
                          payload.value(QLatin1String("order_code")).toString(),
                          orderLogOf(line, o), shiftSaleOf(o)});
        }
        found.removeIf([&](const Lost& l) { return voided.contains(l.uuid); });
        return found;
    });
    // Nothing found means no write job at all, and 0 restored.
    if (candidates.isEmpty())
        co_return 0;
    const qint64 now = m_clock.nowMs();
    co_return co_await m_worker->run([=](Connection& c) {
        return c.transaction([&] {
            int restored = 0;
            // Splits a number at its last dot before the trailing digits. "INV.00042" gives prefix
            // "INV." and 42, and "A.B.007" gives "A.B." and 7. A number without such a dot leaves
            // the counters untouched.
            static const QRegularExpression tail(QStringLiteral("^(.*\\.)(\\d+)$"));
            for (const Lost& l : candidates) {
                {
                    // The same uuid already queued means the payment committed, so nothing is
                    // touched for it.
                    Query known = c.prepare("SELECT 1 FROM sync_queue WHERE uuid = ?");
                    known->bind(1, l.uuid);
                    if (known->step())
                        continue; // already queued: nothing was lost
                }
                if (!l.invoiceNo.isEmpty()) {
                    // Its number is queued under another payment: this line is a payment rolled
                    // back whose void record never reached the disk, and the number was taken
                    // again by the payment that followed.
                    Query taken =
                        c.prepare("SELECT 1 FROM sync_queue WHERE sync_type = 'invoice' AND "
                                  "instr(payload, ?) > 0 LIMIT 1");
                    // The number is JSON-encoded in a one-element array and the brackets are cut
                    // off, so the search text is "invoice_code":"INV.00042" quoted and escaped as
                    // in compact JSON. instr then finds it in the raw stored payload.
                    taken->bindText(1, "\"invoice_code\":" + QJsonDocument(QJsonArray{l.invoiceNo})
                                                                 .toJson(QJsonDocument::Compact)
                                                                 .mid(1)
                                                                 .chopped(1));
                    if (taken->step())
                        continue;
                }
                // A false result means nothing was inserted, so none of the follow-up steps below
                // run for this line.
                if (!insertQueueItem(c, locationId, l.payload, QStringLiteral("invoice"), l.uuid,
                                     now))
                    continue;
                ++restored;
                // Its uuid keeps it to one item, should it have been queued by any other way.
                if (l.orderLog)
                    insertQueueItem(c, locationId, l.orderLog->payload, QStringLiteral("order_log"),
                                    l.orderLog->uuid, now);
                // Counted in the shift as the payment would have counted it.
                if (!l.shiftSale.isEmpty() && !l.invoiceNo.isEmpty()) {
                    // Checked first because insertShiftSale has no conflict clause and would
                    // otherwise add the sale twice.
                    Query counted = c.prepare("SELECT 1 FROM shift_sales WHERE invoice_no = ?");
                    counted->bind(1, l.invoiceNo);
                    if (!counted->step())
                        insertShiftSale(c, l.invoiceNo, l.shiftSale, now);
                }
                // A bill of a split table leaves the rest of the table as it noted it.
                std::optional<QJsonObject> partial;
                // A matching partial note rebuilds the remainder. Otherwise the table is cleared
                // only when its current order carries the same code as the invoice's order, so a
                // newer order opened on that table is kept.
                if (const auto note = readSetting(c, partialPaymentKey(l.uuid)))
                    partial = QJsonDocument::fromJson(note->toUtf8()).object();
                if (partial && partial->value(QLatin1String("table")).toInteger() == l.table) {
                    writeOpenOrder(c, l.table, partial->value(QLatin1String("left")).toString(),
                                   now);
                    Query del = c.prepare("DELETE FROM app_settings WHERE key = ?");
                    del->bind(1, partialPaymentKey(l.uuid)).exec();
                } else if (l.table > 0 && !l.orderCode.isEmpty()) {
                    bool same = false;
                    {
                        Query row = c.prepare("SELECT payload FROM open_orders WHERE table_no = ?");
                        row->bind(1, l.table);
                        same = row->step() && QJsonDocument::fromJson(row->textBytes(0))
                                                      .object()
                                                      .value(QLatin1String("code"))
                                                      .toString() == l.orderCode;
                    }
                    if (same) {
                        Query del = c.prepare("DELETE FROM open_orders WHERE table_no = ?");
                        del->bind(1, l.table).exec();
                    }
                }
                // The counter is raised to the restored number so the next payment does not reuse
                // it.
                const auto m = tail.match(l.invoiceNo);
                if (m.hasMatch()) {
                    const QString prefix = m.captured(1);
                    const qint64 no = m.captured(2).toLongLong();
                    if (currentMaxNo(c, prefix, locationId) < no)
                        writeMaxNo(c, prefix, locationId, no);
                }
            }
            return restored;
        });
    });
}

// ---- catalogue ----

namespace {
// The row count and chunk size go to inChunks, which calls back with each row index; a statement
// is prepared and run per row.
template <typename Row, typename Bind>
void upsertChunked(Connection& c, const QList<Row>& rows, int chunk, const char* sql, Bind bind) {
    c.inChunks(rows.size(), chunk, [&](qsizetype i) {
        Query q = c.prepare(sql);
        bind(*q, rows[i]);
        q->exec();
    });
}
} // namespace

// Every non-key column, deleted_at included, takes the incoming value on conflict; the same holds
// for the variation and customer upserts below.
QCoro::Task<> AppDb::upsertProducts(QList<Product> rows, int chunk) {
    co_await m_worker->run([rows = std::move(rows), chunk](Connection& c) {
        upsertChunked(c, rows, chunk,
                      "INSERT INTO products (product_id, name, category_name, price, image, "
                      "updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT(product_id) DO UPDATE SET name = excluded.name, "
                      "category_name = excluded.category_name, price = excluded.price, "
                      "image = excluded.image, updated_at = excluded.updated_at, "
                      "deleted_at = excluded.deleted_at",
                      [](Statement& s, const Product& p) {
                          s.bind(1, p.productId).bind(2, p.name).bind(3, p.categoryName);
                          s.bind(4, p.price).bind(5, p.image).bind(6, p.updatedAt);
                          s.bind(7, p.deletedAt);
                      });
    });
}

QCoro::Task<> AppDb::upsertVariations(QList<Variation> rows, int chunk) {
    co_await m_worker->run([rows = std::move(rows), chunk](Connection& c) {
        upsertChunked(c, rows, chunk,
                      "INSERT INTO variations (variation_id, product_id, name, sell_price, "
                      "deleted_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(variation_id) DO UPDATE "
                      "SET product_id = excluded.product_id, name = excluded.name, "
                      "sell_price = excluded.sell_price, deleted_at = excluded.deleted_at",
                      [](Statement& s, const Variation& v) {
                          s.bind(1, v.variationId).bind(2, v.productId).bind(3, v.name);
                          s.bind(4, v.sellPrice).bind(5, v.deletedAt);
                      });
    });
}

QCoro::Task<> AppDb::upsertCustomers(QList<Customer> rows, int chunk) {
    co_await m_worker->run([rows = std::move(rows), chunk](Connection& c) {
        upsertChunked(c, rows, chunk,
                      "INSERT INTO customers (customer_id, name, mobile, deleted_at) "
                      "VALUES (?, ?, ?, ?) ON CONFLICT(customer_id) DO UPDATE SET "
                      "name = excluded.name, mobile = excluded.mobile, "
                      "deleted_at = excluded.deleted_at",
                      [](Statement& s, const Customer& r) {
                          s.bind(1, r.customerId).bind(2, r.name).bind(3, r.mobile);
                          s.bind(4, r.deletedAt);
                      });
    });
}

} // namespace kivora
