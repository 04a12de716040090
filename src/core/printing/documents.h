#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kivora {

struct PrintItem;

// The figures of one shift, as the end-of-day report prints them. Amounts are in the store's
// currency, but for `cashRiel`: the riel taken in cash, which sits in the drawer beside the
// dollars and is counted on its own; the expected (dollar) drawer leaves it out.
struct ShiftFigures {
    qint64 orders = 0;
    double sales = 0, cash = 0, transfer = 0, surcharge = 0, discount = 0, vat = 0;
    qint64 cashRiel = 0;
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
