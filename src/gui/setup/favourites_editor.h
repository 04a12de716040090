#pragma once

#include "selling/favourites.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QFrame>
#include <QStyledItemDelegate>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace kivora {

class WindowPrompts;
class Theme;

// The offered products as the favourites editor lists them, each ticked when the selected
// group holds it.
class PickModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<FavouriteCandidate> rows, QStringList ticked);
    const FavouriteCandidate& product(int row) const { return m_rows.at(row); }
    bool ticked(int row) const { return m_ticked.contains(m_rows.at(row).id); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<FavouriteCandidate> m_rows;
    QStringList m_ticked;
};

// A product row: a check box, the name, the catalogue group and the price.
class PickRowDelegate : public QStyledItemDelegate {
public:
    PickRowDelegate(const Theme& theme, QObject* parent)
        : QStyledItemDelegate(parent), m_theme(theme) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;

private:
    const Theme& m_theme;
};

// "EDIT FAVOURITE GROUPS": the groups on the left (the product bar's tabs, left to right), the
// products of the selected group on the right, on a copy of the store's document.
class FavouritesEditor : public QFrame {
    Q_OBJECT
public:
    FavouritesEditor(WindowPrompts& prompts, const Theme& theme, Favourites doc,
                     QList<FavouriteCandidate> products);
    const Favourites& doc() const { return m_doc; }
    // Receives the working copy on "Save".
    std::shared_ptr<Favourites> result;
    QListView* productList() const { return m_list; }

private:
    void rebuild();
    void rebuildGroups();
    void rebuildItems();
    QCoro::Task<> addGroup();
    QCoro::Task<> renameGroup(int index);
    QCoro::Task<> deleteGroup(int index);

    WindowPrompts& m_prompts;
    const Theme& m_theme;
    Favourites m_doc;
    QList<FavouriteCandidate> m_products;
    int m_selected = 0;
    QVBoxLayout* m_groups;
    QWidget* m_groupRows = nullptr;
    QStackedWidget* m_right;
    QLabel* m_itemsHeading;
    QLineEdit* m_search;
    QComboBox* m_filter;
    QStackedWidget* m_listStack;
    QListView* m_list;
    PickModel* m_model;
    QLabel* m_totals;
    QLabel* m_unpinned;
};

// Opens the editor over the window: the edited document on "Save", nothing on "Cancel" or the
// close button.
QCoro::Task<std::optional<Favourites>> showFavouritesEditor(WindowPrompts& prompts,
                                                            const Theme& theme, Favourites doc,
                                                            QList<FavouriteCandidate> products);

} // namespace kivora
