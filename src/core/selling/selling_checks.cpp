/*
 * Joins the rule checks of approvals to the prompt port. Each method asks a rule function for a
 * refusal; if there is one, it shows the refusal and answers false, otherwise true. checkReduction
 * hands over to askApprovalPassword when the rule asks for manager approval.
 */
#include "selling_checks.h"

#include "approvals.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"

namespace kivora {

QCoro::Task<bool> SellingChecks::checkAllowed(bool settingOn, QString actionWords) {
    // Manager status comes from the current session; the rule decides whether the setting or that
    // status lets the action through.
    const auto refusal = kivora::checkAllowed(settingOn, m_s.session().isManager(), actionWords);
    if (!refusal)
        co_return true;
    co_await m_s.port().info(refusal->title, refusal->text);
    co_return false;
}

bool SellingChecks::withinEditWindow() {
    const auto refusal = kivora::withinEditWindow(m_s.settings, m_s.peek().openedAt, m_s.now());
    if (!refusal)
        return true;
    // The dialog task is started and not awaited, so the caller gets false at once while the
    // refusal is still on screen.
    [[maybe_unused]] auto shown = m_s.port().info(refusal->title, refusal->text);
    return false;
}

QCoro::Task<bool> SellingChecks::checkReduction(bool kitchenSent, QString actionWords) {
    const ReductionCheck r =
        kivora::checkReduction(m_s.settings, kitchenSent, m_s.session().isManager(),
                               m_s.peek().openedAt, m_s.now(), actionWords);
    if (r.refusal) {
        co_await m_s.port().info(r.refusal->title, r.refusal->text);
        co_return false;
    }
    if (r.needsApproval)
        co_return co_await askApprovalPassword(m_s.settings.changePasswordHash());
    co_return true;
}

QCoro::Task<bool> SellingChecks::askApprovalPassword(QString storedHash) {
    // With no hash stored, the staff member is told none is set and is never asked to type one.
    if (storedHash.isEmpty()) {
        const Refusal t = approvalPasswordNotSet();
        co_await m_s.port().info(t.title, t.text);
        co_return false;
    }
    const auto typed = co_await m_s.port().askApproval();
    // A dismissed prompt refuses without any message.
    if (!typed)
        co_return false;
    const bool ok = checkApprovalPassword(*typed, storedHash);
    // A wrong password refuses after one try and says so in the message bar.
    if (!ok)
        m_s.port().snack(QStringLiteral("Wrong approval password"));
    co_return ok;
}

} // namespace kivora
