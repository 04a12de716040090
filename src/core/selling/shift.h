#pragma once

#include "printing/documents.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>

namespace kivora {

class SellingState;

// A money field typed on the end-of-day dialog: text that is not a number counts as 0.
double typedMoney(const QString& text);
// The drawer difference as the dialog shows it: two decimals, "+" in front of zero or more.
QString drawerDifference(double difference);

// The shift of this selling screen: it starts when the screen is created after sign-in, and
// a store can ask for an explicit start with an opening float before the first sale.
class Shift {
public:
    explicit Shift(SellingState& state);

    QDateTime openedAt() const { return m_openedAt; }
    bool started() const { return m_started; }
    double openingFloat() const { return m_openingFloat; }

    // True when the caller must stop: the store asks for a shift start and none was made (the
    // start-shift dialog is shown first).
    QCoro::Task<bool> blocksSale();
    QCoro::Task<> start();

    // The takings of the invoices paid on this screen.
    const QList<QJsonObject>& shiftSales() const { return m_sales; }
    void addSale(QJsonObject sale) { m_sales.append(std::move(sale)); }
    // The end-of-day figures of the sales so far, with the shift's opening float and the
    // expected cash as the count until the drawer is counted.
    ShiftFigures figures() const;
    // The end-of-day dialog: Z-report on request, and "Close session & lock".
    QCoro::Task<> endSession();
    QCoro::Task<> printShiftReport(ShiftFigures f);

private:
    SellingState& m_s;
    QDateTime m_openedAt;
    bool m_started = false;
    double m_openingFloat = 0;
    QList<QJsonObject> m_sales;
};

} // namespace kivora
