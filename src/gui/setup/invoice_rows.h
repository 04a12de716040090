#pragma once

#include "selling/invoice_lookup.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QStyledItemDelegate>
#include <QWidget>

namespace kivora {

class Theme;

// The nine columns of the invoice list (number, date, customer, table, total, discount, paid,
// status, print icon) inside `row`, for type from `font` (the view's); the header and the rows
// share them. The number and the date with its time get their full width; the customer name
// takes what is left and gives way first.
QList<QRect> invoiceColumns(const QRect& row, const QFont& font);
// The text a row draws in text column `column` (0 … 6) at `row`: cut where it must be, the
// number in its middle so that the sequence at its end stays.
QString invoiceCellText(const InvoiceRow& invoice, int column, const QRect& row, const QFont& font);

// The invoices found, for the list view: no widget per invoice.
class InvoiceModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setInvoices(const QJsonArray& invoices);
    QJsonObject invoice(int row) const { return m_invoices.at(row).toObject(); }
    const QJsonArray& invoices() const { return m_invoices; }
    const InvoiceRow& row(int i) const { return m_rows.at(i); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QJsonArray m_invoices;
    QList<InvoiceRow> m_rows;
};

// One invoice row: odd rows shaded, cancelled numbers struck through, the status pill and the
// print icon (dimmed for a cancelled invoice).
class InvoiceRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 48;
    InvoiceRowDelegate(const Theme& theme, QObject* parent)
        : QStyledItemDelegate(parent), m_theme(theme) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;

private:
    const Theme& m_theme;
};

// The column captions above the list.
class InvoiceHeader : public QWidget {
public:
    InvoiceHeader(const Theme& theme, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const Theme& m_theme;
};

} // namespace kivora
