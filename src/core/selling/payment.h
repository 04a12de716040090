#pragma once

#include "bill_split.h"
#include "order_model.h"
#include "payment_pad.h"
#include "platform/life_token.h"
#include "selling_checks.h"
#include "settlement.h"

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
                         qint64 tableNo, const BillFigures& f, const QList<Tender>& payments,
                         const QDateTime& now);

// The shift takings record of one payment: the written keys, then each payment on the
// invoice, the drawer's cash per currency, the change rounding, what is unpaid and, for a
// split table, which bill it was.
QJsonObject shiftSale(const QString& invoiceNo, const BillFigures& f, const PaymentAnswer& paid,
                      const Settlement& settled, const QDateTime& now, const QString& part = {});

// The bill's cash lines for a payment: tendered per currency and method, the change.
PaidBill paidBill(const QString& invoiceNo, const PaymentAnswer& paid);

// One bill to pay: the whole table, or one bill of a split table with what stays behind.
struct BillToPay {
    TableOrder order; // the lines and details the invoice carries
    BillFigures figures;
    QString part;                   // "Bill 2 of 3"; empty for a whole table
    std::optional<TableOrder> left; // what stays on the table; nothing: the table is free
    QList<CartLine> tableLines;     // a split's bill: the table's lines when it was made
};

// Payment of the current table: number, journal and queue in one step — in which the paid
// order also leaves its table and joins the shift takings — then upload, log and print.
class Payment {
public:
    Payment(SellingState& state, Shift& shift, PrintActions& print)
        : m_s(state), m_shift(shift), m_print(print), m_checks(state) {}

    // Runs after the upload started by a payment ends (the unsent count is refreshed there).
    std::function<void()> afterUpload;

    QCoro::Task<> pay();
    // Pays the bills of a split of the current table one after the other; stops at the first
    // bill not paid, whose lines stay on the table with the later ones.
    QCoro::Task<> payBills(SplitPlan plan);
    // A payment of `table` is running: from its dialog until its invoice is stored.
    bool paying(qint64 table) const { return m_paying.contains(table); }

private:
    // True once the bill is paid and stored.
    QCoro::Task<bool> payBill(qint64 table, BillToPay bill);
    QCoro::Task<bool> approveShortPayment(double unpaid);

    SellingState& m_s;
    Shift& m_shift;
    PrintActions& m_print;
    SellingChecks m_checks;
    QSet<qint64> m_paying;
    LifeToken m_life;
};

} // namespace kivora
