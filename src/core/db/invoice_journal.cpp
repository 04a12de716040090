/*
 * Appends invoice records to a journal file in the data directory, one JSON object per line, and
 * reads them back from its tail. record builds each line by hand; voidRecord reuses it and adds
 * the void flag. write and writeVoid both go through append, which starts a fresh line after a
 * torn one and truncates back when a write fails. append, lastLines and lineCount lock the same
 * mutex, so within one object a reader never sees a half-appended line. path moves a
 * documents-folder journal into the data directory on first use.
 */
#include "invoice_journal.h"

#include "platform/durable_file.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace kivora {

namespace {
// Serialises s as a one-element JSON array and strips the brackets, leaving a quoted, escaped JSON
// string: ab"c gives ["ab\"c"], then "ab\"c".
QByteArray jsonString(const QString& s) {
    QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}
} // namespace

InvoiceJournal::InvoiceJournal(const Paths& paths) : m_paths(paths) {}

QString InvoiceJournal::path() const {
    const QString p = QDir(m_paths.dataDir()).filePath(QLatin1String(kFileName));
    // An older journal is moved from the documents folder only when the data-directory one is
    // missing. A failed rename is ignored and p is returned anyway, so the next append starts a
    // new file there.
    if (!QFile::exists(p)) {
        const QString docs = m_paths.documentsDir();
        if (!docs.isEmpty()) {
            const QString old = QDir(docs).filePath(QLatin1String(kFileName));
            if (QFile::exists(old))
                QFile::rename(old, p);
        }
    }
    return p;
}

QByteArray InvoiceJournal::record(const QString& invoiceNo, const QByteArray& payload,
                                  const QString& uuid, const QDateTime& at,
                                  const std::optional<Companion>& orderLog,
                                  const QByteArray& shiftSale) {
    // Keys in a fixed order (a QJsonObject would sort them), payload embedded as it was queued.
    QString when = at.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    QByteArray line;
    line.reserve(payload.size() + 160);
    line += "{\"ghi_luc\":" + jsonString(when);
    line += ",\"ma_hoa_don\":" + jsonString(invoiceNo);
    line += ",\"uuid\":" + jsonString(uuid);
    // The payload is inserted raw, so it must already be valid JSON. An empty one becomes null,
    // which is how voidRecord gets a line with no invoice body.
    line += ",\"payload\":" + (payload.isEmpty() ? QByteArray("null") : payload);
    // Before the order log: readers take the log's record from the end of the line.
    if (!shiftSale.isEmpty())
        line += ",\"" + QByteArray(kShiftSaleKey) + "\":" + shiftSale;
    // The order log is written last because readers take its record from the end of the line.
    if (orderLog) {
        line += ",\"" + QByteArray(kOrderLogKey) + "\":{\"uuid\":" + jsonString(orderLog->uuid);
        line += ",\"payload\":" + orderLog->payload + '}';
    }
    line += '}';
    return line;
}

QByteArray InvoiceJournal::voidRecord(const QString& invoiceNo, const QString& uuid,
                                      const QDateTime& at) {
    QByteArray line = record(invoiceNo, QByteArray(), uuid, at);
    // Drops the closing brace so the void key lands inside the same object.
    line.chop(1);
    line += ",\"" + QByteArray(kVoidKey) + "\":true}";
    return line;
}

bool InvoiceJournal::write(const QString& invoiceNo, const QByteArray& payload, const QString& uuid,
                           const QDateTime& at, bool durable,
                           const std::optional<Companion>& orderLog,
                           const QByteArray& shiftSale) const {
    return append(record(invoiceNo, payload, uuid, at, orderLog, shiftSale), durable);
}

bool InvoiceJournal::writeVoid(const QString& invoiceNo, const QString& uuid,
                               const QDateTime& at) const {
    // Void records are always synced to disk, whatever the durability of the record they cancel.
    return append(voidRecord(invoiceNo, uuid, at), true);
}

bool InvoiceJournal::append(const QByteArray& record, bool durable) const {
    QMutexLocker lock(&m_mutex);
    QFile f(path());
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    // The size before writing is kept so that a failed write can be cut back to it.
    const qint64 before = f.size();
    QByteArray line = record + '\n';
    // A process killed mid-write leaves half a line: start on a line of our own, so this
    // record is not glued onto it.
    if (before > 0 && f.seek(before - 1) && f.read(1) != "\n")
        line.prepend('\n');
    // When durable, syncToDisk must succeed; otherwise flush only hands the data to the operating
    // system.
    if (f.write(line) == line.size() && (durable ? syncToDisk(f) : f.flush()))
        return true;
    // Never leave half a line for the next record to be glued onto.
    f.resize(before);
    return false;
}

QList<QByteArray> InvoiceJournal::lastLines(qint64 bytes) const {
    QMutexLocker lock(&m_mutex);
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // For a 10,000-byte file and bytes = 4096, reading starts at 5904, and the first piece is
    // dropped as a partial line.
    const qint64 start = std::max<qint64>(0, f.size() - bytes);
    f.seek(start);
    QList<QByteArray> lines = f.readAll().split('\n');
    if (start > 0 && !lines.isEmpty())
        lines.removeFirst(); // began mid-line
    // Removes empty pieces, including the one after the final newline.
    lines.removeAll(QByteArray());
    return lines;
}

int InvoiceJournal::lineCount() const {
    QMutexLocker lock(&m_mutex);
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int lines = 0;
    bool pendingLine = false;
    char buf[64 * 1024];
    for (;;) {
        const qint64 n = f.read(buf, sizeof buf);
        // A read error reports 0 lines rather than a partial count.
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        for (qint64 i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                ++lines;
                pendingLine = false;
            } else {
                pendingLine = true;
            }
        }
    }
    // A last line with no newline, such as a torn write, still counts: "a\nb" gives 2.
    return lines + (pendingLine ? 1 : 0);
}

} // namespace kivora
