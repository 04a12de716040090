#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kivora {

class StoreSettings;
class Session;

// Money is a double rounded to four decimals (halves away from zero) at every aggregate.
double roundMoney(double x);
// x with exactly two decimals.
QString m2(double x);
// x with no decimals, halves away from zero ("2" for 1.5).
QString m0(double x);
// A double as the server's records write it: the shortest exact text, with ".0" kept on
// whole numbers ("10.0", "12.5").
QString decimalText(double x);
// The riel amount shown and printed: round(total × 4000), halves away from zero.
qint64 rielShown(double total);
inline constexpr double kRielPerUsd = 4000.0;

// One row of an order.
struct CartLine {
    QString productId;
    QString variationId;
    QString name;
    QString category;
    double price = 0;
    qint64 qty = 1;
    double reduction = 0; // an amount for the whole line
    QString note;
    bool kitchenSent = false;

    QString display() const;
    bool operator==(const CartLine&) const = default;
};

// The open order of one table; absent attributes keep their meaning (see each comment).
struct TableOrder {
    QList<CartLine> lines;
    std::optional<QString> code;       // no code yet
    std::optional<QString> uuid;       // never pushed to the server
    std::optional<QDateTime> openedAt; // not open
    std::optional<qint64> openedBy;    // opened before a staff id was known
    std::optional<double> disc;        // 0 %
    std::optional<double> surcharge;   // 0
    std::optional<double> vat;         // the store's VAT setting applies
    std::optional<QString> note;
    std::optional<QString> customer;
    std::optional<qint64> guests;
    bool serving = false;
    bool notPushed = false;

    bool isOpen() const { return openedAt.has_value() || !lines.isEmpty(); }
    bool operator==(const TableOrder&) const = default;
};

// The bill arithmetic of one order under the store's settings.
struct BillFigures {
    qint64 qty = 0;
    double subtotal = 0;
    double discPct = 0;
    double reduction = 0;
    double surcharge = 0;
    double vatPct = 0;
    double vatVal = 0;
    double total = 0;
    double beforeTax = 0;

    static BillFigures of(const TableOrder& order, const StoreSettings& settings);
    // The figures of `lines` with a discount and a VAT rate; the surcharge is what
    // `surchargeOn` gives for the lines' total after discounts (a whole table's own surcharge,
    // or a split bill's share of it).
    static BillFigures ofLines(const QList<CartLine>& lines, double discPct, double vatPct,
                               const std::function<double(double base)>& surchargeOn);
};

// The shared draft's total: lines less their own discounts, nothing else.
double draftTotal(const TableOrder& order);

// The local open-order document, keys in their fixed order, absent values as null.
QByteArray toDocument(const TableOrder& order);
// Reads a stored document back; `savedAtMs` stands in for a missing opening time. Nothing
// when the text does not decode or a value has the wrong type.
std::optional<TableOrder> fromDocument(const QString& text, qint64 savedAtMs);

// The draft pushed to the server for an open table.
QByteArray draftOrder(const TableOrder& order, qint64 tableNo, const QDateTime& now);
// A product or variation id as the server takes it: an integer when the text is one.
QJsonValue serverId(const QString& id);

// A table of the server's open-tables answer as a local document; nothing for a record
// without an integer "table_no" or without items.
struct ServerTable {
    qint64 tableNo = 0;
    QByteArray document;
};
std::optional<ServerTable> fromServerRecord(const QJsonObject& record, const QDateTime& now);

// What a paid order's bill adds: the invoice the guest can be found by, and the cash.
struct PaidBill {
    QString invoiceNo;
    QString currency; // of the payment
    double tendered = 0;
    double change = 0;
    // A payment in more than one currency or by another method: the cash lines as written
    // ("20.00 USD + 5000 KHR", "Card 12.35 USD"; "500 KHR"), in place of the two above.
    QString tenderedText;
    QString changeText;
    QString part; // "Bill 2 of 3" of a split table
    // A split table's bill has its share of the table's figures.
    std::optional<BillFigures> figures;
};

// The bill values for the bill template. A paid order's bill carries its invoice number and
// what was tendered and given back; a provisional bill carries the order code (or
// `invoiceNo`, for a sample) and leaves the cash lines out.
QList<QPair<QString, QString>>
billTemplateValues(const TableOrder& order, qint64 tableNo, const StoreSettings& settings,
                   const Session& session, const QDateTime& now,
                   const std::optional<QString>& invoiceNo = std::nullopt,
                   const std::optional<PaidBill>& paid = std::nullopt);

// The screen's order-code counter.
class OrderCodes {
public:
    // The next code: invoicePrefix("DH", now) and the counter, raised first, five digits at least.
    QString next(const QDateTime& now, std::optional<qint64> franchiseId,
                 std::optional<qint64> posNo);
    // Raises the counter to the trailing number of a restored code, never lowers it.
    void raiseTo(const QString& restoredCode);
    qint64 counter() const { return m_counter; }

private:
    qint64 m_counter = 0;
};

} // namespace kivora
