#include "payment_pad.h"

#include "order_model.h"

#include <cmath>

namespace kivora {

HopThanhToan::HopThanhToan(double total, QString currency)
    : m_total(total), m_cur(std::move(currency)) {
    m_cash = dangSo(phaiTra());
}

QString HopThanhToan::heading() const {
    QString word = QStringLiteral("VietQR");
    if (m_method == QLatin1String("cash"))
        word = QStringLiteral("cash");
    else if (m_method == QLatin1String("bank_transfer"))
        word = QStringLiteral("transfer");
    else if (m_method == QLatin1String("prepaid"))
        word = QStringLiteral("prepaid card");
    return QStringLiteral("Pay by ") + word;
}

void HopThanhToan::setCurrency(const QString& currency) {
    m_cur = currency;
    m_cash = dangSo(phaiTra());
    m_replace = true;
}

void HopThanhToan::bam(const QString& key) {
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
    if (m_cash.size() + key.size() <= kMaxDigits)
        m_cash += key;
}

double HopThanhToan::phaiTra() const {
    return m_cur == QLatin1String("KHR") ? lamTronTien(m_total * kRielPerUsd)
                                         : lamTronTien(m_total);
}

double HopThanhToan::khachDua() const {
    const QString t = m_cash.isEmpty() ? QStringLiteral("0") : m_cash;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

bool HopThanhToan::duTien() const {
    return lamTronTien(khachDua()) + 0.0001 >= phaiTra();
}

double HopThanhToan::tienThoi() const {
    const double c = lamTronTien(khachDua()) - phaiTra();
    return c > 0 ? lamTronTien(c) : 0.0;
}

double HopThanhToan::thieu() const {
    return lamTronTien(phaiTra() - lamTronTien(khachDua()));
}

QString HopThanhToan::dangSo(double x) const {
    if (m_cur == QLatin1String("KHR"))
        return m0(x);
    return m2(x);
}

QString HopThanhToan::shortLine() const {
    if (duTien())
        return QString();
    return QStringLiteral("Short by %1 — accepting less creates an unpaid invoice")
        .arg(dangSo(thieu()));
}

std::optional<KetQuaTra> HopThanhToan::ketQua(bool print) const {
    if (!duTien())
        return std::nullopt;
    return KetQuaTra{m_method, m_cur, lamTronTien(khachDua()), tienThoi(), print};
}

} // namespace kivora
