#pragma once

#include <QWidget>

class QLabel;
class QListView;

namespace kivora {

class GuiPrompts;
class Theme;
class ProductModel;
class SellingCore;

// The "Products" view: every product of the catalogue as a list, filtered by the search.
class ProductsView : public QWidget {
    Q_OBJECT
public:
    ProductsView(SellingCore& core, GuiPrompts& prompts, const Theme& theme,
                 QWidget* parent = nullptr);
    void refresh(const QString& search);
    QListView* list() const { return m_list; }

private:
    SellingCore& m_core;
    QLabel* m_heading;
    QListView* m_list;
    ProductModel* m_model;
    int m_shownGeneration = -1;
    QString m_shownSearch;
};

} // namespace kivora
