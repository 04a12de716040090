#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivora {

// One amount handed over: cash in dollars or riel, or a transfer, card or prepaid payment in
// dollars. Amounts are in their own currency (cents; whole riel).
struct Tender {
    QString method = QStringLiteral("cash"); // "cash", "bank_transfer", "card", "prepaid"
    QString currency = QStringLiteral("USD");
    double amount = 0;
    bool operator==(const Tender&) const = default;
};

// What the payment dialog answers.
struct PaymentAnswer {
    PaymentAnswer(QString method = QStringLiteral("cash"), QString currency = {},
                  double tendered = 0, double change = 0, bool print = false)
        : method(std::move(method)), currency(std::move(currency)), tendered(tendered),
          change(change), print(print) {}

    QString method;      // the non-cash method when one is used
    QString currency;    // of a single tender; "USD" when mixed
    double tendered = 0; // four decimals, in `currency` (a mix: its value in dollars)
    double change = 0;   // in `changeCurrency`
    bool print = false;
    // Every amount handed over; empty means the one tender {method, currency, tendered}.
    QList<Tender> tenders;
    QString changeCurrency; // empty: `currency`
    // Less than the amount due, accepted: the rest stays unpaid on the invoice (the payment
    // asks for a manager's approval first).
    bool shortPayment = false;
    bool operator==(const PaymentAnswer&) const = default;

    QList<Tender> allTenders() const;
    QString changeIn() const { return changeCurrency.isEmpty() ? currency : changeCurrency; }
};

// The non-cash methods a store offers at the counter, and the word each is called by.
QStringList offeredMethods(bool bankTransfer, bool prepaid);
QString methodLabel(const QString& method); // "Transfer", "Card", "Prepaid"

// Money handed over is counted in riel units: one riel, and forty to the US cent, so dollars,
// riel and their mixes compare exactly.
inline constexpr qint64 kRielPerCent = 40;

// The payment dialog's state: a row per currency of cash (and one for a non-cash method), the
// row the keypad types into, what is still due in both currencies, and the change. The widget
// only draws it and forwards keys.
//
// The amount due is the amount shown: dollars in cents while only dollars are handed over,
// whole riel once riel is. Change comes in riel, rounded up to the next 100 riel (the smallest
// note, so the guest never gets less than owed), or in dollars when asked.
class PaymentPad {
public:
    enum class Row { Usd, Khr, Other };
    static constexpr int kMaxDigits = 12;

    PaymentPad(double total, QString currency, QStringList otherMethods = {});

    // "Pay by " + the method's word.
    QString heading() const;
    // The non-cash method in use, or "cash".
    QString method() const { return m_other.isEmpty() ? QStringLiteral("cash") : m_other; }
    QStringList otherMethods() const { return m_methods; }
    // Adds the row of a non-cash method (or, for "cash", takes it away) and types into it.
    void setMethod(const QString& method);

    // The row the keypad types into, and its currency.
    Row selected() const { return m_sel; }
    QString currency() const { return currencyOf(m_sel); }
    // Types into the cash row of `currency`.
    void setCurrency(const QString& currency);
    // Types into `row`. An empty row, or one still holding a suggestion, is filled with what
    // is still due; suggestions left in other rows go (they were never handed over).
    void select(Row row);
    bool hasRow(Row row) const { return row != Row::Other || !m_other.isEmpty(); }
    QString text(Row row) const { return m_rows[int(row)].text; }
    QString cashText() const { return text(m_sel); }
    bool replacing() const { return m_rows[int(m_sel)].suggested; }
    // One key: "0".."9", "000", ".", or "⌫".
    void press(const QString& key);

    // Change in "KHR" or "USD"; by default riel once riel is handed over, else dollars.
    QString changeCurrency() const;
    void setChangeCurrency(const QString& currency) { m_changeCur = currency; }

    // The whole amount due in the selected row's currency, as shown: cents, or whole riel.
    double due() const;
    double dueIn(const QString& currency) const;
    // The selected row's amount.
    double tendered() const;
    bool enough() const;
    // In `changeCurrency()`.
    double change() const;
    // Still due in the selected row's currency.
    double shortBy() const;
    // Still due if the rest is paid in `currency`: what that row would have to hold.
    double stillDue(const QString& currency) const;
    QString formatAmount(double x) const { return formatIn(currency(), x); }
    static QString formatIn(const QString& currency, double x);
    // The line shown while the payment cannot be taken as it stands; empty when it can.
    QString shortLine() const;
    // The answer for "Pay" (print false) or "Pay + Print"; nothing while not enough.
    std::optional<PaymentAnswer> answer(bool print) const;
    // The answer that takes less than is due (a manager approves it afterwards); nothing when
    // the tender is enough or a non-cash row is more than is due.
    std::optional<PaymentAnswer> shortAnswer(bool print) const;

private:
    struct RowText {
        QString text;
        bool suggested = false; // prefilled and not typed over: the next key replaces it
    };
    static QString currencyOf(Row row) {
        return row == Row::Khr ? QStringLiteral("KHR") : QStringLiteral("USD");
    }
    qint64 unitsOf(Row row) const; // riel units held by a row
    qint64 tenderedUnits() const;
    bool rielHanded() const { return unitsOf(Row::Khr) > 0; }
    qint64 dueUnits() const;
    bool otherTooMuch() const;
    PaymentAnswer build(bool print, bool shortPayment) const;
    void suggest(Row row);

    double m_total;
    QStringList m_methods;
    QString m_other;
    Row m_sel = Row::Usd;
    RowText m_rows[3];
    QString m_changeCur;
};

} // namespace kivora
