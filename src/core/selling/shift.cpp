#include "shift.h"

#include "print_actions.h"
#include "printing/print_service.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "shell/session.h"

#include <cmath>

namespace kivora {

double typedMoney(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString drawerDifference(double difference) {
    double cents = std::round(difference * 100) / 100;
    if (cents == 0)
        cents = 0; // no "-0.00"
    const QString shown = m2(cents);
    return shown.startsWith(QLatin1Char('-')) ? shown : QLatin1Char('+') + shown;
}

Shift::Shift(SellingState& state) : m_s(state), m_openedAt(state.now()) {}

QCoro::Task<bool> Shift::blocksSale() {
    if (!m_s.settings.requiresShiftStart() || m_started)
        co_return false;
    co_await start();
    co_return true;
}

QCoro::Task<> Shift::start() {
    if (m_started)
        co_return;
    const QString currency = m_s.settings.currency();
    const auto typed = co_await m_s.port().askNumber(
        {.title = QStringLiteral("Start shift"),
         .label = QStringLiteral("Opening float"),
         .text = QStringLiteral("0"),
         .prefix = currency + QLatin1Char(' '),
         .message = QStringLiteral("This store requires starting a shift before selling.")});
    if (!typed || m_started)
        co_return;
    m_openingFloat = roundMoney(typed->trimmed().toDouble());
    m_started = true;
    m_s.port().snack(
        QStringLiteral("Shift started — opening float %1 %2").arg(m2(m_openingFloat), currency));
    co_await m_s.log(QStringLiteral("start_shift"), {.amount = m_openingFloat});
}

ShiftFigures Shift::figures() const {
    ShiftFigures f;
    f.orders = m_sales.size();
    for (const QJsonObject& s : m_sales) {
        const double total = s.value(QStringLiteral("total")).toDouble();
        f.sales += total;
        if (s.value(QStringLiteral("method")).toString() == QLatin1String("cash"))
            f.cash += total;
        f.surcharge += s.value(QStringLiteral("surcharge")).toDouble();
        f.discount += s.value(QStringLiteral("reduction")).toDouble();
        f.vat += s.value(QStringLiteral("vat")).toDouble();
    }
    f.transfer = f.sales - f.cash;
    // The drawer started with the float the shift was opened with; counting nothing more than
    // expected is a difference of zero.
    f.openingFloat = m_openingFloat;
    f.counted = f.expected();
    return f;
}

QCoro::Task<> Shift::printShiftReport(ShiftFigures f) {
    const auto alive = m_s.alive();
    const auto printer = co_await billPrinterOrSay(m_s);
    if (!printer || alive.expired())
        co_return;
    const auto franchise = m_s.session().franchiseId();
    const QByteArray bytes =
        buildShiftReport(f, franchise ? QString::number(*franchise) : QString(),
                         m_s.session().staffPrintableName(), m_openedAt, m_s.now());
    const auto error = co_await PrintService::send(printer->ip, printer->port, bytes);
    if (alive.expired())
        co_return;
    m_s.port().snack(error ? QStringLiteral("Printer error: ") + *error
                           : QStringLiteral("Z-report printed ✓"));
}

QCoro::Task<> Shift::endSession() {
    const auto alive = m_s.alive();
    EndSessionAsk ask{figures(), m_openedAt, m_s.now(), [this, alive](ShiftFigures f) {
                          if (!alive.expired()) [[maybe_unused]]
                              auto t = printShiftReport(f);
                      }};
    const auto closing = co_await m_s.port().endSession(ask);
    if (!closing || alive.expired())
        co_return;
    const ShiftFigures f = *closing;
    m_sales.clear();
    // The record is queued before the screen goes; the upload happens later.
    co_await m_s.log(
        QStringLiteral("end_session"),
        {.newV = QStringLiteral("%1 orders • drawer diff %2").arg(f.orders).arg(m2(f.difference())),
         .amount = f.sales});
    if (!alive.expired() && m_s.lockTill)
        m_s.lockTill();
}

} // namespace kivora
