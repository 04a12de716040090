/*
 * Prints bills and kitchen tickets for a table and keeps the two print buttons' states. Each
 * coroutine takes a life token from the selling state and, after each await, stops if it has
 * expired before touching that state again. Orders are copied before printing, and the marks
 * afterwards (bill printed, lines sent, serving) go to whichever table holds that order by then,
 * as tableHolding finds it.
 */
#include "print_actions.h"

#include "printing/bill_print.h"
#include "printing/kitchen.h"
#include "printing/printer_config.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"

namespace kivora {

QCoro::Task<std::optional<BillPrinter>> billPrinterOrSay(SellingState& s) {
    const auto alive = s.alive();
    const QJsonObject bill = co_await PrinterConfig(s.db()).loadBill();
    if (alive.expired())
        co_return std::nullopt;
    const QString ip = bill.value(QStringLiteral("ip")).toString();
    // With no IP the cashier is pointed to the printer setting and nothing is returned, so callers
    // only check for an empty result.
    if (ip.isEmpty()) {
        s.port().snack(QStringLiteral("No bill printer IP — open ⚙ Printer Setting"));
        co_return std::nullopt;
    }
    co_return BillPrinter{ip, printerPort(bill.value(QStringLiteral("port")))};
}

void PrintActions::setBill(PrintBtnState s) {
    // Each button state change asks the selling screen to redraw.
    m_bill = s;
    Q_EMIT m_s.redraw();
}

void PrintActions::setKitchen(PrintBtnState s) {
    m_kitchen = s;
    Q_EMIT m_s.redraw();
}

QCoro::Task<> PrintActions::printBill(bool afterPayment) {
    const qint64 table = m_s.current();
    if (m_s.peek(table).lines.isEmpty()) {
        m_s.port().snack(QStringLiteral("No items"));
        co_return;
    }
    // A bill printed after payment skips the permission check; a provisional one must pass
    // checkAllowed with its setting.
    if (!afterPayment &&
        !co_await m_checks.checkAllowed(m_s.settings.mayPrintProvisional(),
                                        QStringLiteral("print a provisional bill")))
        co_return;
    co_await printOrder(table, m_s.peek(table), std::nullopt);
}

QCoro::Task<> PrintActions::printPaidBill(qint64 table, TableOrder order, PaidBill paid) {
    co_await printOrder(table, std::move(order), std::move(paid));
}

QCoro::Task<> PrintActions::printOrder(qint64 table, TableOrder o, std::optional<PaidBill> paid) {
    const auto alive = m_s.alive();
    if (m_s.settings.confirmBeforePrint()) {
        const auto ok = co_await m_s.port().dialog(
            QStringLiteral("Print the bill?"),
            QStringLiteral("Table %1 · %2 %3")
                .arg(table)
                .arg(m2(BillFigures::of(o, m_s.settings).total), m_s.settings.currency()));
        // A cancelled or dismissed dialog (no answer) ends the print.
        if (!ok.value_or(false) || alive.expired())
            co_return;
    }
    const auto printer = co_await billPrinterOrSay(m_s);
    if (!printer || alive.expired())
        co_return;
    // The button shows printing only once a printer is known, so a missing IP leaves it as it was.
    setBill(PrintBtnState::printing);
    QHash<QString, QString> values;
    for (const auto& [k, v] :
         billTemplateValues(o, table, m_s.settings, m_s.session(), m_s.now(), std::nullopt, paid))
        values.insert(k, v);
    QList<PrintItem> items;
    for (const CartLine& l : o.lines)
        items.append({l.price, l.qty, l.display()});
    const QByteArray bytes =
        buildTemplatedBill(layOutBill(m_s.billTemplate, values, items), m_s.billTemplate.feedLines);
    // The same bytes go out as many times as the invoice copies setting asks.
    const BillPrintOutcome out =
        co_await printCopies(bytes, printer->ip, printer->port, m_s.settings.invoiceCopies());
    if (alive.expired())
        co_return;
    setBill(out.state);
    if (out.state == PrintBtnState::ok) {
        // The mark goes to the order printed, wherever it is now (none for a paid one).
        if (const auto holder = paid ? std::nullopt : m_s.book.tableHolding(o, table)) {
            m_s.book.billPrinted.insert(*holder);
            m_s.changed(*holder);
        }
        m_s.port().snack(QStringLiteral("Bill printed ✓"));
    } else {
        m_s.port().snack(QStringLiteral("Bill printer error: ") + out.error.value_or(QString()));
    }
    // The log entry is written after either outcome.
    co_await m_s.logFor(QStringLiteral("print_provisional"), table, o.code);
}

QCoro::Task<> PrintActions::printKitchen() {
    const auto alive = m_s.alive();
    const qint64 table = m_s.current();
    if (m_s.peek(table).lines.isEmpty()) {
        m_s.port().snack(QStringLiteral("No items"));
        co_return;
    }
    PrinterConfig config(m_s.db());
    const QList<KitchenPrinter> printers = co_await config.loadKitchen();
    // Each load is followed by a life check, since the screen may be gone when it returns.
    if (alive.expired())
        co_return;
    const QMap<QString, QString> productMap = co_await config.loadProductMap();
    if (alive.expired())
        co_return;
    // The order is read after both loads finish, so the tickets carry the table's lines as they
    // are when sent.
    const TableOrder printed = m_s.peek(table);
    QList<KitchenLine> lines;
    for (const CartLine& l : printed.lines)
        lines.append({l.productId, l.name, l.category, l.qty, l.note});
    const bool anyEnabled = std::any_of(printers.cbegin(), printers.cend(),
                                        [](const KitchenPrinter& p) { return p.enabled; });
    // The button turns to printing only if some printer is enabled.
    if (anyEnabled)
        setKitchen(PrintBtnState::printing);
    const KitchenPrintOutcome out =
        co_await sendToKitchen(lines, printers, productMap, m_s.settings.splitKitchenPrint(),
                               m_s.settings.kitchenCopies(), m_s.session().staffPrintableName(),
                               table, m_s.now().toString(QStringLiteral("HH:mm dd/MM")));
    if (alive.expired())
        co_return;
    if (out.kind != KitchenPrintOutcome::Kind::Sent) {
        // NoJob resets the button to idle; any other outcome that was not sent leaves it as it was
        // and only shows the message.
        if (out.kind == KitchenPrintOutcome::Kind::NoJob)
            setKitchen(PrintBtnState::idle);
        m_s.port().snack(out.message);
        co_return;
    }
    setKitchen(out.state);
    // The marks go to the order that was printed, wherever it is now: none when it was paid or
    // voided meanwhile, its new table when it was moved.
    const auto holder = out.markSent ? m_s.book.tableHolding(printed, table) : std::nullopt;
    if (holder) {
        // Only the lines that were on the table when the tickets went out count as sent.
        TableOrder& o = m_s.book.order(*holder);
        // Lines are matched on product, name and quantity: one whose quantity went from 2 to 3
        // while the tickets printed stays unsent, so its change goes out next time.
        for (CartLine& l : o.lines)
            if (std::any_of(lines.cbegin(), lines.cend(), [&](const KitchenLine& k) {
                    return k.productId == l.productId && k.name == l.name && k.qty == l.qty;
                }))
                l.kitchenSent = true;
        o.serving = true;
        m_s.changed(*holder);
    }
    co_await m_s.logFor(QStringLiteral("print_kitchen"), table, printed.code,
                        {.meta = out.logDetail});
    // Each failed printer's dialog is awaited before the next, and the loop stops if the state
    // dies between them; a failure whose name matches no group shows nothing.
    for (const PrintResult& r : out.failed) {
        if (alive.expired())
            co_return;
        for (const KitchenGroup& g : out.routing.groups)
            if (g.printer.name == r.name) {
                const auto [title, body] = kitchenFailureDialog(g, r.error.value_or(QString()));
                co_await m_s.port().info(title, body);
                break;
            }
    }
    // Lines no printer took are reported once, after the failures.
    if (!out.routing.unrouted.isEmpty() && !alive.expired()) {
        const auto [title, body] = unroutedDialog(out.routing.unrouted);
        co_await m_s.port().info(title, body);
    }
}

} // namespace kivora
