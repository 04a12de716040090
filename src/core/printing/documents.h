#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kivora {

struct PrintItem;

// The figures of one shift, as the end-of-day report prints them. Amounts are in the store's
// currency, but for the riel: `cashRiel`, the riel the drawer took in (less riel change),
// counted on its own beside the dollars, and `roundingRiel`, what rounding the change gave
// away (negative) or took in over the shift. `cash` is the dollars the drawer took in; with
// the riel and the rounding it makes the cash on the invoices.
struct ShiftFigures {
    qint64 orders = 0;
    double sales = 0, cash = 0, transfer = 0, surcharge = 0, discount = 0, vat = 0;
    qint64 cashRiel = 0;
    double card = 0, prepaid = 0, unpaid = 0;
    qint64 roundingRiel = 0;
    qint64 splitBills = 0; // invoices that were one bill of a split table
    double openingFloat = 0, counted = 0;
    double expected() const { return openingFloat + cash; }
    double difference() const { return counted - expected(); }
};

// The printer settings' test bill.
QByteArray buildBill(const QString& dateText, const QList<PrintItem>& items);

// The end-of-day (Z) report.
QByteArray buildShiftReport(const ShiftFigures& f, const QString& franchise, const QString& staff,
                            const QDateTime& shiftStart, const QDateTime& now);

} // namespace kivora
