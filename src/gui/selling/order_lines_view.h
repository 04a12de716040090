#pragma once

#include "selling/order_model.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace kivora {

class Theme;

// The lines of the current table, for the order panel's list.
class LinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setLines(const QList<CartLine>& lines);
    const CartLine& line(int row) const { return m_lines.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CartLine> m_lines;
};

// Where a line row's buttons are, for drawing and for taps.
struct LineRegions {
    QRect remove, name, minus, qty, plus, discount, price;
    static LineRegions of(const QRect& row);
};

// A line row: ✕, name (with the note in italics), − qty +, line discount, unit price.
class LineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 54;
    LineDelegate(const Theme& theme, QObject* parent)
        : QStyledItemDelegate(parent), m_theme(theme) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& o,
                     const QModelIndex& i) override;
    bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& o,
                   const QModelIndex& i) override;

Q_SIGNALS:
    void removeTapped(int row);
    void qtyTapped(int row, int delta);
    void rowTapped(int row);

private:
    const Theme& m_theme;
};

} // namespace kivora
