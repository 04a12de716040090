#pragma once

#include "order_model.h"
#include "payment_pad.h"
#include "platform/life_token.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <functional>

namespace kivora {

class Shift;
class PrintActions;
class SellingState;

// The invoice sent to the server and written to the journal, keys in their fixed order.
QByteArray invoiceRecord(const QString& invoiceNo, qint64 locationId, const TableOrder& order,
                         qint64 tableNo, const BillFigures& f, const PaymentAnswer& paid,
                         double paidAmount, const QDateTime& now);

// The shift takings record of one payment.
QJsonObject shiftSale(const QString& invoiceNo, const BillFigures& f, const PaymentAnswer& paid,
                      const QDateTime& now);

// Payment of the current table: number, journal and queue in one step — in which the paid
// order also leaves its table and joins the shift takings — then upload, log and print.
class Payment {
public:
    Payment(SellingState& state, Shift& shift, PrintActions& print)
        : m_s(state), m_shift(shift), m_print(print) {}

    // Runs after the upload started by a payment ends (the unsent count is refreshed there).
    std::function<void()> afterUpload;

    QCoro::Task<> pay();
    // A payment of `table` is running: from its dialog until its invoice is stored.
    bool paying(qint64 table) const { return m_paying.contains(table); }

private:
    SellingState& m_s;
    Shift& m_shift;
    PrintActions& m_print;
    QSet<qint64> m_paying;
    LifeToken m_life;
};

} // namespace kivora
