#pragma once

#include "order_model.h"
#include "printing/print_layout.h"
#include "selling_checks.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kivora {

class SellingState;

struct BillPrinter {
    QString ip;
    int port = 9100;
};
// The bill printer's address; without one it says "No bill printer IP — open ⚙ Printer
// Setting" and gives nothing.
QCoro::Task<std::optional<BillPrinter>> billPrinterOrSay(SellingState& s);

// The bill and kitchen buttons of the current table, with their print states.
class PrintActions {
public:
    explicit PrintActions(SellingState& state) : m_s(state), m_checks(state) {}

    PrintBtnState billState() const { return m_bill; }
    PrintBtnState kitchenState() const { return m_kitchen; }

    // The bill of the current table; `afterPayment` after a payment (no permission asked).
    QCoro::Task<> printBill(bool afterPayment = false);
    // The bill of an order just paid, which has already left `table`: no permission asked and
    // no mark set on the table.
    QCoro::Task<> printPaidBill(qint64 table, TableOrder order, PaidBill paid);
    // The current table's lines to the kitchen and bar printers.
    QCoro::Task<> printKitchen();

private:
    // Prints `order` as the bill of `table`; `paid` for an order no longer on the table.
    QCoro::Task<> printOrder(qint64 table, TableOrder order, std::optional<PaidBill> paid);
    void setBill(PrintBtnState s);
    void setKitchen(PrintBtnState s);

    SellingState& m_s;
    SellingChecks m_checks;
    PrintBtnState m_bill = PrintBtnState::idle;
    PrintBtnState m_kitchen = PrintBtnState::idle;
};

} // namespace kivora
