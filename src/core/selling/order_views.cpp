/*
 * Derives the text and figures the selling screen shows from a table's order, the table book, the
 * session or a set of bill figures. Each function only reads its inputs and keeps no state.
 */
#include "order_views.h"

#include "shell/session.h"
#include "typed_number.h"

#include <QStringList>

namespace kivora {

// Left unrounded, unlike draftTotal, which rounds the same sum to four decimals.
double linesAmount(const TableOrder& order) {
    double sum = 0;
    for (const CartLine& l : order.lines)
        sum += l.price * double(l.qty) - l.reduction;
    return sum;
}

QList<OpenOrderRow> openOrdersList(const TableBook& book) {
    QList<OpenOrderRow> rows;
    // Tables follow book.firstUsed; one with no stored order or no lines is skipped, so an opened
    // table without items is not listed.
    for (const qint64 table : book.firstUsed) {
        const TableOrder* o = book.find(table);
        if (!o || o->lines.isEmpty())
            continue;
        qint64 qty = 0;
        for (const CartLine& l : o->lines)
            qty += l.qty;
        OpenOrderRow row;
        row.table = table;
        row.serving = o->serving;
        row.title = QStringLiteral("Table %1 — %2").arg(table).arg(o->code.value_or(QString()));
        row.detail = QStringLiteral("%1 items").arg(qty);
        if (o->customer && !o->customer->isEmpty())
            row.detail += QStringLiteral(" · ") + *o->customer;
        row.amount = QLatin1Char('$') + m2(linesAmount(*o));
        rows.append(row);
    }
    return rows;
}

// A customer of only spaces counts as none; a named one is returned untrimmed.
std::optional<QString> namedCustomer(const TableOrder& order) {
    if (!order.customer || order.customer->trimmed().isEmpty() ||
        *order.customer == QLatin1String("Walk-in"))
        return std::nullopt;
    return order.customer;
}

std::optional<QString> guestsText(const TableOrder& order) {
    if (!order.isOpen() || !order.guests)
        return std::nullopt;
    return *order.guests == 1 ? QStringLiteral("1 guest")
                              : QStringLiteral("%1 guests").arg(*order.guests);
}

QString storeLabel(const Session& session) {
    QString store = session.storeName().value_or(QString());
    if (store.isEmpty())
        store =
            QStringLiteral("Store ") +
            (session.franchiseId() ? QString::number(*session.franchiseId()) : QStringLiteral("?"));
    const QString chain = session.chainCode().value_or(QString());
    return chain.isEmpty() ? store : chain + QStringLiteral(" · ") + store;
}

QString lineTooltip(const CartLine& line) {
    QStringList parts{line.name};
    if (!line.note.isEmpty())
        parts << QStringLiteral("Note: ") + line.note;
    // Example: qty 2 at 3.5 reads "2 × 3.50"; a reduction of 0.5 is shown whole, halves away from
    // zero, as "−1".
    QString last = QStringLiteral("%1 × %2").arg(line.qty).arg(m2(line.price));
    if (line.reduction > 0)
        last += QStringLiteral("  −") + m0(line.reduction);
    parts << last;
    return parts.join(QLatin1Char('\n'));
}

QString kitchenButtonLabel(const TableOrder& order) {
    qint64 unsent = 0;
    for (const CartLine& l : order.lines)
        if (!l.kitchenSent)
            unsent += l.qty;
    return unsent > 0 ? QStringLiteral("Kitch.(%1)").arg(unsent) : QStringLiteral("Kitch.");
}

// The product amount and reduction rows always appear, a zero reduction as "0.00"; the total
// quantity follows the strong total row.
QList<SummaryRow> orderSummary(const BillFigures& f) {
    QList<SummaryRow> rows{{QStringLiteral("Product amount"), m2(f.subtotal)},
                           {QStringLiteral("Product reduction"), m2(f.reduction)}};
    if (f.surcharge != 0)
        rows.append({QStringLiteral("Surcharge"), m2(f.surcharge)});
    if (f.vatPct > 0)
        rows.append({QStringLiteral("VAT (%1%)").arg(editableNumber(f.vatPct)), m2(f.vatVal)});
    rows.append({QStringLiteral("Total Amount"), m2(f.total), true});
    rows.append({QStringLiteral("Total quantity"), QString::number(f.qty)});
    return rows;
}

} // namespace kivora
