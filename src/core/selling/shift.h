#pragma once

#include "printing/documents.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>

namespace kivora {

class SellingState;

// The drawer difference as the dialog shows it: two decimals, "+" in front of zero or more.
QString drawerDifference(double difference);

// The takings of a shift, added up one sale (as stored with each invoice) at a time.
class ShiftTakings {
public:
    void add(const QJsonObject& sale);
    // The end-of-day figures, with the opening float and the expected cash as the count until
    // the drawer is counted.
    ShiftFigures figures(double openingFloat) const;

private:
    ShiftFigures m_sum; // unrounded: each figure is rounded once, at the end
};

// The end-of-day figures of a shift's sales, with its opening float.
ShiftFigures shiftFigures(const QList<QJsonObject>& sales, double openingFloat);

// The shift of this till: it opens with the first selling screen after a Z report, and a
// store can ask for an explicit start with an opening float before the first sale. Its opening
// and its sales live in the store database until its Z report ("Close session & lock"): a lock,
// a sign-out or a crash in between keeps them.
class Shift {
public:
    explicit Shift(SellingState& state);

    // Reads the open shift back: its opening (or stores this screen's as the opening of a new
    // shift) and the sales stored before this screen, ahead of any paid on it meanwhile.
    QCoro::Task<> load();

    QDateTime openedAt() const { return m_openedAt; }
    bool started() const { return m_started; }
    double openingFloat() const { return m_openingFloat; }

    // True when the caller must stop: the store asks for a shift start and none was made (the
    // start-shift dialog is shown first).
    QCoro::Task<bool> blocksSale();
    QCoro::Task<> start();

    // The invoices paid in this shift. A payment stores its sale with the invoice and adds it
    // here once stored. Only their sums, their invoice numbers and the last one are kept: a
    // day of thousands of sales holds no more memory than a quiet one.
    void addSale(const QJsonObject& sale);
    qsizetype saleCount() const { return m_codes.size(); }
    const QJsonObject& lastSale() const { return m_last; }
    // The end-of-day figures of the sales so far, with the shift's opening float and the
    // expected cash as the count until the drawer is counted.
    ShiftFigures figures() const;
    // The end-of-day dialog: Z-report on request, and "Close session & lock".
    QCoro::Task<> endSession();
    QCoro::Task<> printShiftReport(ShiftFigures f);

private:
    QCoro::Task<> saveOpening();
    void count(const QJsonObject& sale);

    SellingState& m_s;
    QDateTime m_openedAt;
    bool m_started = false;
    double m_openingFloat = 0;
    ShiftTakings m_takings;
    QStringList m_codes; // of the sales counted, in the order they were paid
    QJsonObject m_last;
    // Sales paid before the stored ones were read back, merged with them when they are.
    bool m_loaded = false;
    QList<QJsonObject> m_beforeLoad;
};

} // namespace kivora
