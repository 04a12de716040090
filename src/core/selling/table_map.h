#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kivora {

struct KhuVuc {
    QString ten;
    QSet<qint64> ban;
    bool operator==(const KhuVuc&) const = default;
};

// The store's tables and their areas, shared by every till of the store.
struct SoDoBan {
    static constexpr int kMaxTables = 400;

    qint64 soBan = 54;
    QList<KhuVuc> khu;

    static SoDoBan macDinh();
    // Never fails: unreadable text gives the default map.
    static SoDoBan tuJson(const QString& text);
    QString sangJson() const;
    SoDoBan sao() const { return *this; } // sets are values: a copy is deep

    QStringList tenTab() const;
    QList<qint64> banCuaTab(int index) const;
    QList<qint64> banChuaCoKhu() const;
    // The first area that holds a table, or nothing.
    std::optional<QString> khuCuaBan(qint64 table) const;

    // Editor operations.
    void doiSoBan(qint64 count); // held to 1..400; tables above it leave every area
    // Moves a table into area `selected`, or out of it when it is already there.
    void chamBan(int selected, qint64 table);
    // Adds an area (upper case); nothing for a blank name. Returns its index or -1.
    int themKhu(const QString& name);
    bool doiTenKhu(int index, const QString& name);
    // Removes an area; returns the selection to use afterwards.
    int xoaKhu(int index, int selected);

    bool operator==(const SoDoBan&) const = default;
};

// The tables that are open but would fall outside `newCount`, ascending.
QList<qint64> banNgoaiSoDo(const QList<qint64>& occupied, qint64 newCount);
// The refusal text when the layout cannot be saved, or nothing when it can.
std::optional<QString> kiemTraLuuSoDo(const QList<qint64>& occupied, qint64 newCount);

} // namespace kivora
