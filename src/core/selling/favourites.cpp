/*
 * Holds the favourite groups shown as front tabs of the catalogue, their stored text form and the
 * edits the favourites editor makes. fromJson accepts three shapes: a comma list of ids, which
 * becomes one group; a JSON array of groups; or an object holding that array. Any ill-formed part
 * yields no groups at all. toJson always writes the object shape, with keys in a fixed order.
 */
#include "favourites.h"

#include "json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kivora {

namespace {
QString textOf(const QJsonValue& v) {
    // A non-string value is kept as its JSON text, so a numeric id 12 becomes "12".
    return v.isString() ? v.toString() : QString::fromUtf8(jsonText(v));
}

void addUnique(QStringList& list, const QString& id) {
    // Keeps the first occurrence, so duplicates do not change the order.
    if (!list.contains(id))
        list.append(id);
}
} // namespace

Favourites Favourites::fromJson(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Example: "a, b,,a" gives one group holding "a" and "b".
    if (!t.startsWith(QLatin1Char('{')) && !t.startsWith(QLatin1Char('['))) {
        QStringList ids;
        for (const QString& piece : t.split(QLatin1Char(','))) {
            const QString id = piece.trimmed();
            if (!id.isEmpty())
                addUnique(ids, id);
        }
        if (ids.isEmpty())
            return {};
        return Favourites{{{QStringLiteral("★ FAVOURITES"), ids}}};
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError)
        return {};
    QJsonArray groups;
    if (doc.isArray()) {
        groups = doc.array();
    } else {
        const QJsonValue v = doc.object().value(QLatin1String("nhom"));
        // A missing group list gives no groups; a present one that is not an array rejects the
        // whole text.
        if (!v.isUndefined() && !v.isArray())
            return {};
        groups = v.toArray();
    }
    Favourites out;
    for (const QJsonValue& g : groups) {
        // One group that is not an object rejects the whole text.
        if (!g.isObject())
            return {};
        const QJsonObject o = g.toObject();
        FavouriteGroup group;
        const QJsonValue name = o.value(QLatin1String("ten"));
        // A missing name becomes "GROUP"; a name of any JSON type is turned into text.
        group.name = name.isUndefined() ? QStringLiteral("GROUP") : textOf(name);
        const QJsonValue items = o.value(QLatin1String("mon"));
        if (!items.isUndefined() && !items.isArray())
            return {};
        for (const QJsonValue& id : items.toArray())
            addUnique(group.itemIds, textOf(id));
        out.groups.append(group);
    }
    return out;
}

QString Favourites::toJson() const {
    // The group array is built by hand and added raw, so each group keeps its keys in the order
    // OrderedJson writes them.
    QByteArray groupArray = "[";
    for (qsizetype i = 0; i < groups.size(); ++i) {
        OrderedJson g;
        g.add(QStringLiteral("ten"), groups[i].name)
            .add(QStringLiteral("mon"), QJsonArray::fromStringList(groups[i].itemIds));
        if (i)
            groupArray += ',';
        groupArray += g.toJson();
    }
    groupArray += ']';
    OrderedJson j;
    j.addRaw(QStringLiteral("nhom"), groupArray);
    return QString::fromUtf8(j.toJson());
}

qsizetype Favourites::itemCount() const {
    qsizetype n = 0;
    for (const FavouriteGroup& g : groups)
        n += g.itemIds.size();
    return n;
}

int Favourites::addGroup(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty())
        return -1;
    groups.append({t, {}});
    return int(groups.size()) - 1;
}

bool Favourites::renameGroup(int index, const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty() || index < 0 || index >= groups.size())
        return false;
    groups[index].name = t;
    return true;
}

int Favourites::removeGroup(int index, int selected) {
    // An index out of range removes nothing. The selection is then pulled back to the last group,
    // or -1 when none are left; e.g. removing group 2 of 3 with group 2 selected selects 1.
    if (index >= 0 && index < groups.size())
        groups.removeAt(index);
    if (selected >= groups.size())
        selected = int(groups.size()) - 1;
    return selected;
}

int Favourites::moveGroup(int index, int step) {
    const int target = index + step;
    // A move past either end leaves the groups as they were and returns the old index.
    if (index < 0 || index >= groups.size() || target < 0 || target >= groups.size())
        return index;
    groups.move(index, target);
    return target;
}

void Favourites::toggleItem(int index, const QString& id) {
    if (index < 0 || index >= groups.size())
        return;
    QStringList& ids = groups[index].itemIds;
    // An id already in the group is removed, and an absent one is appended.
    if (!ids.removeOne(id))
        ids.append(id);
}

int Favourites::addCategoryGroups(const QList<FavouriteCandidate>& products) {
    if (products.isEmpty())
        return groups.isEmpty() ? -1 : 0;
    QList<FavouriteGroup> made;
    for (const FavouriteCandidate& p : products) {
        // One new group per category, in order of first appearance, appended after the existing
        // groups even when a name repeats.
        auto it = std::find_if(made.begin(), made.end(),
                               [&](const FavouriteGroup& g) { return g.name == p.category; });
        if (it == made.end()) {
            made.append({p.category, {}});
            it = made.end() - 1;
        }
        addUnique(it->itemIds, p.id);
    }
    groups.append(made);
    return 0;
}

qsizetype Favourites::unpinnedCount(const QList<FavouriteCandidate>& products) const {
    qsizetype n = 0;
    for (const FavouriteCandidate& p : products) {
        // A product in any group counts as pinned.
        const bool pinned =
            std::any_of(groups.cbegin(), groups.cend(),
                        [&](const FavouriteGroup& g) { return g.itemIds.contains(p.id); });
        n += pinned ? 0 : 1;
    }
    return n;
}

QList<FavouriteCandidate> filterCandidates(const QList<FavouriteCandidate>& products,
                                           const QString& category, const QString& search) {
    const QString s = search.trimmed().toLower();
    QList<FavouriteCandidate> out;
    for (const FavouriteCandidate& p : products)
        if ((category.isEmpty() || p.category == category) && p.name.toLower().contains(s))
            out.append(p);
    return out;
}

} // namespace kivora
