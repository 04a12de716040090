/*
 * Turns the server's invoice JSON into list rows and reprint template fields, and runs the invoice
 * search and the reprint. runSearch numbers each search so that only the latest one fills
 * `invoices` or `error`. reprint refuses cancelled invoices and those without an id, then picks
 * the bill printer, fetches the invoice detail, lays it out with the store's bill template, sends
 * the bytes and logs the reprint. After each await the code checks that the selling state is still
 * alive before it touches anything.
 */
#include "invoice_lookup.h"

#include "api/pos_api.h"
#include "api/readable_error.h"
#include "order_model.h"
#include "platform/diagnostics.h"
#include "print_actions.h"
#include "printing/print_layout.h"
#include "printing/print_service.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "json/json_numbers.h"

#include <cmath>

namespace kivora {

namespace {
QString textOf(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

// Whole numbers without decimals, others as a plain decimal: never in exponent form, which a
// large quantity would otherwise get.
QString plainNumber(double v) {
    // The bound keeps the qint64 conversion exact: 3.0 gives "3", while 1e20 goes on to the
    // decimal branch.
    if (v == std::trunc(v) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    // Trailing zeros are cut: 2.5 gives "2.500000", which becomes "2.5".
    QString s = QString::number(v, 'f', 6);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    // Reached when every printed decimal was zero: 3.0000001 gives "3.000000", then "3.", then
    // "3".
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}
} // namespace

InvoiceRow invoiceRow(const QJsonObject& inv) {
    InvoiceRow r;
    r.invoiceNo = textOf(inv, "invoice_no");
    const QString date = textOf(inv, "date");
    r.date = date.size() < 16 ? date : date.left(16);
    r.customer = textOf(inv, "customer");
    const QJsonValue table = inv.value("table_name");
    // A missing or null table name shows a dash.
    r.table = table.isString() ? table.toString() : QStringLiteral("—");
    r.total = m2(inv.value("total").toDouble());
    r.discount = m2(inv.value("discount").toDouble());
    r.paid = m2(inv.value("paid").toDouble());
    const QString status = textOf(inv, "status");
    r.status = status.toUpper();
    // The test uses the status as received, before it is put in capitals.
    r.cancelled = status == QLatin1String("cancelled");
    r.statusColour = r.cancelled                       ? 0xFFEF5350
                     : status == QLatin1String("paid") ? 0xFF4ADE80
                                                       : 0xFFFBBF24;
    // A short payment a manager accepted: the invoice is closed with part of it unpaid.
    const double unpaid = roundMoney(inv.value("total").toDouble() - inv.value("paid").toDouble());
    if (!r.cancelled && unpaid >= 0.005) {
        r.status = QStringLiteral("UNPAID ") + m2(unpaid);
        r.statusColour = 0xFFFBBF24;
    }
    return r;
}

std::optional<ReprintFields> reprintFields(const QJsonObject& detail) {
    const QJsonObject inv = detail.value("invoice").toObject();
    // If any of the three amounts fails moneyIn, there is no reprint.
    const auto total = moneyIn(inv.value("final_total").toDouble());
    const auto discount = moneyIn(inv.value("discount_amount").toDouble());
    const auto tax = moneyIn(inv.value("tax_amount").toDouble());
    if (!total || !discount || !tax)
        return std::nullopt;
    ReprintFields f;
    double qty = 0;
    for (const QJsonValue& v : detail.value("lines").toArray()) {
        const QJsonObject l = v.toObject();
        const double lineQty = l.value("qty").toDouble();
        // Printed rounded; a quantity or price no sale can have makes the copy unprintable.
        const auto rounded = wholeIn(std::round(lineQty), -kMaxQuantity, kMaxQuantity);
        const auto price = moneyIn(l.value("price").toDouble());
        if (!rounded || !price)
            return std::nullopt;
        qty += lineQty;
        // Read through QVariant, so a name the server sends as a number still prints as text.
        f.lines.append({l.value("name").toVariant().toString(), *rounded, *price});
    }
    f.values = {
        {"customer", textOf(inv, "customer")},
        {"date", textOf(inv, "transaction_date")},
        {"staff", textOf(inv, "staff")},
        {"invoice_no", textOf(inv, "invoice_no")},
        {"table", textOf(inv, "table_name")},
        {"checkin", QString()},
        {"total_qty", plainNumber(qty)},
        {"product_amount", m2(*total + *discount - *tax)},
        {"reduction", *discount > 0 ? m2(*discount) : QString()},
        {"surcharge", QString()},
        {"vat", *tax > 0 ? m2(*tax) : QString()},
        {"grand_total", m2(*total) + QStringLiteral(" USD")},
        {"converted", *total > 0 ? QString::number(rielShown(*total)) + " KHR" : QString()}};
    return f;
}

InvoiceLookup::InvoiceLookup(SellingState& state) : m_s(state) {
    // A new lookup covers today only.
    from = to = state.now().date();
}

QCoro::Task<> InvoiceLookup::runSearch() {
    const auto alive = m_s.alive();
    if (!m_s.api)
        co_return;
    // Taken before any await; an answer is used only if no later search has started since.
    const quint64 mine = ++m_searchNo;
    loaded = true;
    loading = true;
    // Cleared at once, so an earlier failure is not shown while the new search runs.
    error.reset();
    Q_EMIT m_s.redraw();
    try {
        const QJsonArray found = co_await m_s.api->findInvoices(
            from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd")),
            search.trimmed());
        // A superseded answer is dropped and `loading` left as it is; the latest search clears it
        // when its own answer arrives.
        if (alive.expired() || mine != m_searchNo)
            co_return;
        invoices = found;
    } catch (...) {
        qCWarning(lcSelling).noquote() << "InvoiceLookup::runSearch:" << currentError();
        if (alive.expired() || mine != m_searchNo)
            co_return;
        error = readableError(std::current_exception(), m_s.serverAddress).message;
    }
    loading = false;
    Q_EMIT m_s.redraw();
}

QCoro::Task<> InvoiceLookup::reprint(QJsonObject invoice) {
    const auto alive = m_s.alive();
    // Checked before any printer or server work, so a cancelled invoice costs no request.
    if (textOf(invoice, "status") == QLatin1String("cancelled")) {
        co_await m_s.port().info(QStringLiteral("Cancelled invoice"),
                                 QStringLiteral("This invoice was cancelled — it cannot be "
                                                "reprinted."));
        co_return;
    }
    // The id must be a whole number from 1 to kMaxExactId; anything else ends the reprint.
    const auto id = wholeIn(invoice.value("id"), 1, kMaxExactId);
    if (!id) {
        m_s.port().snack(QStringLiteral("Could not load the invoice: it has no invoice id"));
        co_return;
    }
    const auto printer = co_await billPrinterOrSay(m_s);
    // An empty result ends the reprint; the state and the API are checked again after the wait.
    if (!printer || alive.expired() || !m_s.api)
        co_return;
    QByteArray bytes;
    QString invoiceNo;
    try {
        const QJsonObject detail = co_await m_s.api->invoiceDetail(*id);
        if (alive.expired())
            co_return;
        const auto fields = reprintFields(detail);
        if (!fields) {
            m_s.port().snack(
                QStringLiteral("Could not load the invoice: its amounts are out of range"));
            co_return;
        }
        const ReprintFields& f = *fields;
        // Kept outside the try for the final message and the log entry.
        invoiceNo = f.values.value("invoice_no");
        QList<PrintItem> items;
        for (const auto& l : f.lines)
            items.append({l.price, l.qty, l.name});
        bytes = buildTemplatedBill(layOutBill(m_s.billTemplate, f.values, items),
                                   m_s.billTemplate.feedLines);
    } catch (...) {
        qCWarning(lcSelling).noquote() << "InvoiceLookup::reprint:" << currentError();
        if (!alive.expired())
            m_s.port().snack(QStringLiteral("Could not load the invoice: ") +
                             readableError(std::current_exception(), m_s.serverAddress).message);
        co_return;
    }
    // The send is outside the try, so a printer failure is reported as a printer error and not as
    // a failure to load.
    const auto failed = co_await PrintService::send(printer->ip, printer->port, bytes);
    if (alive.expired())
        co_return;
    if (failed) {
        m_s.port().snack(QStringLiteral("Bill printer error: ") + *failed);
        co_return;
    }
    m_s.port().snack(QStringLiteral("Reprinted %1 ✓").arg(invoiceNo));
    // Logged only after the printer took the bytes.
    co_await m_s.log(QStringLiteral("reprint_invoice"), {.item = invoiceNo});
}

} // namespace kivora
