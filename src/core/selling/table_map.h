#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kivora {

struct Area {
    QString name;
    QSet<qint64> tables;
    bool operator==(const Area&) const = default;
};

// The store's tables and their areas, shared by every till of the store.
struct TableMap {
    static constexpr int kMaxTables = 400;

    qint64 tableCount = 54;
    QList<Area> areas;

    static TableMap defaults();
    // Never fails: unreadable text gives the default map.
    static TableMap fromJson(const QString& text);
    QString toJson() const;
    TableMap copy() const { return *this; } // sets are values: a copy is deep

    QStringList tabNames() const;
    QList<qint64> tablesOfTab(int index) const;
    QList<qint64> tablesWithoutArea() const;
    // The first area that holds a table, or nothing.
    std::optional<QString> areaOf(qint64 table) const;

    // Editor operations.
    void setTableCount(qint64 count); // held to 1..400; tables above it leave every area
    // Moves a table into area `selected`, or out of it when it is already there.
    void toggleTable(int selected, qint64 table);
    // Adds an area (upper case); nothing for a blank name. Returns its index or -1.
    int addArea(const QString& name);
    bool renameArea(int index, const QString& name);
    // Removes an area; returns the selection to use afterwards.
    int removeArea(int index, int selected);

    bool operator==(const TableMap&) const = default;
};

// The tables that are open but would fall outside `newCount`, ascending.
QList<qint64> tablesOutside(const QList<qint64>& occupied, qint64 newCount);
// The refusal text when the layout cannot be saved, or nothing when it can.
std::optional<QString> layoutSaveRefusal(const QList<qint64>& occupied, qint64 newCount);

} // namespace kivora
