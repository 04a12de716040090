/*
 * Turns staff actions on table tiles and menus into changes to the selling state's TableBook. Each
 * change is followed by changed() for the affected tables so their tiles redraw, and most actions
 * add an audit log entry. Dialogs and messages go through the prompt port. Permission rules come
 * from the store settings and SellingChecks. The table an action works on is read before the first
 * wait, so a change of current table during a dialog does not redirect the action.
 */
#include "table_actions.h"

#include "db/app_db.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "selling_state.h"
#include "shell/session.h"

namespace kivora {

namespace {

// The default customer when the open-table dialog has none to prefill.
const QString kWalkIn = QStringLiteral("Walk-in");

// Day/month and 24-hour time, with no year, as used in booking messages and logs.
QString bookingText(const QDateTime& at) {
    return at.toString(QStringLiteral("dd/MM HH:mm"));
}

// Text that is not a number counts as 1 guest. Parsed values such as 0 pass through unchanged;
// openTable later raises them to at least 1.
qint64 guestsOr1(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : 1;
}

} // namespace

QCoro::Task<> TableActions::tapTile(qint64 table) {
    // A table counts as open by its order's own rule, not by whether it has items.
    if (m_s.book.isOpen(table))
        co_await tapOpenTable(table);
    else
        co_await openTableDialog(table);
}

QCoro::Task<> TableActions::doubleTapFreeTile(qint64 table) {
    // Opens immediately with the defaults, 1 guest and Walk-in, skipping the dialog.
    if (m_s.doubleClickMode && !m_s.book.isOpen(table))
        co_await openTable(table);
}

QCoro::Task<> TableActions::tapOpenTable(qint64 table) {
    // tap() remembers this tap, so a double is two taps on the same table within the book's time
    // limit.
    const bool isDouble = m_s.book.tap(table, m_s.clock().nowMs(), m_s.doubleClickMode);
    if (isDouble) {
        // A double tap asks for payment only on the table already current; the first tap of the
        // pair normally made it current.
        if (table == m_s.current())
            Q_EMIT m_s.payRequested(table);
        co_return;
    }
    // A single tap enters the table and switches to the tables view only after the ownership
    // check.
    if (co_await mayEnter(table)) {
        m_s.select(table);
        m_s.setView(SellingState::tables);
    }
}

QCoro::Task<bool> TableActions::mayEnter(qint64 table) {
    // Staff may enter a table they opened, one with no recorded opener, or any table when the
    // settings allow editing others' orders.
    if (m_s.book.isMine(table, m_s.session().userId()) || m_s.settings.mayEditOthersOrders())
        co_return true;
    co_await m_s.port().info(
        QStringLiteral("Not allowed"),
        QStringLiteral("Table %1 was opened by staff #%2.\n\nThe store configuration does not "
                       "allow viewing or editing orders of other staff.")
            .arg(table)
            .arg(m_s.peek(table).openedBy.value_or(0)));
    co_return false;
}

QCoro::Task<> TableActions::openTableDialog(qint64 table, OpenTableTab tab) {
    // The dialog is prefilled from the table's existing order: its guests or 1, its customer or
    // Walk-in, and its booking time or one hour from now.
    const TableOrder& o = m_s.peek(table);
    const QDateTime now = m_s.now();
    OpenTableAsk ask;
    ask.table = table;
    ask.guests = QString::number(o.guests.value_or(1));
    ask.customer = o.customer.value_or(kWalkIn);
    ask.reserveAt = m_s.book.booked.value(table, now.addSecs(3600));
    // A stored booking with an invalid time is also replaced by one hour from now.
    if (!ask.reserveAt.isValid())
        ask.reserveAt = now.addSecs(3600);
    ask.tab = tab;
    // Bookings can be picked from yesterday to a year ahead.
    ask.firstDate = now.date().addDays(-1);
    ask.lastDate = now.date().addDays(365);
    const auto answer = co_await m_s.port().openTable(ask);
    if (!answer)
        co_return;
    // The arrange tab opens the table right away; any other tab makes a booking.
    if (answer->tab == OpenTableTab::arrange) {
        co_await openTable(table, guestsOr1(answer->guests), answer->customer);
        co_return;
    }
    const qint64 guests = guestsOr1(answer->guests);
    // A booking stores the time and writes guests and customer onto the table's order. order()
    // creates the order if needed, but the table is not opened and gets no code.
    m_s.book.booked.insert(table, answer->reserveAt);
    TableOrder& booked = m_s.book.order(table);
    booked.guests = guests;
    booked.customer = answer->customer;
    m_s.changed(table);
    const QString at = bookingText(answer->reserveAt);
    m_s.port().snack(QStringLiteral("Table %1 booked at %2").arg(table).arg(at));
    co_await m_s.log(QStringLiteral("book_table"),
                     {.newV = QStringLiteral("Table %1 • %2 • %3 guests • %4")
                                  .arg(table)
                                  .arg(at)
                                  .arg(guests)
                                  .arg(answer->customer)});
}

QCoro::Task<> TableActions::openTable(qint64 table, qint64 guests, QString customer) {
    const Session& session = m_s.session();
    // book.openTable also makes this the current table and gives it an order code if it has none.
    m_s.book.openTable(table, guests, customer, m_s.codes, m_s.now(), session.franchiseId(),
                       session.posNo(), session.userId());
    Q_EMIT m_s.currentChanged(table);
    m_s.setView(SellingState::tables);
    m_s.changed(table);
    co_await m_s.log(QStringLiteral("open_table"),
                     {.newV = QStringLiteral("Table %1 • %2 guests • %3")
                                  .arg(table)
                                  .arg(*m_s.peek(table).guests)
                                  .arg(customer)});
}

QCoro::Task<> TableActions::bookTable() {
    // Only tables with items are offered as busy, so a booked table with no items can still be
    // picked.
    const auto table = co_await m_s.port().pickFreeTable(m_s.book.busyTables());
    if (table)
        co_await openTableDialog(*table, OpenTableTab::book);
}

QCoro::Task<> TableActions::arrangeTable() {
    const auto table = co_await m_s.port().pickFreeTable(m_s.book.busyTables());
    if (table)
        co_await openTableDialog(*table, OpenTableTab::arrange);
}

QCoro::Task<> TableActions::changeTable() {
    const qint64 from = m_s.current();
    const auto to = co_await m_s.port().pickTable(QStringLiteral("Move to which table?"));
    // Cancelling or picking the same table does nothing.
    if (!to || *to == from)
        co_return;
    const Session& session = m_s.session();
    const auto result =
        m_s.book.moveTable(from, *to, m_s.codes, m_s.now(), session.franchiseId(), session.posNo());
    // A target that already has items is refused with an explanation. Any other refusal, such as a
    // table number of 0 or less, ends silently.
    if (result == TableBook::MoveResult::occupied) {
        co_await m_s.port().info(QStringLiteral("Table %1 is occupied").arg(*to), moveRefusal(*to));
        co_return;
    }
    if (result != TableBook::MoveResult::moved)
        co_return;
    Q_EMIT m_s.currentChanged(*to);
    m_s.changed(*to);
    // Both tiles are marked changed: the old table is now empty.
    m_s.changed(from);
    m_s.port().snack(QStringLiteral("Moved to Table %1 (audited).").arg(*to));
    co_await m_s.log(QStringLiteral("transfer_table"),
                     {.newV = QStringLiteral("Table %1").arg(*to)});
}

QCoro::Task<> TableActions::joinTable() {
    const qint64 into = m_s.current();
    const auto other = co_await m_s.port().pickTable(QStringLiteral("Merge with which table?"));
    // mergeTables refuses only a table number of 0 or less or the same table, so merging an empty
    // table still succeeds and is logged.
    if (!other || *other == into || !m_s.book.mergeTables(into, *other))
        co_return;
    m_s.changed(into);
    m_s.changed(*other);
    m_s.port().snack(
        QStringLiteral("Table %1 merged into Table %2 (audited).").arg(*other).arg(into));
    co_await m_s.log(QStringLiteral("merge_table"),
                     {.newV = QStringLiteral("Table %1 -> Table %2").arg(*other).arg(into)});
}

void TableActions::toggleServing() {
    const qint64 table = m_s.current();
    // The check comes before m_s.order(), so a table without items is refused without touching its
    // order.
    if (m_s.peek(table).lines.isEmpty()) {
        m_s.port().snack(QStringLiteral("No items on this table"));
        return;
    }
    TableOrder& o = m_s.order();
    o.serving = !o.serving;
    m_s.changed(table);
    // logLater records the change without this non-coroutine method waiting.
    m_s.logLater(o.serving ? QStringLiteral("serving_on") : QStringLiteral("serving_off"));
    m_s.port().snack(o.serving ? QStringLiteral("Table %1: serving").arg(table)
                               : QStringLiteral("Table %1: back to ordering").arg(table));
}

QCoro::Task<> TableActions::deleteOrder() {
    const qint64 table = m_s.current();
    // Checks run cheapest first: the permission, the kitchen rule, the edit window and the
    // free-table case are all settled before the confirmation dialog. The approval password comes
    // last.
    if (!co_await m_checks.checkAllowed(m_s.settings.mayChangeOpenOrders(),
                                        QStringLiteral("void an open order")))
        co_return;
    const TableOrder& o = m_s.peek(table);
    const bool hasLines = !o.lines.isEmpty();
    // Once any line has been sent to the kitchen, voiding is refused unless the settings allow
    // changes after kitchen printing.
    if (hasLines && !m_s.settings.mayChangeAfterKitchen() &&
        std::any_of(o.lines.begin(), o.lines.end(),
                    [](const CartLine& l) { return l.kitchenSent; })) {
        co_await m_s.port().info(
            QStringLiteral("Not allowed"),
            QStringLiteral("Some items were already sent to the kitchen.\n\nThe store "
                           "configuration does not allow changing an order after kitchen "
                           "printing."));
        co_return;
    }
    if (hasLines && !m_checks.withinEditWindow())
        co_return;
    // A table with no items that was never opened has nothing to close.
    if (!hasLines && !o.openedAt) {
        m_s.port().snack(QStringLiteral("Table %1 is free").arg(table));
        co_return;
    }
    // The confirmation wording differs between voiding items and closing an empty open table.
    const auto confirmed =
        hasLines ? co_await m_s.port().dialog(
                       QStringLiteral("Void the order on Table %1?").arg(table),
                       QStringLiteral("Every item on this table will be removed."))
                 : co_await m_s.port().dialog(
                       QStringLiteral("Close Table %1?").arg(table),
                       QStringLiteral("This table has no items. Close it to make it free again."));
    // A dismissed dialog gives no value and counts as no.
    if (!confirmed.value_or(false))
        co_return;
    if (hasLines && m_s.settings.changeNeedsPassword() &&
        !co_await m_checks.askApprovalPassword(m_s.settings.changePasswordHash()))
        co_return;
    // The code and total are read before clearTable wipes the order, so the log still names what
    // was voided.
    const auto code = m_s.peek(table).code;
    const double total = m_s.figuresOf(table).total;
    // Passing true keeps the order's uuid; clearTable always keeps the guest count.
    m_s.book.clearTable(table, true);
    m_s.changed(table);
    if (hasLines)
        m_s.port().snack(QStringLiteral("Order voided (audited)."));
    co_await m_s.logFor(hasLines ? QStringLiteral("void_order")
                                 : QStringLiteral("close_empty_table"),
                        table, code, {.amount = total});
}

void TableActions::markDone(qint64 table) {
    // Clears both the serving flag and the bill-printed mark.
    m_s.book.markDone(table);
    m_s.changed(table);
}

QCoro::Task<> TableActions::toggleDoubleClick() {
    m_s.doubleClickMode = !m_s.doubleClickMode;
    // The tiles wait for a second tap only once they are drawn in the new mode.
    Q_EMIT m_s.redraw();
    try {
        // Stored as "1" or "0" under kDoubleClickKey.
        co_await m_s.db().setSetting(QString::fromLatin1(kDoubleClickKey),
                                     m_s.doubleClickMode ? QStringLiteral("1")
                                                         : QStringLiteral("0"));
    } catch (...) {
        qCWarning(lcSelling).noquote() << "TableActions::toggleDoubleClick:" << currentError();
        // The mode still changes for this run.
    }
}

QString TableActions::doubleClickTooltip() const {
    return m_s.doubleClickMode
               ? QStringLiteral("Double-click is ON\n  empty table  ->  opens straight away (1 "
                                "guest, Walk-in)\n  open table   ->  goes in, then opens the "
                                "payment box\nSingle click still works as before.\nClick to "
                                "turn OFF.")
               : QStringLiteral("Double-click is OFF\nTurn it on to open a table with two "
                                "clicks, and to pay an\nopen table with two clicks.");
}

QString TableActions::servingTooltip() const {
    const qint64 t = m_s.current();
    // Describes the current table's state at the moment the tooltip is asked for.
    return m_s.peek(t).serving
               ? QStringLiteral("Table %1 is marked SERVING (blue).\nPress to go back to "
                                "ordering.")
                     .arg(t)
               : QStringLiteral("Mark table %1 as SERVING — the tile turns blue so the\nfloor "
                                "staff can see food is already on the way.\nSet automatically "
                                "when the kitchen print succeeds.")
                     .arg(t);
}

} // namespace kivora
