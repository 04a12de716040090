#include "payment_pad.h"

#include "order_model.h"

#include <cmath>

namespace kivora {

PaymentPad::PaymentPad(double total, QString currency)
    : m_total(total), m_cur(std::move(currency)) {
    m_cash = formatAmount(due());
}

QString PaymentPad::heading() const {
    QString word = QStringLiteral("VietQR");
    if (m_method == QLatin1String("cash"))
        word = QStringLiteral("cash");
    else if (m_method == QLatin1String("bank_transfer"))
        word = QStringLiteral("transfer");
    else if (m_method == QLatin1String("prepaid"))
        word = QStringLiteral("prepaid card");
    return QStringLiteral("Pay by ") + word;
}

void PaymentPad::setCurrency(const QString& currency) {
    m_cur = currency;
    m_cash = formatAmount(due());
    m_replace = true;
}

void PaymentPad::press(const QString& key) {
    if (key == QStringLiteral("⌫")) {
        if (m_replace) {
            m_cash.clear();
            m_replace = false;
        } else {
            m_cash.chop(1);
        }
        return;
    }
    if (m_replace) {
        m_cash.clear();
        m_replace = false;
    }
    if (key == QLatin1String(".")) {
        if (m_cur == QLatin1String("KHR") || m_cash.contains(QLatin1Char('.')))
            return;
        m_cash = m_cash.isEmpty() ? QStringLiteral("0.") : m_cash + QLatin1Char('.');
        return;
    }
    const bool digits =
        !key.isEmpty() && std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); });
    if (!digits)
        return;
    if (m_cash == QLatin1String("0"))
        m_cash.clear();
    // Cash comes in cents: a third decimal could only make the amount look paid when it is not.
    const qsizetype point = m_cash.indexOf(QLatin1Char('.'));
    if (point >= 0 && m_cash.size() - point - 1 + key.size() > 2)
        return;
    if (m_cash.size() + key.size() <= kMaxDigits)
        m_cash += key;
}

double PaymentPad::due() const {
    // The amount as the screen shows it (whole riel, or cents halves away from zero), so what
    // is shown can always be paid exactly; the invoice keeps the four-decimal total.
    if (m_cur == QLatin1String("KHR"))
        return double(rielShown(m_total));
    const double tenThousandths = std::round(roundMoney(m_total) * 10000.0);
    return std::round(tenThousandths / 100.0) / 100.0 + 0.0;
}

double PaymentPad::tendered() const {
    const QString t = m_cash.isEmpty() ? QStringLiteral("0") : m_cash;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

bool PaymentPad::enough() const {
    return roundMoney(tendered()) + 0.0001 >= due();
}

double PaymentPad::change() const {
    const double c = roundMoney(tendered()) - due();
    return c > 0 ? roundMoney(c) : 0.0;
}

double PaymentPad::shortBy() const {
    return roundMoney(due() - roundMoney(tendered()));
}

QString PaymentPad::formatAmount(double x) const {
    if (m_cur == QLatin1String("KHR"))
        return m0(x);
    return m2(x);
}

QString PaymentPad::shortLine() const {
    if (enough())
        return QString();
    return QStringLiteral("Short by %1 — accepting less creates an unpaid invoice")
        .arg(formatAmount(shortBy()));
}

std::optional<PaymentAnswer> PaymentPad::answer(bool print) const {
    if (!enough())
        return std::nullopt;
    return PaymentAnswer{m_method, m_cur, roundMoney(tendered()), change(), print};
}

} // namespace kivora
