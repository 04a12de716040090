#pragma once

#include <QString>
#include <optional>

namespace kivora {

// What the payment dialog answers.
struct PaymentAnswer {
    QString method = QStringLiteral("cash");
    QString currency;
    double tendered = 0; // four decimals, in `currency`
    double change = 0;
    bool print = false;
    bool operator==(const PaymentAnswer&) const = default;
};

// The payment dialog's state: amount due per currency, the tendered text typed on the keypad,
// change and shortfall. The widget only draws it and forwards keys.
class PaymentPad {
public:
    static constexpr int kMaxDigits = 12;

    PaymentPad(double total, QString currency);

    // "Pay by " + the method's word.
    QString heading() const;
    QString method() const { return m_method; }
    QString currency() const { return m_cur; }
    QString cashText() const { return m_cash; }
    bool replacing() const { return m_replace; }

    void setCurrency(const QString& currency);
    // One key: "0".."9", "000", ".", or "⌫".
    void press(const QString& key);

    // The amount due in the current currency, as shown: cents, or whole riel.
    double due() const;
    double tendered() const;
    bool enough() const; // enough, with a 0.0001 tolerance
    double change() const;
    double shortBy() const;
    QString formatAmount(double x) const;
    // The line shown when the tendered amount is short; empty when enough.
    QString shortLine() const;
    // The answer for "Pay" (print false) or "Pay + Print"; nothing while not enough.
    std::optional<PaymentAnswer> answer(bool print) const;

private:
    double m_total;
    QString m_method = QStringLiteral("cash");
    QString m_cur;
    QString m_cash;
    bool m_replace = true;
};

} // namespace kivora
