#pragma once

#include <QCoroTask>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kivora {

class SellingState;

// One row of the invoice list as drawn.
struct InvoiceRow {
    QString invoiceNo;
    QString date; // at most 16 characters
    QString customer;
    QString table; // "—" when absent
    QString total, discount, paid;
    QString status; // in capitals
    quint32 statusColour = 0;
    bool cancelled = false;
    bool operator==(const InvoiceRow&) const = default;
};
InvoiceRow invoiceRow(const QJsonObject& invoice);
// The template fields and printed lines of a reprint, from the server's copy of the invoice;
// nothing when an amount or a quantity lies beyond any sale.
struct ReprintFields {
    QHash<QString, QString> values;
    struct Line {
        QString name;
        qint64 qty;
        double price;
    };
    QList<Line> lines;
};
std::optional<ReprintFields> reprintFields(const QJsonObject& detail);

// The invoice search view: finds invoices on the server and reprints them.
class InvoiceLookup {
public:
    explicit InvoiceLookup(SellingState& state);

    QDate from, to;
    QString search;
    bool loaded = false;
    bool loading = false;
    std::optional<QString> error;
    QJsonArray invoices;

    // Searches again. Searches may overlap (a date picked while the last one is out): only the
    // latest one's answer or failure is shown, whatever order the answers come back in.
    QCoro::Task<> runSearch();
    QCoro::Task<> reprint(QJsonObject invoice);

private:
    SellingState& m_s;
    quint64 m_searchNo = 0;
};

} // namespace kivora
