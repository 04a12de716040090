/*
 * Splits a table's order into bills and works out each bill's money figures. SplitPlan::byItems
 * hands out units of each line to bills, and SplitPlan::evenly cuts every line into n equal
 * shares. shareFigures turns a plan into figures that add up to the table's own. tableAfterBills
 * rebuilds the table from the unpaid bills plus the rest. In each of these the last share takes
 * what rounding left over, so the parts sum back to the whole.
 */
#include "bill_split.h"

#include "sync/store_settings.h"

namespace kivora {

namespace {
// Two rows of the same dish, price, note and kitchen state are one line of the order.
bool sameDish(const CartLine& a, const CartLine& b) {
    return a.productId == b.productId && a.variationId == b.variationId && a.name == b.name &&
           a.category == b.category && a.price == b.price && a.note == b.note &&
           a.kitchenSent == b.kitchenSent;
}

// Merges into the first line of the same dish by adding quantity and reduction. The price is per
// unit, so it is left as it is. A line with no match is appended, which keeps the order of first
// appearance.
void addMerged(QList<CartLine>& into, const CartLine& line) {
    for (CartLine& l : into)
        if (sameDish(l, line)) {
            l.qty += line.qty;
            l.reduction = roundMoney(l.reduction + line.reduction);
            return;
        }
    into.append(line);
}

// A bill's figures: the table's discount and VAT rates, and its share of the table's surcharge
// by the bill's part of the table's base (evenly when the base is zero).
BillFigures figuresOfLines(const QList<CartLine>& lines, const BillFigures& whole, double wholeBase,
                           int groups) {
    // The lambda gets a bill's base and returns its surcharge share. Example: a surcharge of 10
    // with a bill base of 30 out of a table base of 120 gives 2.5. With a zero table base and 4
    // groups, each group also gets 2.5.
    return BillFigures::ofLines(lines, whole.discPct, whole.vatPct, [&](double base) {
        return roundMoney(wholeBase != 0 ? whole.surcharge * base / wholeBase
                                         : whole.surcharge / double(groups));
    });
}
} // namespace

std::optional<SplitPlan> SplitPlan::byItems(const QList<CartLine>& lines,
                                            const QList<QList<qint64>>& units) {
    SplitPlan plan;
    // Per line, the units and the discount not yet handed to a bill; later bills only see what
    // earlier ones left.
    QList<qint64> left;
    QList<double> reductionLeft;
    for (const CartLine& l : lines) {
        left.append(l.qty);
        reductionLeft.append(l.reduction);
    }
    for (const QList<qint64>& bill : units) {
        QList<CartLine> taken;
        // A bill list shorter than the lines takes nothing of the remaining lines, and entries
        // past the last line are ignored.
        for (qsizetype i = 0; i < lines.size() && i < bill.size(); ++i) {
            const qint64 u = bill[i];
            // A negative count, or one above what earlier bills left of the line, rejects the
            // whole plan.
            if (u < 0 || u > left[i])
                return std::nullopt;
            if (u == 0)
                continue;
            CartLine part = lines[i];
            part.qty = u;
            // The line's discount goes with its units; the last units take what is left.
            part.reduction =
                u == left[i] ? reductionLeft[i]
                             : roundMoney(lines[i].reduction * double(u) / double(lines[i].qty));
            left[i] -= u;
            reductionLeft[i] = roundMoney(reductionLeft[i] - part.reduction);
            taken.append(part);
        }
        // Bills that took nothing are dropped, so plan.bills can hold fewer entries than units.
        if (!taken.isEmpty())
            plan.bills.append(taken);
    }
    // Units no bill took stay on the table with the discount still unassigned.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (left[i] > 0) {
            CartLine part = lines[i];
            part.qty = left[i];
            part.reduction = reductionLeft[i];
            plan.rest.append(part);
        }
    return plan;
}

SplitPlan SplitPlan::evenly(const QList<CartLine>& lines, int n) {
    SplitPlan plan;
    // n of zero or less gives one bill, and more than kMaxBills gives kMaxBills.
    n = std::clamp(n, 1, kMaxBills);
    plan.bills.resize(n);
    for (const CartLine& l : lines) {
        // Example: qty 4 and n 2 put 2 units at the line price in each bill. Qty 3 at price 5 with
        // n 2 puts 1 unit at 7.5 in each bill, named with "(3 × 1/2)".
        const bool whole = l.qty % n == 0;
        const double amount = l.price * double(l.qty);
        const double share = roundMoney(amount / n);
        const double reductionShare = roundMoney(l.reduction / n);
        for (int b = 0; b < n; ++b) {
            const bool last = b == n - 1;
            CartLine part = l;
            part.reduction =
                last ? roundMoney(l.reduction - reductionShare * (n - 1)) : reductionShare;
            if (whole) {
                part.qty = l.qty / n;
            } else {
                part.qty = 1;
                part.price = last ? roundMoney(amount - share * (n - 1)) : share;
                part.name = QStringLiteral("%1 (%2 × 1/%3)").arg(l.name).arg(l.qty).arg(n);
            }
            plan.bills[b].append(part);
        }
    }
    return plan;
}

QList<BillFigures> shareFigures(const TableOrder& table, const StoreSettings& settings,
                                const SplitPlan& plan) {
    const BillFigures whole = BillFigures::of(table, settings);
    // The rest, when present, is figured as one more group after the bills.
    QList<QList<CartLine>> groups = plan.bills;
    if (!plan.rest.isEmpty())
        groups.append(plan.rest);
    QList<BillFigures> out;
    if (groups.isEmpty())
        return out;
    // The table's amount after line discounts, against which each group's surcharge share is
    // proportioned.
    const double wholeBase = whole.subtotal - whole.reduction;
    BillFigures sum;
    // Every group but the last is figured from its own lines, and its figures are summed.
    for (qsizetype g = 0; g + 1 < groups.size(); ++g) {
        const BillFigures f = figuresOfLines(groups[g], whole, wholeBase, int(groups.size()));
        sum.qty += f.qty;
        sum.subtotal += f.subtotal;
        sum.reduction += f.reduction;
        sum.surcharge += f.surcharge;
        sum.vatVal += f.vatVal;
        sum.total += f.total;
        sum.beforeTax += f.beforeTax;
        out.append(f);
    }
    // The last group takes the table's figures less the sum of the others, which absorbs every
    // rounding difference, quantity included. The percentages are copied as they are.
    BillFigures last;
    last.qty = whole.qty - sum.qty;
    last.discPct = whole.discPct;
    last.vatPct = whole.vatPct;
    last.subtotal = roundMoney(whole.subtotal - sum.subtotal);
    last.reduction = roundMoney(whole.reduction - sum.reduction);
    last.surcharge = roundMoney(whole.surcharge - sum.surcharge);
    last.vatVal = roundMoney(whole.vatVal - sum.vatVal);
    last.total = roundMoney(whole.total - sum.total);
    last.beforeTax = roundMoney(whole.beforeTax - sum.beforeTax);
    out.append(last);
    return out;
}

TableOrder tableAfterBills(const TableOrder& table, const SplitPlan& plan,
                           const QList<BillFigures>& figures, int paid) {
    TableOrder left = table;
    left.lines.clear();
    // Bills before `paid` are gone. The later bills and the rest are merged back dish by dish.
    for (qsizetype b = paid; b < plan.bills.size(); ++b)
        for (const CartLine& l : plan.bills[b])
            addMerged(left.lines, l);
    for (const CartLine& l : plan.rest)
        addMerged(left.lines, l);
    // The surcharge loses the paid bills' shares. It is written back only when the table had one,
    // so a table without a surcharge stays without.
    double surcharge = table.surcharge.value_or(0);
    for (int b = 0; b < paid && b < figures.size(); ++b)
        surcharge -= figures[b].surcharge;
    if (table.surcharge)
        left.surcharge = roundMoney(surcharge);
    // Clearing the id and flagging it unpushed is what makes the remaining table go out as a new
    // order.
    left.uuid.reset();
    left.notPushed = true;
    return left;
}

QString billLabel(int index, int count) {
    // `index` is zero-based; the label shows it one-based.
    return QStringLiteral("Bill %1 of %2").arg(index + 1).arg(count);
}

} // namespace kivora
