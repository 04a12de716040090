#pragma once

#include "selling/catalogue.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace kivora {

class PictureCache;
class Theme;

// The products shown by a grid or list, for Qt's views: no widget per product.
class ProductModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setProducts(ProductPick products);
    const Prod& product(int row) const { return m_products.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    ProductPick m_products;
};

// A product tile: picture (or a dish icon), price in a corner, name on two lines.
class ProductTileDelegate : public QStyledItemDelegate {
public:
    ProductTileDelegate(const Theme& theme, PictureCache& pictures, QObject* parent)
        : QStyledItemDelegate(parent), m_theme(theme), m_pictures(pictures) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QSize tile;
    double scale = 1; // type and icon size, with the tile (roomScale)

private:
    void paintTile(QPainter* p, const QStyleOptionViewItem& o, const Prod& prod, const QPixmap& pix,
                   bool hover) const;

    const Theme& m_theme;
    PictureCache& m_pictures;
};

// A product list that the keyboard can sell from: Enter or Space on the current item is the
// same as a tap on it (`clicked`).
class TapList : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// The product grid of the tables view: tiles up to 118 wide at 1280×720 (larger on a larger
// window, roomScale) with an aspect of 0.8.
class ProductGrid : public TapList {
    Q_OBJECT
public:
    static constexpr int kMaxTile = 118;
    static constexpr int kGap = 8;

    ProductGrid(ProductModel* model, const Theme& theme, PictureCache& pictures,
                QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fit();
    ProductTileDelegate* m_delegate;
};

// A row of the products view: name, category and price.
class ProductRowDelegate : public QStyledItemDelegate {
public:
    // Rows span the whole width of `view`.
    ProductRowDelegate(const Theme& theme, QAbstractItemView* view)
        : QStyledItemDelegate(view), m_theme(theme), m_view(view) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;

private:
    const Theme& m_theme;
    QAbstractItemView* m_view;
};

} // namespace kivora
