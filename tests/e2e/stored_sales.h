#pragma once

#include "db/invoice_journal.h"
#include "db/sqlite.h"
#include "platform/paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

namespace kivora::test {

// The invoice numbers in the upload queue, in queue order.
inline QStringList queuedInvoices(Connection& db) {
    QStringList numbers;
    Query q = db.prepare("SELECT payload FROM sync_queue WHERE sync_type = 'invoice' ORDER BY id");
    while (q->step())
        numbers
            << QJsonDocument::fromJson(q->textBytes(0)).object().value("invoice_code").toString();
    return numbers;
}

// The journal's sales: its invoice lines less those a void record cancelled. A line that is
// not JSON is returned as itself (prefixed "unreadable: ") so that the comparison shows it.
inline QStringList journaledSales(const Paths& paths) {
    QStringList sales;
    QSet<QString> voided;
    QList<QJsonObject> lines;
    for (const QByteArray& line : InvoiceJournal(paths).lastLines()) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            sales << QStringLiteral("unreadable: ") + QString::fromUtf8(line);
        else if (o.value("payload").isObject())
            lines << o;
        else
            voided << o.value("uuid").toString();
    }
    for (const QJsonObject& o : lines)
        if (!voided.contains(o.value("uuid").toString()))
            sales << o.value("ma_hoa_don").toString();
    return sales;
}

// Queued invoices that do not have exactly one "payment" order log for their order with their
// total; and "payment" logs whose order has no queued invoice.
constexpr auto kInvoicesWithoutOnePaymentLog =
    "SELECT COUNT(*) FROM sync_queue i WHERE i.sync_type = 'invoice' AND ("
    "SELECT COUNT(*) FROM sync_queue l WHERE l.sync_type = 'order_log' AND "
    "json_extract(l.payload, '$.action') = 'payment' AND "
    "json_extract(l.payload, '$.order_code') = json_extract(i.payload, '$.order_code') AND "
    "json_extract(l.payload, '$.amount') = json_extract(i.payload, '$.final_total')) <> 1";
constexpr auto kPaymentLogsWithoutInvoice =
    "SELECT COUNT(*) FROM sync_queue l WHERE l.sync_type = 'order_log' AND "
    "json_extract(l.payload, '$.action') = 'payment' AND NOT EXISTS ("
    "SELECT 1 FROM sync_queue i WHERE i.sync_type = 'invoice' AND "
    "json_extract(i.payload, '$.order_code') = json_extract(l.payload, '$.order_code'))";

// Queued invoices not counted exactly once in the shift (its Z report); shift sales of no
// queued invoice.
constexpr auto kInvoicesNotInTheShiftOnce =
    "SELECT COUNT(*) FROM sync_queue i WHERE i.sync_type = 'invoice' AND ("
    "SELECT COUNT(*) FROM shift_sales s WHERE "
    "s.invoice_no = json_extract(i.payload, '$.invoice_code')) <> 1";
constexpr auto kShiftSalesWithoutInvoice =
    "SELECT COUNT(*) FROM shift_sales s WHERE NOT EXISTS (SELECT 1 FROM sync_queue i WHERE "
    "i.sync_type = 'invoice' AND json_extract(i.payload, '$.invoice_code') = s.invoice_no)";

inline qint64 countRows(Connection& db, const char* sql) {
    Query q = db.prepare(sql);
    return q->step() ? q->int64(0) : -1;
}

inline QString integrityCheck(Connection& db) {
    Query q = db.prepare("PRAGMA integrity_check");
    return q->step() ? q->text(0) : QStringLiteral("no answer");
}

} // namespace kivora::test
