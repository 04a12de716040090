#pragma once

#include "selling/customers.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;

namespace kivora {

class Customers;
class WindowPrompts;
class Theme;
class SellingCore;

// The customer rows for the list view: no widget per customer.
class CustomerModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<Customer> rows);
    const Customer& customer(int row) const { return m_rows.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Customer> m_rows;
};

// A customer line: a person icon, the name, the mobile and a "Select" button.
class CustomerRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 56;
    CustomerRowDelegate(const Theme& theme, QObject* parent)
        : QStyledItemDelegate(parent), m_theme(theme) {}
    // Where the "Select" button of a row is drawn (and tapped).
    static QRect selectRect(const QRect& row);
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;

private:
    const Theme& m_theme;
};

// The "Customers" view: the local customers filtered by the screen's search, each with
// "Select" for the current table, and "Add customer".
class CustomersView : public QWidget {
    Q_OBJECT
public:
    CustomersView(SellingCore& core, WindowPrompts& prompts, const Theme& theme,
                  QWidget* parent = nullptr);
    ~CustomersView() override;
    // Reads the rows again when the view is shown, the search changed or a customer was added.
    void refresh(const QString& search);
    QListView* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QCoro::Task<> reload();
    QCoro::Task<> addCustomer();

    SellingCore& m_core;
    WindowPrompts& m_prompts;
    const Theme& m_theme;
    std::unique_ptr<Customers> m_customers;
    QListView* m_list;
    CustomerModel* m_model;
    QLabel* m_empty;
    QString m_search;
    bool m_stale = true;
    int m_reloads = 0;
};

} // namespace kivora
