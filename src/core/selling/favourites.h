#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kivora {

// One favourite tab: a name and the pinned item (variation) ids, in insertion order.
struct FavouriteGroup {
    QString name;
    QStringList itemIds; // kept free of duplicates by the operations below
    bool operator==(const FavouriteGroup&) const = default;
};

// A product offered to the favourites editor.
struct FavouriteCandidate {
    double price = 0;
    QString id;
    QString category;
    QString name;
};

// The store's favourite groups, which replace the product bar when present.
struct Favourites {
    QList<FavouriteGroup> groups;

    // Never fails: unreadable text gives no groups. Accepts the object form, a bare array of
    // groups, and the older comma-separated list of ids.
    static Favourites fromJson(const QString& text);
    QString toJson() const;
    Favourites copy() const { return *this; }
    qsizetype itemCount() const;

    // Editor operations; each returns the selection to use afterwards (-1: none).
    int addGroup(const QString& name);
    bool renameGroup(int index, const QString& name);
    int removeGroup(int index, int selected);
    int moveGroup(int index, int step);            // -1 left, +1 right
    void toggleItem(int index, const QString& id); // add or remove
    int addCategoryGroups(const QList<FavouriteCandidate>& products);
    qsizetype unpinnedCount(const QList<FavouriteCandidate>& products) const;

    bool operator==(const Favourites&) const = default;
};

// The editor's product list: filtered by catalogue category ("" for all) and search text.
QList<FavouriteCandidate> filterCandidates(const QList<FavouriteCandidate>& products,
                                           const QString& category, const QString& search);

} // namespace kivora
