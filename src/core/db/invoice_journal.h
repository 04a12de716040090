#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <optional>

namespace kivora {

class Paths;

// The backup journal: one JSON line per paid invoice, appended beside the databases and never
// read back by the till except to count. Shared by every store on the till.
class InvoiceJournal {
public:
    static constexpr auto kFileName = "kivora_hoa_don_sao_luu.jsonl";

    // A queue item stored in the same transaction as the invoice (the payment's order log).
    // Its line carries it so that an invoice brought back after a crash comes with it.
    struct Companion {
        QString uuid;
        QByteArray payload; // compact JSON object text, exactly as queued
    };
    // The key, after "payload", of the companion item: {"uuid": …, "payload": {…}}. Lines
    // written before it existed simply lack it.
    static constexpr auto kOrderLogKey = "order_log";
    // The key, before the order log, of the sale as the shift's Z report counts it: an invoice
    // brought back after a crash is counted in the shift too. Older lines lack it.
    static constexpr auto kShiftSaleKey = "shift_sale";

    explicit InvoiceJournal(const Paths& paths);

    // The journal's path; moves a journal left in the documents folder by an earlier version.
    QString path() const;
    // Appends one record; `payload` is the invoice's compact JSON text exactly as queued. With
    // `durable` the line is forced to disk before returning. False on any failure.
    bool write(const QString& invoiceNo, const QByteArray& payload, const QString& uuid,
               const QDateTime& at, bool durable = false,
               const std::optional<Companion>& orderLog = std::nullopt,
               const QByteArray& shiftSale = {}) const;
    // Appends a void record for the payment `uuid`, whose database transaction was rolled back
    // after its line had been written: that line stays but is no sale. Forced to disk. False on
    // any failure.
    bool writeVoid(const QString& invoiceNo, const QString& uuid, const QDateTime& at) const;
    int lineCount() const;
    // The last complete lines of the journal, at most `bytes` from its end (a crash can only
    // have cut off the newest records).
    QList<QByteArray> lastLines(qint64 bytes = 256 * 1024) const;

    // The line as written (without the final "\n").
    static QByteArray record(const QString& invoiceNo, const QByteArray& payload,
                             const QString& uuid, const QDateTime& at,
                             const std::optional<Companion>& orderLog = std::nullopt,
                             const QByteArray& shiftSale = {});
    // A void record: the same keys with a null payload, then "void": true.
    static QByteArray voidRecord(const QString& invoiceNo, const QString& uuid,
                                 const QDateTime& at);
    static constexpr auto kVoidKey = "void";

private:
    bool append(const QByteArray& line, bool durable) const;

    const Paths& m_paths;
    mutable QMutex m_mutex; // the worker thread and the UI thread may both append
};

} // namespace kivora
