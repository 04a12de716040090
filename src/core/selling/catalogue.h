#pragma once

#include "nhom_yeu_thich.h"
#include "platform/life_token.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivora {

class AnhMon;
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

// The catalogue held by the selling screen: tabs (favourite groups first, then categories)
// with their products, and the tab names offered above the product grid.
class Catalogue {
public:
    using Tab = QPair<QString, QList<Prod>>;

    // Rebuilds from the store's database, then puts the favourite groups in front. A failure
    // keeps the previous catalogue; `loading()` is false afterwards in every case.
    QCoro::Task<> loadReal(AppDb& db, const Session& session, AnhMon* images);
    // Puts the favourite groups in front (again), replacing the tabs the last call added.
    void apDungYeuThich(const NhomYeuThich& groups);
    // Builds from rows already read (the load's second half; also used by tests).
    void setCategories(QList<Tab> categories);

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
    QList<Prod> grid(const QString& search, int tabIndex) const;
    // The products view: every product of every tab, filtered by the search text.
    QList<Prod> listed(const QString& search) const;
    // The search as held: trimmed and lower-cased.
    static QString searchKey(const QString& typed) { return typed.trimmed().toLower(); }

private:
    const QList<Prod>* find(const QString& tab) const;

    QList<Tab> m_tabs;
    QStringList m_categoryTabs;
    QStringList m_categories; // the plain category names, sorted
    QStringList m_favouriteTabs;
    NhomYeuThich m_groups;
    bool m_loading = true;
    int m_generation = 0;
    LifeToken m_life;
};

} // namespace kivora
