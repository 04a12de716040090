#pragma once

#include "bill_split.h"
#include "selling_checks.h"

#include <QCoroTask>
#include <functional>

namespace kivora {

class Launcher;
class SellingState;

// Changes to the whole order of the current table (discount, VAT, surcharge, note), splitting
// it into bills, the notice that stands in for customer return, and the on-screen keyboard.
class OrderEdits {
public:
    OrderEdits(SellingState& state, Launcher& launcher)
        : m_s(state), m_launcher(launcher), m_checks(state) {}

    QCoro::Task<> editDiscount();
    QCoro::Task<> editVat();
    QCoro::Task<> editSurcharge();
    QCoro::Task<> editOrderNote();
    // The split dialog, then the payment of each bill (`payBills`).
    QCoro::Task<> splitBill();
    std::function<QCoro::Task<>(SplitPlan)> payBills;
    QCoro::Task<> returnGoods();
    // The order panel's "Remove the customer from this table".
    void removeCustomer();
    void openKeyboard();

private:
    SellingState& m_s;
    Launcher& m_launcher;
    SellingChecks m_checks;
};

} // namespace kivora
