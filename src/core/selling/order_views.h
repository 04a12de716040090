#pragma once

#include "table_book.h"

#include <QList>
#include <QString>
#include <optional>

namespace kivora {

class Session;

// One row of the open-orders list.
struct OpenOrderRow {
    qint64 table = 0;
    bool serving = false;
    QString title;  // "Table 3 — DH...."
    QString detail; // "2 items · Anna"
    QString amount; // "$12.50"
    bool operator==(const OpenOrderRow&) const = default;
};

// Tables that have lines, in the order they were first used.
QList<OpenOrderRow> openOrdersList(const TableBook& book);
// Σ price × qty − line discount of a table, unrounded (tiles, tooltips and the list).
double linesAmount(const TableOrder& order);
// The customer the order panel names, with its remove button: none for a walk-in guest (the
// open-table dialog writes "Walk-in" when nobody was picked).
std::optional<QString> namedCustomer(const TableOrder& order);
// The party size beside the table name on the order panel ("1 guest", "4 guests") while the
// table is open; nothing otherwise, as a free table keeps only the last party's count to
// prefill its next opening.
std::optional<QString> guestsText(const TableOrder& order);
// The store label of the bottom bar.
QString storeLabel(const Session& session);
// The tooltip of a line row of the order panel.
QString lineTooltip(const CartLine& line);
// One figure under the order panel's lines.
struct SummaryRow {
    QString label;
    QString value;
    bool strong = false;
    bool operator==(const SummaryRow&) const = default;
};
// The figures under the lines: a surcharge of either sign and a VAT show only when set, so
// amount − reduction + surcharge + VAT always adds up to the total shown.
QList<SummaryRow> orderSummary(const BillFigures& f);

// "Kitch." or "Kitch.(n)" with the units not yet sent to the kitchen.
QString kitchenButtonLabel(const TableOrder& order);

} // namespace kivora
