/*
 * Changes the lines of the current table: adding a product, changing a quantity, removing a line
 * and editing one. Each method copies the line before any prompt. After the prompt it finds the
 * line again with locate(), because the table's lines can change while a permission or editor
 * prompt is open; if the line is gone, the edit is dropped. Lowering a line already sent to the
 * kitchen goes through checkReduction. Raising or resetting a quantity clears kitchenSent. Every
 * write ends with changed() on the table, and reductions, removals, price changes and line
 * discounts are logged.
 */
#include "order_lines.h"

#include "approvals.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"
#include "shift.h"
#include "table_actions.h"
#include "typed_number.h"

namespace kivora {

namespace {
const QString kReduceWords = QStringLiteral("reduce the quantity of an item");
} // namespace

// Fast path first: the line is still at its old index. Otherwise the first line equal by value is
// taken, or -1 when none is left. Example: the copied line was at 2 and the line at 0 was removed
// meanwhile, so index 2 now holds another line and indexOf returns 1.
int OrderLines::locate(qint64 table, const CartLine& wanted, int hint) const {
    const QList<CartLine>& lines = m_s.peek(table).lines;
    if (hint >= 0 && hint < lines.size() && lines[hint] == wanted)
        return hint;
    return int(lines.indexOf(wanted));
}

// A blocked shift stops the sale. An unopened table gets the open dialog first, and the product is
// added once more only if that same table is still current and now opened. An order without a code
// gets one here.
QCoro::Task<> OrderLines::add(Prod product) {
    if (co_await m_shift.blocksSale())
        co_return;
    const qint64 table = m_s.current();
    if (!m_s.peek(table).openedAt) {
        co_await m_tables.openTableDialog(table);
        if (m_s.current() == table && m_s.peek(table).openedAt)
            co_await add(std::move(product));
        co_return;
    }
    TableOrder& o = m_s.order();
    if (!o.code)
        o.code = m_s.newCode();
    m_s.book.markOpened(table, m_s.now(), m_s.session().userId());
    // A product with the same variation and name raises that line by one and clears its
    // kitchenSent, instead of adding a second line.
    auto same = std::find_if(o.lines.begin(), o.lines.end(), [&](const CartLine& l) {
        return l.variationId == product.variationId && l.name == product.name;
    });
    if (same != o.lines.end()) {
        ++same->qty;
        same->kitchenSent = false;
    } else {
        o.lines.append({.productId = product.productId,
                        .variationId = product.variationId,
                        .name = product.name,
                        .category = product.category,
                        .price = product.price});
    }
    m_s.changed(table);
    // The pole display, when set, shows the product name and the table's new total.
    if (m_s.poleDisplay)
        m_s.poleDisplay(product.name,
                        m2(m_s.figures().total) + QLatin1Char(' ') + m_s.settings.currency());
}

QCoro::Task<> OrderLines::addFromList(Prod product) {
    const QString name = product.name;
    co_await add(std::move(product));
    m_s.port().snack(QStringLiteral("%1 added to Table %2").arg(name).arg(m_s.current()));
}

// A bad index or a delta of 0 does nothing, and only decreases need permission. A quantity that
// falls below 1 removes the line: qty 1 with delta -3 gives -2, so the line is removed and the log
// records 1 → 0.
QCoro::Task<> OrderLines::changeQty(int index, int delta) {
    const qint64 table = m_s.current();
    if (index < 0 || index >= m_s.peek(table).lines.size() || delta == 0)
        co_return;
    const CartLine before = m_s.peek(table).lines[index];
    if (delta < 0 && !co_await m_checks.checkReduction(before.kitchenSent, kReduceWords))
        co_return;
    const int at = locate(table, before, index);
    if (at < 0)
        co_return;
    TableOrder& o = m_s.book.order(table);
    CartLine& line = o.lines[at];
    line.qty += delta;
    if (delta > 0)
        line.kitchenSent = false;
    const qint64 after = line.qty;
    if (after < 1)
        o.lines.removeAt(at);
    m_s.changed(table);
    if (delta < 0)
        co_await m_s.log(QStringLiteral("reduce_qty"),
                         {.item = before.name,
                          .oldV = QString::number(before.qty),
                          .newV = QString::number(std::max<qint64>(after, 0))});
}

QCoro::Task<> OrderLines::removeLine(int index) {
    const qint64 table = m_s.current();
    if (index < 0 || index >= m_s.peek(table).lines.size())
        co_return;
    const CartLine line = m_s.peek(table).lines[index];
    if (!co_await m_checks.checkReduction(line.kitchenSent, QStringLiteral("remove an item")))
        co_return;
    const int at = locate(table, line, index);
    if (at < 0)
        co_return;
    m_s.book.order(table).lines.removeAt(at);
    m_s.changed(table);
    co_await m_s.log(QStringLiteral("delete_line"), {.item = line.name});
}

// The price and discount fields open for a manager even when the store settings forbid them.
QCoro::Task<> OrderLines::editLine(int index) {
    const qint64 table = m_s.current();
    if (index < 0 || index >= m_s.peek(table).lines.size())
        co_return;
    const CartLine line = m_s.peek(table).lines[index];
    const bool isManager = m_s.session().isManager();
    LineEditorAsk ask{.line = line,
                      .qty = QString::number(line.qty),
                      .note = line.note,
                      .discount = line.reduction == 0 ? QString() : editableNumber(line.reduction),
                      .price = editableNumber(line.price, 2),
                      .mayEditPrice = m_s.settings.mayEditPrice() || isManager,
                      .mayDiscount = m_s.settings.mayDiscount() || isManager};
    const auto answer = co_await m_s.port().editLine(ask);
    if (!answer)
        co_return;
    const int at = locate(table, line, index);
    if (at < 0)
        co_return;
    // removeLine is given the relocated index and asks its own permission.
    if (answer->kind == LineEditorAnswer::Kind::remove) {
        co_await removeLine(at);
        co_return;
    }
    const LineEdit e = saveLineEdit(line, answer->qty, answer->price, answer->discount,
                                    answer->note, ask.mayEditPrice, ask.mayDiscount);
    // saveLineEdit returns the reason in refused when the typed values are not accepted; nothing
    // is written then.
    if (!e.refused.isEmpty()) {
        m_s.port().snack(e.refused);
        co_return;
    }
    // Only a lower positive quantity asks here. A quantity of 0 is not treated as removal: it is
    // raised to 1 below.
    if (e.qty > 0 && e.qty < line.qty &&
        !co_await m_checks.checkReduction(line.kitchenSent, kReduceWords))
        co_return;
    // Located again because the permission prompt awaited.
    const int now = locate(table, line, at);
    if (now < 0)
        co_return;
    CartLine& target = m_s.book.order(table).lines[now];
    const qint64 qty = std::max<qint64>(e.qty, 1);
    if (qty != line.qty)
        target.kitchenSent = false;
    target.qty = qty;
    target.note = e.note.trimmed();
    target.reduction = e.reduction;
    target.price = e.price;
    m_s.changed(table);
    // The price is logged before the discount; the alive token keeps the second log from running
    // once the state is gone.
    const auto alive = m_s.alive();
    if (e.price != line.price)
        co_await m_s.log(QStringLiteral("price_override"),
                         {.item = line.name, .oldV = m2(line.price), .newV = m2(e.price)});
    if (e.reduction > 0 && !alive.expired())
        co_await m_s.log(QStringLiteral("line_discount"),
                         {.item = line.name, .amount = e.reduction});
}

} // namespace kivora
