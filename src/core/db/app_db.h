#pragma once

#include "db_files.h"
#include "db_worker.h"
#include "invoice_journal.h"
#include "records.h"
#include "row_patch.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kivora {

class Clock;
class Paths;

// One settings value, read or written inside a job already on the database worker (so that it
// can share a transaction with other statements).
std::optional<QString> readSetting(Connection& c, const QString& key);
void writeSetting(Connection& c, const QString& key, const QString& value);
void writeOpenOrder(Connection& c, qint64 tableNo, const QString& payload, qint64 nowMs);

// An invoice that has been numbered and queued for upload in one step.
struct NumberedInvoice {
    QString invoiceNo;
    qint64 sequence = 0;
    // False when the backup journal could not be written; the invoice is queued all the same.
    bool journalWritten = false;
};

// One store's local database. Every operation runs on the database worker and completes on
// the calling (UI) thread; a failed statement throws DbError to the awaiting caller.
class AppDb {
public:
    static constexpr int schemaVersion = 7;
    static constexpr auto kPending = "PENDING";
    static constexpr auto kFailed = "FAILED";
    static constexpr auto kDone = "DONE";

    // Nothing touches the disk until the first operation: then the store's file is looked up,
    // legacy files are adopted, and the schema is created or upgraded.
    AppDb(const Paths& paths, const Clock& clock, OptId businessId = std::nullopt,
          OptId franchiseId = std::nullopt);
    ~AppDb();

    QString path() const { return m_path; }
    // Set once the store's file was found damaged when opened: where it was moved to before a
    // new file was started (see dbfiles::openStore).
    std::optional<QString> damagedCopy() const;
    OptId businessId() const { return m_businessId; }
    OptId franchiseId() const { return m_franchiseId; }

    // Settings.
    QCoro::Task<std::optional<QString>> getSetting(QString key);
    QCoro::Task<> setSetting(QString key, QString value);
    QCoro::Task<> setStoreStamp(qint64 businessId, qint64 franchiseId);

    // The open shift: its sales, oldest first (each stored with its invoice), and its opening,
    // kept under kShiftOpeningKey in the settings.
    static constexpr auto kShiftOpeningKey = "shift.opening";
    QCoro::Task<QList<ShiftSaleRow>> shiftSales();
    // Ends the open shift in one transaction: the sales it reported and its opening go.
    QCoro::Task<> closeShift(QStringList invoiceNos);

    // Open orders of the tables.
    QCoro::Task<> saveOpenOrder(qint64 tableNo, QString payload);
    QCoro::Task<> deleteOpenOrder(qint64 tableNo);
    // Writes several tables in one transaction: each table's open order, or its removal where
    // the payload is absent (an emptied table).
    QCoro::Task<> saveOpenOrders(QMap<qint64, std::optional<QString>> tables);
    QCoro::Task<QList<OpenOrder>> openOrders();
    // Moves a table's stored open order that cannot be read out of the way, untouched: into
    // the settings under a key of its own ("open_orders.unreadable.<table>.<saved at>"), which
    // nothing else writes, so using the table number again never overwrites it. Only while the
    // row still holds `payload`; returns the key, or nothing when the row changed meanwhile.
    QCoro::Task<std::optional<QString>> setAsideOpenOrder(qint64 tableNo, QString payload);

    // Upload queue. Returns whether a new item was inserted (false for a known uuid).
    QCoro::Task<bool> enqueue(qint64 locationId, QString payload, QString syncType, QString uuid);
    QCoro::Task<QList<SyncQueueData>> pendingBatch(int limit, int offset = 0);
    QCoro::Task<> recordResult(QString uuid, bool ok, std::optional<QString> error = std::nullopt);
    QCoro::Task<qint64> unsentCount();
    QCoro::Task<qint64> pendingCount();
    QCoro::Task<QMap<QString, qint64>> queueStats();
    QCoro::Task<std::optional<QDateTime>> lastPushTime();
    // Wait before the next send after `attempts` failures.
    static qint64 backoffMs(qint64 attempts);

    // Invoice counters.
    QCoro::Task<qint64> nextInvoiceNo(QString prefix, qint64 locationId);
    QCoro::Task<> raiseInvoiceCounter(QString prefix, qint64 locationId, qint64 lastNo);

    // Payment in one step: takes the next number under `prefix`, builds the invoice with it,
    // writes the journal line to disk, and queues the invoice under `uuid` — all in one
    // transaction, so a number is never taken without its invoice being queued. `orderLog`,
    // the payment's order log, is queued right after the invoice in the same transaction and
    // written into the journal line: no crash can keep the invoice and lose its log. When the
    // transaction fails after the journal line was written, a void record for `uuid` follows
    // it before the error is passed on: the line never becomes a sale.
    // `buildPayload` runs on the database worker: it must only turn the number into JSON.
    // `paidTable`: the table whose stored open order goes in the same transaction, so a paid
    // order never comes back as open after a crash. `buildShiftSale`, when given, makes the
    // sale's row of the open shift, stored in the same transaction: the shift's takings survive
    // a lock, a crash and a restart, and never count an invoice that was not stored.
    using PayloadBuilder = std::function<QByteArray(const QString& invoiceNo)>;
    QCoro::Task<NumberedInvoice> numberAndQueueInvoice(
        QString prefix, qint64 locationId, QString uuid, PayloadBuilder buildPayload,
        const InvoiceJournal* journal, std::optional<qint64> paidTable = {},
        std::optional<InvoiceJournal::Companion> orderLog = {}, PayloadBuilder buildShiftSale = {},
        std::optional<QString> tableLeft = {});
    // A payment that leaves part of its table (a split bill) writes what stays on the table
    // here first, under the invoice's uuid, so that a sale recovered from the journal after a
    // crash leaves that part on the table rather than clear it. The payment's own step removes
    // the note.
    QCoro::Task<> notePartialPayment(QString uuid, qint64 tableNo, QString tableLeft);
    static QString partialPaymentKey(const QString& uuid);
    // Called on the database worker after each step of a payment ("numbered", "journal",
    // "queued"), before the commit, and after a rollback before its void record
    // ("rolledBack"); lets the crash tests stop the process at each of them.
    std::function<void(const char* step)> paymentStepHook;

    // After a crash between the journal's sync and the commit of a payment, the journal holds
    // an invoice the queue does not: queue it again and raise its counter past its number, so
    // the sale is uploaded and its number never handed out twice; the paid table's stored open
    // order (same table, same order code) goes too. A line cancelled by a void record, or whose
    // number the queue already holds under another uuid (a rolled-back payment whose void
    // record was lost), is no sale and stays out. The order log the line carries is queued with
    // its invoice, under its own uuid; a line written without one brings back the invoice
    // alone. Returns how many invoices came back.
    QCoro::Task<int> restoreFromJournal(const InvoiceJournal& journal, qint64 locationId);

    // Whole-record upserts of the catalogue, in transactions of at most `chunk` rows.
    QCoro::Task<> upsertProducts(QList<Product> rows, int chunk = 500);
    QCoro::Task<> upsertVariations(QList<Variation> rows, int chunk = 500);
    QCoro::Task<> upsertCustomers(QList<Customer> rows, int chunk = 500);

    // Partial rows. `conflictColumns` names the key: on a conflict the row's other present
    // columns are updated (none given: a conflict fails). Tables and columns are checked
    // against the schema; values are always bound, never written into the statement.
    QCoro::Task<> insertRow(QString table, RowPatch row, QStringList conflictColumns = {});
    // Updates the present columns of `set` in the rows matching every column of `where`;
    // returns the number of rows changed.
    QCoro::Task<int> updateRows(QString table, RowPatch set, RowPatch where);

    // Escape hatch for the store's other modules: runs `f(Connection&)` on the worker.
    template <typename F> auto run(F f) { return m_worker->run(std::move(f)); }

    // Closes the file after the operations already started; a later operation reopens it.
    QCoro::Task<> close();

private:
    const Clock& m_clock;
    OptId m_businessId;
    OptId m_franchiseId;
    QString m_path;
    struct Damaged {
        QMutex mutex; // written on the worker, read on the UI thread
        std::optional<QString> path;
        bool fresh = false; // the file held no store data when opened
    };
    std::shared_ptr<Damaged> m_damaged = std::make_shared<Damaged>();
    std::unique_ptr<DbWorker> m_worker;
};

// An invoice number: the prefix, then the sequence left-padded with zeros to 5 digits.
QString invoiceNumber(const QString& prefix, qint64 sequence);

} // namespace kivora
