#pragma once

#include "order_model.h"

namespace kivora {

class StoreSettings;

// A table split into bills. Each bill holds whole lines or part quantities of the table's
// lines; what no bill takes (`rest`) stays on the table. Bills are paid one after the other,
// each as an invoice of its own.
struct SplitPlan {
    static constexpr int kMaxBills = 10;

    QList<QList<CartLine>> bills;
    QList<CartLine> rest;

    // Per bill of the table's lines, the units it takes (`units[b][i]` of line i); units no
    // bill takes are the rest. Nothing when a line is given out more than it has.
    static std::optional<SplitPlan> byItems(const QList<CartLine>& lines,
                                            const QList<QList<qint64>>& units);
    // `n` bills of the same amount. A line whose quantity divides by `n` goes into each with
    // its price; any other line goes into each as one unit carrying its share of the amount
    // (the invoice's quantities are whole numbers), named with the share.
    static SplitPlan evenly(const QList<CartLine>& lines, int n);
};

// The figures of each bill, then of the rest when there is one: the order discount and VAT
// percentages apply to each as to the whole, the surcharge is shared in proportion to the
// amounts after discount, and the last one takes the rounding, so they add up exactly to the
// table's figures.
QList<BillFigures> shareFigures(const TableOrder& table, const StoreSettings& settings,
                                const SplitPlan& plan);

// What stays on the table once bills [0, paid) of the plan are paid: the later bills and the
// rest, lines of the same dish merged back, the surcharge less the paid bills' shares. The
// table is mirrored again as a new order (its old mirror closes with the first bill).
TableOrder tableAfterBills(const TableOrder& table, const SplitPlan& plan,
                           const QList<BillFigures>& figures, int paid);

// "Bill 2 of 3".
QString billLabel(int index, int count);

} // namespace kivora
