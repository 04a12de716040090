#pragma once

#include "payment_pad.h"

#include <QJsonArray>

namespace kivora {

// What a payment leaves behind: the payments written on the invoice, the cash that went into
// (or out of) the drawer in each currency, and what the change rounding gave away or took in.
struct Settlement {
    // On the invoice, one entry per method and currency, net of the change: they add up to the
    // total (an approved short payment: to what was handed over).
    QList<Tender> payments;
    double drawerUsd = 0;
    qint64 drawerRiel = 0;
    // The drawer minus the cash on the invoices, in riel (negative: given away).
    qint64 roundingRiel = 0;
    // The part of the total left unpaid (an approved short payment), in the store currency.
    double unpaid = 0;

    QJsonArray paymentsJson() const;
};

Settlement settle(const PaymentAnswer& paid, double total);

// "tendered 20.00 USD + 5000 KHR · change 500 KHR": the order log's words for a payment.
QString tenderedText(const PaymentAnswer& paid);

} // namespace kivora
