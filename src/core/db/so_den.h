#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

namespace kivora {

class Paths;

// The backup journal: one JSON line per paid invoice, appended beside the databases and never
// read back by the till except to count. Shared by every store on the till.
class SoDen {
public:
    static constexpr auto kFileName = "kivora_hoa_don_sao_luu.jsonl";

    explicit SoDen(const Paths& paths);

    // The journal's path; moves a journal left in the documents folder by an earlier version.
    QString path() const;
    // Appends one record; `payload` is the invoice's compact JSON text exactly as queued. With
    // `durable` the line is forced to disk before returning. False on any failure.
    bool ghi(const QString& invoiceNo, const QByteArray& payload, const QString& uuid,
             const QDateTime& at, bool durable = false) const;
    // Appends a void record for the payment `uuid`, whose database transaction was rolled back
    // after its line had been written: that line stays but is no sale. Forced to disk. False on
    // any failure.
    bool ghiHuy(const QString& invoiceNo, const QString& uuid, const QDateTime& at) const;
    int soDong() const;
    // The last complete lines of the journal, at most `bytes` from its end (a crash can only
    // have cut off the newest records).
    QList<QByteArray> dongCuoi(qint64 bytes = 256 * 1024) const;

    // The line as written (without the final "\n").
    static QByteArray record(const QString& invoiceNo, const QByteArray& payload,
                             const QString& uuid, const QDateTime& at);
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
