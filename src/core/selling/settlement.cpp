/*
 * Turns a payment answer into what is recorded for a sale. That means the cash that went into the
 * drawer in each currency, the payment lines written on the invoice, any unpaid remainder of a
 * short payment, and the riel difference between drawer cash and recorded cash. tenderedText gives
 * the one-line summary of the same answer.
 */
#include "settlement.h"

#include "order_model.h"

#include <QJsonObject>

#include <cmath>

namespace kivora {

namespace {
double inCurrency(double usd, const QString& currency) {
    // Only KHR is converted with kRielPerUsd; any other currency is taken as dollars. Both paths
    // round through roundMoney.
    return currency == QLatin1String("KHR") ? roundMoney(usd * kRielPerUsd) : roundMoney(usd);
}
double inUsd(const Tender& t) {
    return t.currency == QLatin1String("KHR") ? t.amount / kRielPerUsd : t.amount;
}
bool isCash(const Tender& t) {
    return t.method == QLatin1String("cash");
}
} // namespace

QJsonArray Settlement::paymentsJson() const {
    QJsonArray a;
    for (const Tender& t : payments)
        a.append(QJsonObject{{"method", t.method}, {"currency", t.currency}, {"amount", t.amount}});
    return a;
}

Settlement settle(const PaymentAnswer& paid, double total) {
    Settlement s;
    const QList<Tender> tenders = paid.allTenders();
    for (const Tender& t : tenders) {
        if (!isCash(t))
            continue;
        // Riel cash is counted in whole riel; dollar cash keeps its fractions until the rounding
        // after the branch.
        if (t.currency == QLatin1String("KHR"))
            s.drawerRiel += qint64(std::llround(t.amount));
        else
            s.drawerUsd += t.amount;
    }
    s.payments = tenders;
    if (paid.shortPayment) {
        double handed = 0;
        for (const Tender& t : tenders)
            handed += inUsd(t);
        // A short payment owes the total less everything handed, in dollars and never below zero;
        // no change leaves the drawer and no line is balanced.
        s.unpaid = std::max(0.0, roundMoney(total - handed));
    } else {
        const QString changeIn = paid.changeIn();
        if (changeIn == QLatin1String("KHR"))
            s.drawerRiel -= qint64(std::llround(paid.change));
        else
            s.drawerUsd -= paid.change;
        // One entry takes the total less the others: the cash in the currency the change came
        // in, else the first cash, else the single non-cash payment. So the invoice says what
        // was paid, to the four decimals of its total, and the drawer's rounding shows apart.
        qsizetype balancing = -1;
        for (qsizetype i = 0; i < tenders.size() && balancing < 0; ++i)
            if (isCash(tenders[i]) && tenders[i].currency == changeIn)
                balancing = i;
        for (qsizetype i = 0; i < tenders.size() && balancing < 0; ++i)
            if (isCash(tenders[i]))
                balancing = i;
        // With no cash tender at all, the first tender takes the balance.
        if (balancing < 0)
            balancing = 0;
        double others = 0;
        for (qsizetype i = 0; i < tenders.size(); ++i)
            if (i != balancing)
                others += inUsd(tenders[i]);
        Tender& b = s.payments[balancing];
        b.amount = inCurrency(total - others, b.currency);
    }
    s.drawerUsd = roundMoney(s.drawerUsd);
    double recordedCash = 0; // in riel
    for (const Tender& t : s.payments)
        if (isCash(t))
            recordedCash += t.currency == QLatin1String("KHR") ? t.amount : t.amount * kRielPerUsd;
    // Drawer cash and recorded cash are both compared in riel. With riel cash only, for example,
    // 10,000 in the drawer against a balanced riel line of 9,950 gives a rounding of 50.
    s.roundingRiel =
        qint64(std::llround(s.drawerUsd * kRielPerUsd + double(s.drawerRiel) - recordedCash));
    return s;
}

QString tenderedText(const PaymentAnswer& paid) {
    const QList<Tender> tenders = paid.allTenders();
    const QString changeIn = paid.changeIn();
    // One currency throughout keeps the written form, two decimals; riel in a mix is whole.
    const bool plain = tenders.size() == 1 && tenders.first().currency == changeIn;
    const auto amount = [plain](double x, const QString& currency) {
        // With one tender in the change currency, every amount uses m2. In a mix, riel amounts use
        // m0 and all others m2; the change amount is formatted the same way.
        return plain || currency != QLatin1String("KHR") ? m2(x) : m0(x);
    };
    QStringList parts;
    for (const Tender& t : tenders)
        parts << (t.method == QLatin1String("cash") ? QString()
                                                    : methodLabel(t.method).toLower() + ' ') +
                     amount(t.amount, t.currency) + ' ' + t.currency;
    const QString text = QStringLiteral("tendered ") + parts.join(QStringLiteral(" + "));
    // A short payment ends with the approval note instead of a change amount.
    if (paid.shortPayment)
        return text + QStringLiteral(" · short, approved");
    return text + QStringLiteral(" · change %1 %2").arg(amount(paid.change, changeIn), changeIn);
}

} // namespace kivora
