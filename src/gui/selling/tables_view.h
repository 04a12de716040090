#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace kivora {

class PictureCache;
class Theme;
class ProductGrid;
class ProductModel;
class SellingCore;
class TabStrip;
class TableGrid;

// The "Tables" view: area tabs, the table area, category tabs and the product grid.
class TablesView : public QWidget {
    Q_OBJECT
public:
    TablesView(SellingCore& core, const Theme& theme, PictureCache& pictures,
               QWidget* parent = nullptr);
    void refresh(const QString& search);
    TableGrid* tableGrid() const { return m_grid; }
    ProductGrid* productGrid() const { return m_products; }
    ProductModel* productModel() const { return m_model; }
    TabStrip* categoryStrip() const { return m_categories; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The table area takes no more height than its rows need, so the products get the rest.
    void fitTableArea();
    void refreshTables();
    void refreshProducts(const QString& search);

    SellingCore& m_core;
    const Theme& m_theme;
    TabStrip* m_areas;
    QLabel* m_areaTitle;
    QLabel* m_areaCount;
    QPushButton* m_twoClick;
    QWidget* m_tableFrame;
    QStackedWidget* m_tableStack;
    QScrollArea* m_tableScroll;
    TableGrid* m_grid;
    TabStrip* m_categories;
    QStackedWidget* m_productStack;
    ProductGrid* m_products;
    ProductModel* m_model;
    int m_area = 0;
    int m_category = 0;
    // What the product grid shows now; it is rebuilt only when one of these moves.
    int m_shownGeneration = -1;
    QString m_shownSearch;
    int m_shownCategory = -1;
};

} // namespace kivora
