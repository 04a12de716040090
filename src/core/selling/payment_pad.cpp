/*
 * Keeps the payment dialog's keypad state and turns it into a PaymentAnswer. Every row is read as
 * riel units (one riel, forty to the cent), so sums, the amount due, change and what is still due
 * compare as whole numbers, and rounding happens only when units go back to cents or riel.
 * Selecting a row prefills it with what is still due as a suggestion, which the first typed key
 * replaces. A full answer is built only when the pad is enough; a short one only when it is not
 * enough and no non-cash row is over the bill.
 */
#include "payment_pad.h"

#include "order_model.h"

#include <cmath>

namespace kivora {

namespace {
// Whole units up from a positive remainder: the smallest amount that covers it.
qint64 ceilDiv(qint64 a, qint64 b) {
    // Zero or a negative remainder is already covered and gives 0: ceilDiv(41, 40) is 2,
    // ceilDiv(-5, 40) is 0.
    return a <= 0 ? 0 : (a + b - 1) / b;
}
} // namespace

QList<Tender> PaymentAnswer::allTenders() const {
    // An answer without a tender list becomes its single tender, with "vietqr" recorded as
    // "bank_transfer".
    if (!tenders.isEmpty())
        return tenders;
    return {Tender{method == QLatin1String("vietqr") ? QStringLiteral("bank_transfer") : method,
                   currency, tendered}};
}

QStringList offeredMethods(bool bankTransfer, bool prepaid) {
    QStringList m;
    if (bankTransfer)
        m << QStringLiteral("bank_transfer");
    // A card is paid on the store's own terminal; the till records only that it was.
    m << QStringLiteral("card");
    if (prepaid)
        m << QStringLiteral("prepaid");
    return m;
}

QString methodLabel(const QString& method) {
    if (method == QLatin1String("bank_transfer") || method == QLatin1String("vietqr"))
        return QStringLiteral("Transfer");
    if (method == QLatin1String("card"))
        return QStringLiteral("Card");
    if (method == QLatin1String("prepaid"))
        return QStringLiteral("Prepaid");
    // Any method not listed above, "cash" included, is labelled "Cash".
    return QStringLiteral("Cash");
}

PaymentPad::PaymentPad(double total, QString currency, QStringList otherMethods)
    : m_total(total), m_methods(std::move(otherMethods)) {
    // Selecting the starting row also fills it with the whole amount due as a suggestion.
    select(currency == QLatin1String("KHR") ? Row::Khr : Row::Usd);
}

QString PaymentPad::heading() const {
    QString word = QStringLiteral("VietQR");
    const QString m = method();
    if (m == QLatin1String("cash"))
        word = QStringLiteral("cash");
    else if (m == QLatin1String("bank_transfer"))
        word = QStringLiteral("transfer");
    else if (m == QLatin1String("prepaid"))
        word = QStringLiteral("prepaid card");
    else if (m == QLatin1String("card"))
        word = QStringLiteral("card");
    return QStringLiteral("Pay by ") + word;
}

void PaymentPad::setMethod(const QString& method) {
    // "cash" drops the non-cash row and its amount and moves the keypad back to dollars if it was
    // typing there; a method not offered, or the one already in use, changes nothing.
    if (method == QLatin1String("cash")) {
        m_other.clear();
        m_rows[int(Row::Other)] = {};
        if (m_sel == Row::Other)
            select(Row::Usd);
        return;
    }
    if (!m_methods.contains(method) || method == m_other)
        return;
    m_other = method;
    // The new method's row starts empty, so select fills it with what the cash rows leave due.
    m_rows[int(Row::Other)] = {};
    select(Row::Other);
}

void PaymentPad::setCurrency(const QString& currency) {
    select(currency == QLatin1String("KHR") ? Row::Khr : Row::Usd);
}

void PaymentPad::select(Row row) {
    if (!hasRow(row))
        return;
    // Suggestions in the other rows go before the new row is filled, so its suggestion counts only
    // amounts actually typed.
    for (int r = 0; r < 3; ++r)
        if (r != int(row) && m_rows[r].suggested)
            m_rows[r] = {};
    m_sel = row;
    if (m_rows[int(row)].text.isEmpty() || m_rows[int(row)].suggested)
        suggest(row);
}

void PaymentPad::suggest(Row row) {
    // The row's own old suggestion is cleared first so it does not count as handed over when
    // stillDue is worked out.
    m_rows[int(row)] = {};
    const QString cur = currencyOf(row);
    m_rows[int(row)] = {formatIn(cur, stillDue(cur)), true};
}

void PaymentPad::press(const QString& key) {
    RowText& row = m_rows[int(m_sel)];
    QString& cash = row.text;
    if (key == QStringLiteral("⌫")) {
        // Backspace on a suggestion empties the row rather than editing the prefilled amount.
        if (row.suggested)
            cash.clear();
        else
            cash.chop(1);
        row.suggested = false;
        return;
    }
    if (row.suggested) {
        cash.clear();
        row.suggested = false;
    }
    if (key == QLatin1String(".")) {
        // Riel are whole, so the riel row refuses a point; a point typed first becomes "0.".
        if (m_sel == Row::Khr || cash.contains(QLatin1Char('.')))
            return;
        cash = cash.isEmpty() ? QStringLiteral("0.") : cash + QLatin1Char('.');
        return;
    }
    const bool digits =
        !key.isEmpty() && std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); });
    if (!digits)
        return;
    // A lone leading zero is dropped: "0" then "5" gives "5", not "05".
    if (cash == QLatin1String("0"))
        cash.clear();
    // Cash comes in cents: a third decimal could only make the amount look paid when it is not.
    const qsizetype point = cash.indexOf(QLatin1Char('.'));
    // Counts the decimals after the key: "1.2" with "000" would make four, so the key is refused;
    // with "5" it makes two and is kept.
    if (point >= 0 && cash.size() - point - 1 + key.size() > 2)
        return;
    // The cap covers the whole text, point included; a key that would pass it is dropped whole,
    // not cut.
    if (cash.size() + key.size() <= kMaxDigits)
        cash += key;
}

QString PaymentPad::changeCurrency() const {
    if (!m_changeCur.isEmpty())
        return m_changeCur;
    return rielHanded() ? QStringLiteral("KHR") : QStringLiteral("USD");
}

qint64 PaymentPad::unitsOf(Row row) const {
    const QString& t = m_rows[int(row)].text;
    bool ok = false;
    const double v = (t.isEmpty() ? QStringLiteral("0") : t).toDouble(&ok);
    // Text that does not parse counts as nothing handed over.
    if (!ok)
        return 0;
    // Dollars go to cents first, then to units: "1.25" is 125 cents, 5000 units.
    return row == Row::Khr ? qint64(std::llround(v)) : qint64(std::llround(v * 100)) * kRielPerCent;
}

qint64 PaymentPad::tenderedUnits() const {
    return unitsOf(Row::Usd) + unitsOf(Row::Khr) + (m_other.isEmpty() ? 0 : unitsOf(Row::Other));
}

qint64 PaymentPad::dueUnits() const {
    // Once any riel is handed over the due amount is the whole-riel figure, else the cent figure
    // times forty, matching how tenders are counted.
    return rielHanded() ? qint64(std::llround(dueIn(QStringLiteral("KHR"))))
                        : qint64(std::llround(dueIn(QStringLiteral("USD")) * 100)) * kRielPerCent;
}

double PaymentPad::dueIn(const QString& currency) const {
    // The amount as the screen shows it (whole riel, or cents halves away from zero), so what
    // is shown can always be paid exactly; the invoice keeps the four-decimal total.
    if (currency == QLatin1String("KHR"))
        return double(rielShown(m_total));
    // Rounds to four decimals, then to cents: 12.345 is 123450 ten-thousandths, 1234.5 hundredths,
    // rounded to 1235, so 12.35; adding 0.0 turns a negative zero into zero.
    const double tenThousandths = std::round(roundMoney(m_total) * 10000.0);
    return std::round(tenThousandths / 100.0) / 100.0 + 0.0;
}

double PaymentPad::due() const {
    return dueIn(currency());
}

double PaymentPad::tendered() const {
    const qint64 u = unitsOf(m_sel);
    return m_sel == Row::Khr ? double(u) : double(u / kRielPerCent) / 100.0;
}

bool PaymentPad::otherTooMuch() const {
    // Change comes out of the drawer: a transfer or card is never more than the bill.
    return !m_other.isEmpty() && unitsOf(Row::Other) > std::max<qint64>(0, dueUnits());
}

bool PaymentPad::enough() const {
    return tenderedUnits() >= dueUnits() && !otherTooMuch();
}

double PaymentPad::change() const {
    const qint64 over = tenderedUnits() - dueUnits();
    if (over <= 0 || otherTooMuch())
        return 0;
    // Riel change rounds up to 100: 130 units over gives 200 riel. Dollar change rounds up to the
    // cent: 50 units over gives 2 cents.
    if (changeCurrency() == QLatin1String("KHR"))
        return double(ceilDiv(over, 100) * 100);
    return double(ceilDiv(over, kRielPerCent)) / 100.0;
}

double PaymentPad::stillDue(const QString& currency) const {
    if (enough())
        return 0; // dollars as shown may leave riel a few units short: nothing is due
    const qint64 handed = tenderedUnits();
    // Riel still due is due riel less handed units; in dollars the unit shortfall rounds up to the
    // cent: due 1.25 (5000 units) with 1.00 handed in dollars leaves 1000 units, so 0.25.
    if (currency == QLatin1String("KHR"))
        return double(std::max<qint64>(0, qint64(std::llround(dueIn(currency))) - handed));
    // Dollars cover what riel would: the next cent up.
    return double(ceilDiv(dueUnits() - handed, kRielPerCent)) / 100.0;
}

double PaymentPad::shortBy() const {
    return stillDue(currency());
}

QString PaymentPad::formatIn(const QString& currency, double x) {
    if (currency == QLatin1String("KHR"))
        return m0(x);
    return m2(x);
}

QString PaymentPad::shortLine() const {
    // A non-cash row over the bill is reported before any shortfall, since enough() is false in
    // both cases.
    if (otherTooMuch())
        return QStringLiteral("The %1 is more than the amount due — change comes only in cash")
            .arg(methodLabel(m_other).toLower());
    if (enough())
        return QString();
    return QStringLiteral("Short by %1 — accepting less creates an unpaid invoice")
        .arg(formatAmount(shortBy()));
}

PaymentAnswer PaymentPad::build(bool print, bool shortPayment) const {
    PaymentAnswer a;
    a.print = print;
    a.shortPayment = shortPayment;
    // A row holding zero units gives no tender, so an untouched row never reaches the invoice.
    const auto add = [&](Row row, const QString& method) {
        const qint64 u = unitsOf(row);
        if (u == 0)
            return;
        const double amount = row == Row::Khr ? double(u) : double(u / kRielPerCent) / 100.0;
        a.tenders.append(Tender{method, currencyOf(row), amount});
    };
    add(Row::Usd, QStringLiteral("cash"));
    add(Row::Khr, QStringLiteral("cash"));
    if (!m_other.isEmpty()) {
        add(Row::Other, m_other);
        // The method names the non-cash one only when its row holds an amount; otherwise it stays
        // "cash".
        if (unitsOf(Row::Other) != 0)
            a.method = m_other;
    }
    // With nothing handed over, a short payment of zero still records one zero cash tender in the
    // selected currency.
    if (a.tenders.isEmpty())
        a.tenders.append(Tender{QStringLiteral("cash"), currency(), 0});
    if (a.tenders.size() == 1) {
        a.currency = a.tenders.first().currency;
        a.tendered = a.tenders.first().amount;
    } else {
        a.currency = QStringLiteral("USD");
        // Mixed tenders are converted from their unit total into one dollar figure.
        a.tendered = roundMoney(double(tenderedUnits()) / kRielPerUsd);
    }
    // A short payment gives no change.
    a.change = shortPayment ? 0 : change();
    a.changeCurrency = changeCurrency();
    return a;
}

std::optional<PaymentAnswer> PaymentPad::answer(bool print) const {
    if (!enough())
        return std::nullopt;
    return build(print, false);
}

std::optional<PaymentAnswer> PaymentPad::shortAnswer(bool print) const {
    if (enough() || otherTooMuch())
        return std::nullopt;
    return build(print, true);
}

} // namespace kivora
