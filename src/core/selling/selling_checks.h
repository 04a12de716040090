#pragma once

#include <QCoroTask>
#include <QString>

namespace kivora {

class SellingState;

// The permission, time-window and approval checks of the selling actions. Each shows its own
// refusal through the prompt port and completes with whether the action may go on.
class SellingChecks {
public:
    explicit SellingChecks(SellingState& state) : m_s(state) {}

    // The store setting is on, or the staff member is a manager.
    QCoro::Task<bool> checkAllowed(bool settingOn, QString actionWords);
    // Within the change window after the current table was opened. The refusal is shown
    // without waiting for it to close.
    bool withinEditWindow();
    // Reducing or removing a line of the current table.
    QCoro::Task<bool> checkReduction(bool kitchenSent, QString actionWords);
    // The manager approval password against the stored SHA-256 hex text.
    QCoro::Task<bool> askApprovalPassword(QString storedHash);

private:
    SellingState& m_s;
};

} // namespace kivora
