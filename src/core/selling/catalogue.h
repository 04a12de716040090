#pragma once

#include "favourites.h"
#include "platform/life_token.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivora {

class ProductPictures;
class AppDb;
class Session;

// One sellable variation of the catalogue.
struct Prod {
    QString productId;
    QString variationId;
    QString name;
    QString category;
    double price = 0;
    std::optional<QString> image; // the picture's file in the image cache
    bool operator==(const Prod&) const = default;
};

// Products picked out of the catalogue without copying them: the tabs are shared with the
// catalogue (copying them only counts a reference), and a pick is a tab and a row in it. A
// search over 40,000 variations then costs a scan of the precomputed keys, not 40,000 copies.
class ProductPick {
public:
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const Prod& at(qsizetype i) const;
    QList<Prod> toList() const;

private:
    friend class Catalogue;
    struct Hit {
        qint32 tab;
        qint32 row;
    };
    QList<QPair<QString, QList<Prod>>> m_tabs;
    QList<Hit> m_hits;
    int m_whole = -1; // every product of this tab, in order
};

// The catalogue held by the selling screen: tabs (favourite groups first, then categories)
// with their products, and the tab names offered above the product grid.
class Catalogue {
public:
    using Tab = QPair<QString, QList<Prod>>;

    // Rebuilds from the store's database, then puts the favourite groups in front. A failure
    // keeps the previous catalogue; `loading()` is false afterwards in every case.
    QCoro::Task<> loadReal(AppDb& db, const Session& session, ProductPictures* images);
    // Puts the favourite groups in front (again), replacing the tabs the last call added.
    void applyFavourites(const Favourites& stored);
    // Builds from rows already read (the load's second half; also used by tests). `keys`, when
    // given, are the lower-cased names of `categories`, computed where the rows were read.
    void setCategories(QList<Tab> categories, QList<QStringList> keys = {});

    bool loading() const { return m_loading; }
    // Moves whenever the tabs or their products change (views rebuild only then).
    int generation() const { return m_generation; }
    const QList<Tab>& tabs() const { return m_tabs; }
    const QStringList& categoryTabs() const { return m_categoryTabs; }
    // The real catalogue categories, sorted (favourite tabs aside).
    const QStringList& categories() const { return m_categories; }
    qsizetype productCount() const;
    bool empty() const { return productCount() == 0; }

    // The product grid: with a search text every matching product of every tab (once per tab
    // holding it); without one the products of the selected tab (index clamped).
    ProductPick gridPick(const QString& search, int tabIndex) const;
    QList<Prod> grid(const QString& search, int tabIndex) const {
        return gridPick(search, tabIndex).toList();
    }
    // The products view: every product of every tab, filtered by the search text.
    ProductPick listedPick(const QString& search) const;
    QList<Prod> listed(const QString& search) const { return listedPick(search).toList(); }
    // The search as held: trimmed and lower-cased.
    static QString searchKey(const QString& typed) { return typed.trimmed().toLower(); }
    // What a search matches a product's name against.
    static QList<QStringList> keysOf(const QList<Tab>& tabs);

private:
    int find(const QString& tab) const;

    QList<Tab> m_tabs;
    QList<QStringList> m_keys; // the lower-cased names, tab by tab, row by row
    // The last search: a longer text typed after it matches only among its hits.
    struct LastSearch {
        int generation = -1;
        QString text;
        QList<ProductPick::Hit> hits;
    };
    mutable LastSearch m_last;
    QStringList m_categoryTabs;
    QStringList m_categories; // the plain category names, sorted
    QStringList m_favouriteTabs;
    Favourites m_favourites;
    bool m_loading = true;
    int m_generation = 0;
    LifeToken m_life;
};

} // namespace kivora
