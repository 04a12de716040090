#include "payment.h"

#include "db/app_db.h"
#include "db/invoice_no.h"
#include "platform/diagnostics.h"
#include "print_actions.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"
#include "shift.h"
#include "sync/sync_service.h"
#include "json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QUuid>

namespace kivora {

namespace {
QJsonValue textOrNull(const std::optional<QString>& t) {
    return t ? QJsonValue(*t) : QJsonValue();
}

QCoro::Task<> uploadThen(SyncService* sync, std::weak_ptr<void> alive,
                         std::function<void()> after) {
    try {
        co_await sync->pushOutbox();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "uploadThen:" << currentError();
        // The queue keeps the invoice and retries on its own.
    }
    if (!alive.expired() && after)
        after();
}
} // namespace

QByteArray invoiceRecord(const QString& invoiceNo, qint64 locationId, const TableOrder& o,
                         qint64 tableNo, const BillFigures& f, const PaymentAnswer& paid,
                         double paidAmount, const QDateTime& now) {
    OrderedJson j;
    j.add(QStringLiteral("invoice_code"), invoiceNo);
    j.add(QStringLiteral("location_id"), locationId);
    j.add(QStringLiteral("status"), QStringLiteral("final"));
    j.add(QStringLiteral("order_code"), textOrNull(o.code));
    j.add(QStringLiteral("transaction_date"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    j.add(QStringLiteral("table_name"), QStringLiteral("Table %1").arg(tableNo));
    j.add(QStringLiteral("customer_name"), textOrNull(o.customer));
    j.add(QStringLiteral("order_note"), textOrNull(o.note));
    j.add(QStringLiteral("surcharge"), f.surcharge);
    j.add(QStringLiteral("final_total"), f.total);
    j.add(QStringLiteral("total_before_tax"), f.beforeTax);
    j.add(QStringLiteral("tax_amount"), f.vatVal);
    QByteArrayList items;
    for (const CartLine& l : o.lines) {
        OrderedJson item;
        item.add(QStringLiteral("product_id"), serverId(l.productId));
        item.add(QStringLiteral("variation_id"), serverId(l.variationId));
        item.add(QStringLiteral("quantity"), l.qty);
        item.add(QStringLiteral("unit_price"), l.price);
        item.add(QStringLiteral("unit_price_inc_tax"), l.price);
        item.add(QStringLiteral("item_tax"), 0);
        item.add(QStringLiteral("tax_id"), QJsonValue());
        items.append(item.toJson());
    }
    j.addRaw(QStringLiteral("items"), '[' + items.join(',') + ']');
    OrderedJson payment;
    payment.add(QStringLiteral("method"), paid.method == QLatin1String("vietqr")
                                              ? QStringLiteral("bank_transfer")
                                              : paid.method);
    payment.add(QStringLiteral("currency"), paid.currency);
    payment.add(QStringLiteral("amount"), paidAmount);
    j.addRaw(QStringLiteral("payments"), '[' + payment.toJson() + ']');
    return j.toJson();
}

QJsonObject shiftSale(const QString& invoiceNo, const BillFigures& f, const PaymentAnswer& paid,
                      const QDateTime& now) {
    return {{"code", invoiceNo},
            {"total", f.total},
            {"method", paid.method == QLatin1String("vietqr") ? QStringLiteral("bank_transfer")
                                                              : paid.method},
            {"currency", paid.currency},
            {"surcharge", f.surcharge},
            {"reduction", f.reduction},
            {"vat", f.vatVal},
            {"cash", paid.tendered},
            {"change", paid.change},
            {"at", now.toString(QStringLiteral("HH:mm"))}};
}

QCoro::Task<> Payment::pay() {
    const auto alive = m_s.alive();
    const auto mine = m_life.watch();
    const qint64 table = m_s.current();
    if (m_paying.contains(table)) {
        // A second PAY or a double tap while the first payment is still on its way.
        m_s.port().snack(QStringLiteral("Table %1 is already being paid").arg(table));
        co_return;
    }
    if (m_s.peek(table).lines.isEmpty()) {
        m_s.port().snack(QStringLiteral("No items"));
        co_return;
    }
    m_paying.insert(table);
    // Ends the running mark however the payment ends (unless the controller is gone).
    const auto done = qScopeGuard([this, mine, table] {
        if (!mine.expired())
            m_paying.remove(table);
    });
    const auto paid =
        co_await m_s.port().showPaymentPad(m_s.settings.currency(), m_s.figuresOf(table).total);
    if (!paid || alive.expired())
        co_return;

    // Everything the invoice needs is taken now: the order cannot change under the payment.
    const QDateTime now = m_s.now();
    const TableOrder order = m_s.peek(table);
    const bool billPrinted = m_s.book.billPrinted.contains(table);
    const BillFigures f = m_s.figuresOf(table);
    const qint64 locationId = m_s.session().locationId().value_or(0);
    const double paidAmount = paid->currency == QLatin1String("KHR")
                                  ? roundMoney(f.total * kRielPerUsd)
                                  : roundMoney(f.total);
    const QString prefix = invoicePrefix(QStringLiteral("BL"), now, m_s.session().franchiseId(),
                                         m_s.session().posNo());
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const PaymentAnswer result = *paid;
    // The payment's order log is stored with the invoice, in its transaction and its journal
    // line: an invoice on the till never lacks the log of who took it and what was tendered.
    const InvoiceJournal::Companion paymentLog{
        QUuid::createUuid().toString(QUuid::WithoutBraces),
        orderLogRecord(QStringLiteral("payment"), order.code, table, m_s.session(), now,
                       {.newV = QStringLiteral("tendered %1 %2 · change %3 %2")
                                    .arg(m2(result.tendered), result.currency, m2(result.change)),
                        .amount = f.total})};
    // The paid order leaves its table in the same step that stores its invoice: nothing that
    // runs while the invoice is stored, logged or printed (a second PAY, new guests' lines,
    // Lock's save) can find the paid order on the table. Told to the screen once stored.
    m_s.book.clearTable(table, false);
    // Until the invoice is stored and the table is free, the screen takes no other tap.
    m_s.port().busy(QStringLiteral("Saving the invoice…"));
    NumberedInvoice invoice;
    try {
        invoice = co_await m_s.db().numberAndQueueInvoice(
            prefix, locationId, uuid,
            [=](const QString& invoiceNo) {
                return invoiceRecord(invoiceNo, locationId, order, table, f, result, paidAmount,
                                     now);
            },
            m_s.journal, table, paymentLog,
            [=](const QString& invoiceNo) {
                return QJsonDocument(shiftSale(invoiceNo, f, result, now))
                    .toJson(QJsonDocument::Compact);
            });
    } catch (...) {
        qCWarning(lcSelling).noquote() << "Payment::pay:" << currentError();
        if (alive.expired())
            co_return;
        m_s.port().busy(std::nullopt);
        // Nothing was stored: the order goes back on its table, with anything added meanwhile.
        TableOrder& onTable = m_s.book.order(table);
        TableOrder back = order;
        back.lines += onTable.lines;
        onTable = back;
        if (billPrinted)
            m_s.book.billPrinted.insert(table);
        m_s.changed(table);
        m_s.port().snack(QStringLiteral("Payment not saved (%1) — the order is still on Table %2")
                             .arg(currentReason())
                             .arg(table));
        co_return;
    }
    if (alive.expired())
        co_return;
    m_s.port().busy(std::nullopt);
    m_paying.remove(table);
    m_shift.addSale(shiftSale(invoice.invoiceNo, f, result, now));
    m_s.changed(table);
    if (!invoice.journalWritten)
        m_s.port().snack(
            QStringLiteral("Warning: could not write the invoice backup log — report to support"));
    if (m_s.sync) [[maybe_unused]]
        auto upload = uploadThen(m_s.sync, alive, afterUpload);
    if (result.print || m_s.settings.autoPrintInvoice())
        co_await m_print.printPaidBill(
            table, order,
            PaidBill{invoice.invoiceNo, result.currency, result.tendered, result.change});
}

} // namespace kivora
