/*
 * Edits the current table's whole order. Each number edit prompts through the state's port, reads
 * the answer with readTypedNumber, writes it into the book's order and calls changed() before
 * logging. Cancelling a prompt leaves the order as it was; an unreadable number does too, and
 * shows a snack naming what was refused. The table is taken before the prompt, so the edit lands
 * on the table that was current when it began even if another is current by the time the answer
 * comes back. Splitting hands its bills to payBills, which the owner sets; customer return only
 * shows a notice.
 */
#include "order_edits.h"

#include "platform/launcher.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "typed_number.h"

namespace kivora {

// The prompt is prefilled with the current discount, 0 when none is set. Whatever is typed is
// clamped to 0..100 before it is stored and logged, so 150 becomes 100 and is logged as "100%".
QCoro::Task<> OrderEdits::editDiscount() {
    if (!co_await m_checks.checkAllowed(m_s.settings.mayDiscount(), QStringLiteral("discount")))
        co_return;
    const qint64 table = m_s.current();
    const auto typed =
        co_await m_s.port().askNumber({.title = QStringLiteral("Discount (%)"),
                                       .text = editableNumber(m_s.peek(table).disc.value_or(0)),
                                       .suffix = QStringLiteral("%")});
    if (!typed)
        co_return;
    const auto read = readTypedNumber(*typed, false, 0.0);
    if (!read) {
        m_s.port().snack(refusedNumber(*typed));
        co_return;
    }
    const double disc = std::clamp(*read, 0.0, 100.0);
    m_s.book.order(table).disc = disc;
    m_s.changed(table);
    co_await m_s.log(QStringLiteral("discount_override"),
                     {.newV = decimalText(disc) + QLatin1Char('%')});
}

// Changing VAT uses the discount permission and, beyond that, must pass withinEditWindow, which
// asks nothing and can stop the edit before any prompt. The prefill is the VAT the table's figures
// already use, left blank when it is 0 so the hint shows instead.
QCoro::Task<> OrderEdits::editVat() {
    if (!co_await m_checks.checkAllowed(m_s.settings.mayDiscount(), QStringLiteral("change VAT")))
        co_return;
    if (!m_checks.withinEditWindow())
        co_return;
    const qint64 table = m_s.current();
    const double pct = m_s.figuresOf(table).vatPct;
    const auto typed =
        co_await m_s.port().askNumber({.title = QStringLiteral("VAT (%)"),
                                       .text = pct == 0 ? QString() : editableNumber(pct),
                                       .hint = QStringLiteral("vd: 10"),
                                       .suffix = QStringLiteral("%")});
    if (!typed)
        co_return;
    const auto read = readTypedNumber(*typed, false, 0.0);
    if (!read) {
        m_s.port().snack(refusedNumber(*typed));
        co_return;
    }
    // Clamped like the discount: -5 is stored as 0, 120 as 100.
    const double vat = std::clamp(*read, 0.0, 100.0);
    m_s.book.order(table).vat = vat;
    m_s.changed(table);
    co_await m_s.log(QStringLiteral("vat_override"), {.newV = decimalText(vat) + QLatin1Char('%')});
}

// Nothing is asked up front: a surcharge of zero or more needs no permission. The prefill has two
// decimals and is blank when the surcharge is 0. The amount is never clamped, and negative values
// are accepted here (allowMinus) so that the check below can gate them.
QCoro::Task<> OrderEdits::editSurcharge() {
    const qint64 table = m_s.current();
    const double now = m_s.peek(table).surcharge.value_or(0);
    const auto typed =
        co_await m_s.port().askNumber({.title = QStringLiteral("Surcharge"),
                                       .text = now == 0 ? QString() : editableNumber(now, 2),
                                       .hint = QStringLiteral("e.g. 1.00 (service fee, delivery…)"),
                                       .prefix = QStringLiteral("$ "),
                                       .allowMinus = true});
    if (!typed)
        co_return;
    const auto read = readTypedNumber(*typed, true, 0.0);
    if (!read) {
        m_s.port().snack(refusedNumber(*typed));
        co_return;
    }
    const double amount = *read;
    // A negative surcharge is a discount by another name: the same permission.
    if (amount < 0 && !co_await m_checks.checkAllowed(m_s.settings.mayDiscount(),
                                                      QStringLiteral("a negative surcharge")))
        co_return;
    m_s.book.order(table).surcharge = amount;
    m_s.changed(table);
    co_await m_s.log(QStringLiteral("surcharge"), {.amount = amount});
}

QCoro::Task<> OrderEdits::editOrderNote() {
    if (!co_await m_checks.checkAllowed(m_s.settings.mayEditNote(),
                                        QStringLiteral("edit the order note")))
        co_return;
    const qint64 table = m_s.current();
    const auto typed =
        co_await m_s.port().askText({.title = QStringLiteral("Order note"),
                                     .text = m_s.peek(table).note.value_or(QString()),
                                     .hint = QStringLiteral("e.g. deliver at 18:00, VIP guest…"),
                                     .maxLines = 3});
    if (!typed)
        co_return;
    // Surrounding blanks are dropped; an all-blank answer is stored as an empty note, not as no
    // note.
    const QString note = typed->trimmed();
    m_s.book.order(table).note = note;
    m_s.changed(table);
    co_await m_s.log(QStringLiteral("order_note"), {.newV = note});
}

// The order and the settings are copied before the dialog, so its preview of each bill is worked
// out from that snapshot, not from the live table. The alive token is taken first so that nothing
// is written or paid once the state it belongs to is gone.
QCoro::Task<> OrderEdits::splitBill() {
    if (m_s.peek().lines.isEmpty()) {
        m_s.port().snack(QStringLiteral("No items"));
        co_return;
    }
    const auto alive = m_s.alive();
    const qint64 table = m_s.current();
    const TableOrder order = m_s.peek(table);
    const StoreSettings settings = m_s.settings;
    const auto plan =
        co_await m_s.port().splitBill({table, order.lines, [order, settings](const SplitPlan& p) {
                                           return shareFigures(order, settings, p);
                                       }});
    // A cancelled dialog, a plan with no bills, or a state that went away while the dialog was
    // open ends the split with no log and no payment.
    if (!plan || plan->bills.isEmpty() || alive.expired())
        co_return;
    // The bills were made of the lines shown; lines that came in meanwhile (a web order, the
    // server's copy) would belong to no bill.
    if (m_s.peek(table).lines != order.lines) {
        m_s.port().snack(
            QStringLiteral("Table %1 changed while it was being split — split again").arg(table));
        co_return;
    }
    co_await m_s.log(QStringLiteral("split_bill"),
                     {.newV = QStringLiteral("%1 bills").arg(plan->bills.size()),
                      .amount = m_s.figuresOf(table).total});
    // The alive token is checked again because logging awaited; when payBills is unset, the split
    // is only logged.
    if (!alive.expired() && payBills)
        co_await payBills(*plan);
}

// Asks no permission and writes no log. A table without a customer is left alone, so changed() is
// not fired for nothing.
void OrderEdits::removeCustomer() {
    const qint64 table = m_s.current();
    if (!m_s.peek(table).customer)
        return;
    m_s.book.order(table).customer.reset();
    m_s.changed(table);
}

// Both checks run in this order and stop at the first refusal; passing both only shows the notice.
// Nothing is booked, changed or logged.
QCoro::Task<> OrderEdits::returnGoods() {
    if (!co_await m_checks.checkAllowed(m_s.settings.mayTakeReturns(),
                                        QStringLiteral("customer return")))
        co_return;
    if (!co_await m_checks.checkAllowed(m_s.settings.mayChangePaidOrders(),
                                        QStringLiteral("change a paid order")))
        co_return;
    co_await m_s.port().info(
        QStringLiteral("Return"),
        QStringLiteral(
            "Returns are not switched on yet.\n\nA return has to be booked against the original "
            "invoice so the sale, the stock and the takings all move together. Until the server "
            "can do that, this screen would only write a note on this one machine: the takings "
            "on the web would stay unchanged, and the store would believe the refund had been "
            "recorded.\n\nFor now, refund from the web back office, on the invoice itself."));
}

// Tries osk.exe directly, then through "cmd /c start". When both fail, the snack shows the first
// attempt's error; the second attempt's error is not shown.
void OrderEdits::openKeyboard() {
    if (m_launcher.startDetached(QStringLiteral("osk.exe"), {}))
        return;
    const QString firstError = m_launcher.lastError();
    if (m_launcher.startDetached(
            QStringLiteral("cmd"),
            {QStringLiteral("/c"), QStringLiteral("start"), QStringLiteral("osk.exe")}))
        return;
    m_s.port().snack(QStringLiteral("Could not open the on-screen keyboard: ") + firstError);
}

} // namespace kivora
