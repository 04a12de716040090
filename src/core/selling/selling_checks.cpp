#include "selling_checks.h"

#include "approvals.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"

namespace kivora {

QCoro::Task<bool> SellingChecks::choPhep(bool settingOn, QString actionWords) {
    const auto refusal = kivora::choPhep(settingOn, m_s.session().laQuanLy(), actionWords);
    if (!refusal)
        co_return true;
    co_await m_s.port().info(refusal->title, refusal->text);
    co_return false;
}

bool SellingChecks::trongHanSua() {
    const auto refusal = kivora::trongHanSua(m_s.settings, m_s.peek().openedAt, m_s.now());
    if (!refusal)
        return true;
    [[maybe_unused]] auto shown = m_s.port().info(refusal->title, refusal->text);
    return false;
}

QCoro::Task<bool> SellingChecks::duocBotDon(bool kitchenSent, QString actionWords) {
    const BotDon r = kivora::duocBotDon(m_s.settings, kitchenSent, m_s.session().laQuanLy(),
                                        m_s.peek().openedAt, m_s.now(), actionWords);
    if (r.refusal) {
        co_await m_s.port().info(r.refusal->title, r.refusal->text);
        co_return false;
    }
    if (r.needsApproval)
        co_return co_await hoiMatKhauDuyet(m_s.settings.bamMatKhauSuaDon());
    co_return true;
}

QCoro::Task<bool> SellingChecks::hoiMatKhauDuyet(QString storedHash) {
    if (storedHash.isEmpty()) {
        const TuChoi t = chuaDatMatKhauDuyet();
        co_await m_s.port().info(t.title, t.text);
        co_return false;
    }
    const auto typed = co_await m_s.port().askApproval();
    if (!typed)
        co_return false;
    const bool ok = kiemMatKhauDuyet(*typed, storedHash);
    if (!ok)
        m_s.port().snack(QStringLiteral("Wrong approval password"));
    co_return ok;
}

} // namespace kivora
