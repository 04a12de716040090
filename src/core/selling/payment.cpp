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
                         qint64 tableNo, const BillFigures& f, const QList<Tender>& payments,
                         const QDateTime& now) {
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
    QByteArrayList paid;
    for (const Tender& t : payments) {
        OrderedJson payment;
        payment.add(QStringLiteral("method"), t.method == QLatin1String("vietqr")
                                                  ? QStringLiteral("bank_transfer")
                                                  : t.method);
        payment.add(QStringLiteral("currency"), t.currency);
        payment.add(QStringLiteral("amount"), t.amount);
        paid.append(payment.toJson());
    }
    j.addRaw(QStringLiteral("payments"), '[' + paid.join(',') + ']');
    return j.toJson();
}

QJsonObject shiftSale(const QString& invoiceNo, const BillFigures& f, const PaymentAnswer& paid,
                      const Settlement& settled, const QDateTime& now, const QString& part) {
    QJsonObject sale{{"code", invoiceNo},
                     {"total", f.total},
                     {"method", paid.method == QLatin1String("vietqr")
                                    ? QStringLiteral("bank_transfer")
                                    : paid.method},
                     {"currency", paid.currency},
                     {"surcharge", f.surcharge},
                     {"reduction", f.reduction},
                     {"vat", f.vatVal},
                     {"cash", paid.tendered},
                     {"change", paid.change},
                     {"at", now.toString(QStringLiteral("HH:mm"))},
                     {"change_currency", paid.changeIn()},
                     {"payments", settled.paymentsJson()},
                     {"drawer_usd", settled.drawerUsd},
                     {"drawer_khr", double(settled.drawerRiel)},
                     {"rounding_khr", double(settled.roundingRiel)},
                     {"unpaid", settled.unpaid}};
    if (!part.isEmpty())
        sale.insert(QStringLiteral("bill"), part);
    return sale;
}

PaidBill paidBill(const QString& invoiceNo, const PaymentAnswer& paid) {
    PaidBill bill{.invoiceNo = invoiceNo,
                  .currency = paid.currency,
                  .tendered = paid.tendered,
                  .change = paid.change};
    const QList<Tender> tenders = paid.allTenders();
    const bool plain = tenders.size() == 1 && tenders.first().method == QLatin1String("cash") &&
                       paid.changeIn() == paid.currency && !paid.shortPayment;
    if (plain)
        return bill; // the written cash lines
    QStringList parts;
    for (const Tender& t : tenders)
        parts << (t.method == QLatin1String("cash") ? QString() : methodLabel(t.method) + ' ') +
                     PaymentPad::formatIn(t.currency, t.amount) + ' ' + t.currency;
    bill.tenderedText = parts.join(QStringLiteral(" + "));
    bill.changeText = paid.shortPayment ? QStringLiteral("unpaid rest on the invoice")
                                        : PaymentPad::formatIn(paid.changeIn(), paid.change) + ' ' +
                                              paid.changeIn();
    return bill;
}

QCoro::Task<> Payment::pay() {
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
    co_await payBill(table, BillToPay{m_s.peek(table), m_s.figuresOf(table), {}, std::nullopt, {}});
}

QCoro::Task<> Payment::payBills(SplitPlan plan) {
    const auto alive = m_s.alive();
    const qint64 table = m_s.current();
    if (m_paying.contains(table)) {
        m_s.port().snack(QStringLiteral("Table %1 is already being paid").arg(table));
        co_return;
    }
    const TableOrder whole = m_s.peek(table);
    const QList<BillFigures> shares = shareFigures(whole, m_s.settings, plan);
    const int count = int(plan.bills.size());
    for (int b = 0; b < count; ++b) {
        // The table as it is now: after the first bill its rest is mirrored to the server as
        // an order of its own, whose code the next bill closes.
        const TableOrder onTable = m_s.peek(table);
        TableOrder order = onTable;
        order.lines = plan.bills[b];
        order.surcharge = shares[b].surcharge;
        TableOrder left = tableAfterBills(whole, plan, shares, b + 1);
        left.code = onTable.code;
        const bool last = left.lines.isEmpty();
        const bool paid = co_await payBill(
            table, BillToPay{order, shares[b], billLabel(b, count),
                             last ? std::nullopt : std::optional(left), onTable.lines});
        if (!paid || alive.expired())
            co_return;
    }
}

QCoro::Task<bool> Payment::approveShortPayment(double unpaid) {
    if (m_s.session().isManager())
        co_return true;
    m_s.port().snack(
        QStringLiteral("Short by %1 — a manager approves an unpaid invoice").arg(m2(unpaid)));
    co_return co_await m_checks.askApprovalPassword(m_s.settings.changePasswordHash());
}

QCoro::Task<bool> Payment::payBill(qint64 table, BillToPay bill) {
    const auto alive = m_s.alive();
    const auto mine = m_life.watch();
    if (m_paying.contains(table))
        co_return false;
    m_paying.insert(table);
    // Ends the running mark however the payment ends (unless the controller is gone).
    const auto done = qScopeGuard([this, mine, table] {
        if (!mine.expired())
            m_paying.remove(table);
    });
    const auto paid = co_await m_s.port().showPaymentPad(
        m_s.settings.currency(), bill.figures.total,
        offeredMethods(m_s.settings.acceptsBankTransfer(), m_s.settings.acceptsPrepaid()),
        bill.part);
    if (!paid || alive.expired())
        co_return false;
    if (paid->shortPayment &&
        (!co_await approveShortPayment(settle(*paid, bill.figures.total).unpaid) ||
         alive.expired()))
        co_return false;

    // Everything the invoice needs is taken now: the order cannot change under the payment. A
    // whole table is paid as it stands (a dish added while the dialog was open goes with it);
    // a bill of a split keeps its own lines and takes the table's order code as it is now,
    // which the server may have given its rest meanwhile.
    const QDateTime now = m_s.now();
    TableOrder order = bill.order;
    BillFigures f = bill.figures;
    if (bill.part.isEmpty()) {
        order = m_s.peek(table);
        f = m_s.figuresOf(table);
    } else {
        const TableOrder onTable = m_s.peek(table);
        order.code = onTable.code;
        // Dishes that reached the table meanwhile (another till, the server) stay on it.
        QList<CartLine> arrived;
        for (const CartLine& l : onTable.lines)
            if (!bill.tableLines.contains(l))
                arrived.append(l);
        if (!arrived.isEmpty()) {
            if (!bill.left) {
                bill.left = onTable;
                bill.left->lines.clear();
                bill.left->surcharge = roundMoney(onTable.surcharge.value_or(0) - f.surcharge);
                bill.left->uuid.reset();
                bill.left->notPushed = true;
            }
            bill.left->lines += arrived;
        }
    }
    const Settlement settled = settle(*paid, f.total);
    const TableOrder onTableBefore = m_s.peek(table);
    const bool billPrinted = m_s.book.billPrinted.contains(table);
    const qint64 locationId = m_s.session().locationId().value_or(0);
    const QString prefix = invoicePrefix(QStringLiteral("BL"), now, m_s.session().franchiseId(),
                                         m_s.session().posNo());
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const PaymentAnswer result = *paid;
    const QString part = bill.part;
    // The payment's order log is stored with the invoice, in its transaction and its journal
    // line: an invoice on the till never lacks the log of who took it and what was tendered.
    const InvoiceJournal::Companion paymentLog{
        QUuid::createUuid().toString(QUuid::WithoutBraces),
        orderLogRecord(QStringLiteral("payment"), order.code, table, m_s.session(), now,
                       {.newV = tenderedText(result), .amount = f.total})};
    // The paid order leaves its table in the same step that stores its invoice: nothing that
    // runs while the invoice is stored, logged or printed (a second PAY, new guests' lines,
    // Lock's save) can find the paid order on the table. Told to the screen once stored.
    std::optional<QString> leftDoc;
    if (bill.left) {
        m_s.book.order(table) = *bill.left;
        leftDoc = QString::fromUtf8(toDocument(*bill.left));
    } else {
        m_s.book.clearTable(table, false);
    }
    // Until the invoice is stored and the table is free, the screen takes no other tap.
    m_s.port().busy(QStringLiteral("Saving the invoice…"));
    NumberedInvoice invoice;
    try {
        if (leftDoc)
            co_await m_s.db().notePartialPayment(uuid, table, *leftDoc);
        invoice = co_await m_s.db().numberAndQueueInvoice(
            prefix, locationId, uuid,
            [=](const QString& invoiceNo) {
                return invoiceRecord(invoiceNo, locationId, order, table, f, settled.payments, now);
            },
            m_s.journal, table, paymentLog,
            [=](const QString& invoiceNo) {
                return QJsonDocument(shiftSale(invoiceNo, f, result, settled, now, part))
                    .toJson(QJsonDocument::Compact);
            },
            leftDoc);
    } catch (...) {
        qCWarning(lcSelling).noquote() << "Payment::payBill:" << currentError();
        if (alive.expired())
            co_return false;
        m_s.port().busy(std::nullopt);
        // Nothing was stored: the order goes back on its table, with anything added meanwhile.
        TableOrder& onTable = m_s.book.order(table);
        TableOrder back = onTableBefore;
        const QList<CartLine> stayed = bill.left ? bill.left->lines : QList<CartLine>();
        for (const CartLine& l : onTable.lines)
            if (!stayed.contains(l))
                back.lines.append(l);
        onTable = back;
        if (billPrinted)
            m_s.book.billPrinted.insert(table);
        m_s.changed(table);
        m_s.port().snack(QStringLiteral("Payment not saved (%1) — the order is still on Table %2")
                             .arg(currentReason())
                             .arg(table));
        co_return false;
    }
    if (alive.expired())
        co_return true;
    m_s.port().busy(std::nullopt);
    m_paying.remove(table);
    m_shift.addSale(shiftSale(invoice.invoiceNo, f, result, settled, now, part));
    m_s.changed(table);
    if (!invoice.journalWritten)
        m_s.port().snack(
            QStringLiteral("Warning: could not write the invoice backup log — report to support"));
    if (m_s.sync) [[maybe_unused]]
        auto upload = uploadThen(m_s.sync, alive, afterUpload);
    if (result.print || m_s.settings.autoPrintInvoice()) {
        PaidBill printed = paidBill(invoice.invoiceNo, result);
        printed.part = part;
        printed.figures = f;
        co_await m_print.printPaidBill(table, order, printed);
    }
    co_return true;
}

} // namespace kivora
