/*
 * Reads and writes the store's table layout (a table count plus named areas of table numbers) as
 * JSON, answers which tables each tab shows, and carries the layout editor's operations and the
 * check that refuses a save. fromJson builds a map piece by piece and returns the default map
 * whole as soon as any piece has the wrong type or an impossible number, so a partly read layout
 * is never returned. toJson writes tables in ascending order and keys in a fixed order. Tab index
 * 0 is "ALL", so area i is tab i + 1 throughout.
 */
#include "table_map.h"

#include "json/json_numbers.h"
#include "json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace kivora {

TableMap TableMap::defaults() {
    TableMap m;
    m.tableCount = 54;
    // Both ends are included: range(1, 18) holds 18 tables.
    const auto range = [](qint64 a, qint64 b) {
        QSet<qint64> s;
        for (qint64 i = a; i <= b; ++i)
            s.insert(i);
        return s;
    };
    m.areas = {{QStringLiteral("GROUND-ONE"), range(1, 18)},
               {QStringLiteral("GROUND-TWO"), range(19, 36)},
               {QStringLiteral("FLOOR-ONE"), range(37, 49)},
               {QStringLiteral("TAKEOUT"), range(50, 54)}};
    return m;
}

TableMap TableMap::fromJson(const QString& text) {
    if (text.trimmed().isEmpty())
        return defaults();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return defaults();
    const QJsonObject o = doc.object();
    TableMap m;
    // An absent "soBan" keeps 54 tables; a present one that is not a whole number in 1..kMaxTables
    // after truncation (0, 401, an object) discards the whole text for the defaults.
    m.tableCount = 54;
    const QJsonValue count = o.value(QLatin1String("soBan"));
    if (!count.isUndefined()) {
        // A real number is truncated; a count no store can have is as bad as a wrong type.
        const auto n = truncatedIn(count, 1, kMaxTables);
        if (!n)
            return defaults();
        m.tableCount = *n;
    }
    const QJsonValue areas = o.value(QLatin1String("khu"));
    if (!areas.isUndefined() && !areas.isArray())
        return defaults();
    // An absent "khu" gives an empty array here, so the map has no areas rather than the default
    // ones.
    for (const QJsonValue& a : areas.toArray()) {
        if (!a.isObject())
            return defaults();
        const QJsonObject area = a.toObject();
        Area entry;
        const QJsonValue name = area.value(QLatin1String("ten"));
        // A name of another type is kept as text rather than refusing the map.
        entry.name = name.isUndefined() ? QStringLiteral("KHU")
                     : name.isString()  ? name.toString()
                                        : QString::fromUtf8(jsonText(name));
        const QJsonValue tables = area.value(QLatin1String("ban"));
        if (!tables.isUndefined() && !tables.isArray())
            return defaults();
        for (const QJsonValue& t : tables.toArray()) {
            // Numbers above the count are kept (never shown); no table is numbered
            // outside 1..kMaxTables, so such a number is a bad value.
            const auto n = truncatedIn(t, 1, kMaxTables);
            if (!n)
                return defaults();
            entry.tables.insert(*n);
        }
        m.areas.append(entry);
    }
    return m;
}

QString TableMap::toJson() const {
    QByteArray areaArray = "[";
    for (qsizetype i = 0; i < areas.size(); ++i) {
        // The set has no order; sorting makes the same map always give the same text.
        QList<qint64> tables(areas[i].tables.cbegin(), areas[i].tables.cend());
        std::sort(tables.begin(), tables.end());
        QJsonArray arr;
        for (qint64 t : tables)
            arr.append(t);
        OrderedJson a;
        a.add(QStringLiteral("ten"), areas[i].name).add(QStringLiteral("ban"), arr);
        // A comma goes before every area but the first.
        if (i)
            areaArray += ',';
        areaArray += a.toJson();
    }
    areaArray += ']';
    OrderedJson j;
    j.add(QStringLiteral("soBan"), tableCount).addRaw(QStringLiteral("khu"), areaArray);
    return QString::fromUtf8(j.toJson());
}

QStringList TableMap::tabNames() const {
    QStringList tabs{QStringLiteral("ALL")};
    for (const Area& area : areas)
        tabs << area.name;
    return tabs;
}

QList<qint64> TableMap::tablesOfTab(int index) const {
    QList<qint64> out;
    // Tab 0 ("ALL") and any index past the last area list every table; with 4 areas, index 2 lists
    // the second area's tables and index 5 lists all.
    const bool all = index < 1 || index > areas.size();
    for (qint64 t = 1; t <= tableCount; ++t)
        if (all || areas[index - 1].tables.contains(t))
            out.append(t);
    return out;
}

QList<qint64> TableMap::tablesWithoutArea() const {
    QList<qint64> out;
    // Only 1..tableCount is walked, so area entries above the count are never reported.
    for (qint64 t = 1; t <= tableCount; ++t)
        if (!areaOf(t))
            out.append(t);
    return out;
}

std::optional<QString> TableMap::areaOf(qint64 table) const {
    for (const Area& area : areas)
        if (area.tables.contains(table))
            return area.name;
    return std::nullopt;
}

void TableMap::setTableCount(qint64 count) {
    // For example, 0 becomes 1 and 500 becomes 400; lowering to 40 drops 41 and above from every
    // area.
    tableCount = std::clamp<qint64>(count, 1, kMaxTables);
    for (Area& area : areas)
        area.tables.removeIf([&](qint64 t) { return t > tableCount; });
}

void TableMap::toggleTable(int selected, qint64 table) {
    if (selected < 0 || selected >= areas.size())
        return;
    // A table already in the selected area leaves it and ends in no area.
    if (areas[selected].tables.contains(table)) {
        areas[selected].tables.remove(table);
        return;
    }
    // Otherwise it is taken out of every other area first, so it ends in the selected one only.
    for (Area& area : areas)
        area.tables.remove(table);
    areas[selected].tables.insert(table);
}

int TableMap::addArea(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty())
        return -1;
    areas.append({t.toUpper(), {}});
    return int(areas.size()) - 1;
}

bool TableMap::renameArea(int index, const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty() || index < 0 || index >= areas.size())
        return false;
    areas[index].name = t.toUpper();
    return true;
}

int TableMap::removeArea(int index, int selected) {
    if (index >= 0 && index < areas.size())
        areas.removeAt(index);
    // A selection past the end moves to the last area; when none remain, std::max turns -1 into 0.
    if (selected >= areas.size())
        selected = int(areas.size()) - 1;
    return std::max(selected, 0);
}

QList<qint64> tablesOutside(const QList<qint64>& occupied, qint64 newCount) {
    QList<qint64> out;
    for (qint64 t : occupied)
        if (t > newCount)
            out.append(t);
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<QString> layoutSaveRefusal(const QList<qint64>& occupied, qint64 newCount) {
    const QList<qint64> outside = tablesOutside(occupied, newCount);
    if (outside.isEmpty())
        return std::nullopt;
    QStringList numbers;
    for (qint64 t : outside)
        numbers << QString::number(t);
    // For example, occupied tables 12, 60 and 55 with a new count of 50 give "Tables 55, 60 are
    // occupied but fall outside 50 tables."
    return QStringLiteral(
               "Tables %1 are occupied but fall outside %2 tables.\n\nPay or close those "
               "tables first, then reduce the table count.")
        .arg(numbers.join(QStringLiteral(", ")))
        .arg(newCount);
}

} // namespace kivora
