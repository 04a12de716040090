/*
 * Tracks one shift of the selling screen. The opening time comes from the state's clock at
 * construction. The explicit start asks once for an opening float, rounds it, records it, reports
 * it and logs a start_shift event with the amount. chuaMoCa is the gate before a sale, and moCa
 * can also be called on its own.
 */
#include "ca_lam_viec.h"

#include "prompt_port.h"
#include "selling_state.h"

namespace kivora {

CaLamViec::CaLamViec(SellingState& state) : m_s(state), m_openedAt(state.now()) {}

QCoro::Task<bool> CaLamViec::chuaMoCa() {
    if (!m_s.settings.batMoCa() || m_started)
        co_return false;
    co_await moCa();
    // Once the dialog has been shown, the result is true whether or not it started the shift.
    co_return true;
}

QCoro::Task<> CaLamViec::moCa() {
    if (m_started)
        co_return;
    const QString currency = m_s.settings.tienTe();
    const auto typed = co_await m_s.port().askNumber(
        {.title = QStringLiteral("Start shift"),
         .label = QStringLiteral("Opening float"),
         .text = QStringLiteral("0"),
         .prefix = currency + QLatin1Char(' '),
         .message = QStringLiteral("This store requires starting a shift before selling.")});
    // Checked again after the dialog, since another call may have started the shift while it was
    // open. A cancelled dialog leaves the shift not started.
    if (!typed || m_started)
        co_return;
    // Text that does not parse as a number gives 0.
    m_openingFloat = lamTronTien(typed->trimmed().toDouble());
    m_started = true;
    m_s.port().snack(
        QStringLiteral("Shift started — opening float %1 %2").arg(m2(m_openingFloat), currency));
    co_await m_s.log(QStringLiteral("start_shift"), {.amount = m_openingFloat});
}

} // namespace kivora
