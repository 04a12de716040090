#include "table_map.h"

#include "json/json_numbers.h"
#include "json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace kivora {

SoDoBan SoDoBan::macDinh() {
    SoDoBan m;
    m.soBan = 54;
    const auto range = [](qint64 a, qint64 b) {
        QSet<qint64> s;
        for (qint64 i = a; i <= b; ++i)
            s.insert(i);
        return s;
    };
    m.khu = {{QStringLiteral("GROUND-ONE"), range(1, 18)},
             {QStringLiteral("GROUND-TWO"), range(19, 36)},
             {QStringLiteral("FLOOR-ONE"), range(37, 49)},
             {QStringLiteral("TAKEOUT"), range(50, 54)}};
    return m;
}

SoDoBan SoDoBan::tuJson(const QString& text) {
    if (text.trimmed().isEmpty())
        return macDinh();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return macDinh();
    const QJsonObject o = doc.object();
    SoDoBan m;
    m.soBan = 54;
    const QJsonValue count = o.value(QLatin1String("soBan"));
    if (!count.isUndefined()) {
        // A real number is truncated; a count no store can have is as bad as a wrong type.
        const auto n = truncatedIn(count, 1, kMaxTables);
        if (!n)
            return macDinh();
        m.soBan = *n;
    }
    const QJsonValue areas = o.value(QLatin1String("khu"));
    if (!areas.isUndefined() && !areas.isArray())
        return macDinh();
    for (const QJsonValue& a : areas.toArray()) {
        if (!a.isObject())
            return macDinh();
        const QJsonObject area = a.toObject();
        KhuVuc k;
        const QJsonValue name = area.value(QLatin1String("ten"));
        k.ten = name.isUndefined() ? QStringLiteral("KHU")
                : name.isString()  ? name.toString()
                                   : QString::fromUtf8(jsonText(name));
        const QJsonValue tables = area.value(QLatin1String("ban"));
        if (!tables.isUndefined() && !tables.isArray())
            return macDinh();
        for (const QJsonValue& t : tables.toArray()) {
            // Numbers above the count are kept (never shown); no table is numbered
            // outside 1..kMaxTables, so such a number is a bad value.
            const auto n = truncatedIn(t, 1, kMaxTables);
            if (!n)
                return macDinh();
            k.ban.insert(*n);
        }
        m.khu.append(k);
    }
    return m;
}

QString SoDoBan::sangJson() const {
    QByteArray areas = "[";
    for (qsizetype i = 0; i < khu.size(); ++i) {
        QList<qint64> tables(khu[i].ban.cbegin(), khu[i].ban.cend());
        std::sort(tables.begin(), tables.end());
        QJsonArray arr;
        for (qint64 t : tables)
            arr.append(t);
        OrderedJson a;
        a.add(QStringLiteral("ten"), khu[i].ten).add(QStringLiteral("ban"), arr);
        if (i)
            areas += ',';
        areas += a.toJson();
    }
    areas += ']';
    OrderedJson j;
    j.add(QStringLiteral("soBan"), soBan).addRaw(QStringLiteral("khu"), areas);
    return QString::fromUtf8(j.toJson());
}

QStringList SoDoBan::tenTab() const {
    QStringList tabs{QStringLiteral("ALL")};
    for (const KhuVuc& k : khu)
        tabs << k.ten;
    return tabs;
}

QList<qint64> SoDoBan::banCuaTab(int index) const {
    QList<qint64> out;
    const bool all = index < 1 || index > khu.size();
    for (qint64 t = 1; t <= soBan; ++t)
        if (all || khu[index - 1].ban.contains(t))
            out.append(t);
    return out;
}

QList<qint64> SoDoBan::banChuaCoKhu() const {
    QList<qint64> out;
    for (qint64 t = 1; t <= soBan; ++t)
        if (!khuCuaBan(t))
            out.append(t);
    return out;
}

std::optional<QString> SoDoBan::khuCuaBan(qint64 table) const {
    for (const KhuVuc& k : khu)
        if (k.ban.contains(table))
            return k.ten;
    return std::nullopt;
}

void SoDoBan::doiSoBan(qint64 count) {
    soBan = std::clamp<qint64>(count, 1, kMaxTables);
    for (KhuVuc& k : khu)
        k.ban.removeIf([&](qint64 t) { return t > soBan; });
}

void SoDoBan::chamBan(int selected, qint64 table) {
    if (selected < 0 || selected >= khu.size())
        return;
    if (khu[selected].ban.contains(table)) {
        khu[selected].ban.remove(table);
        return;
    }
    for (KhuVuc& k : khu)
        k.ban.remove(table);
    khu[selected].ban.insert(table);
}

int SoDoBan::themKhu(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty())
        return -1;
    khu.append({t.toUpper(), {}});
    return int(khu.size()) - 1;
}

bool SoDoBan::doiTenKhu(int index, const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty() || index < 0 || index >= khu.size())
        return false;
    khu[index].ten = t.toUpper();
    return true;
}

int SoDoBan::xoaKhu(int index, int selected) {
    if (index >= 0 && index < khu.size())
        khu.removeAt(index);
    if (selected >= khu.size())
        selected = int(khu.size()) - 1;
    return std::max(selected, 0);
}

QList<qint64> banNgoaiSoDo(const QList<qint64>& occupied, qint64 newCount) {
    QList<qint64> out;
    for (qint64 t : occupied)
        if (t > newCount)
            out.append(t);
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<QString> kiemTraLuuSoDo(const QList<qint64>& occupied, qint64 newCount) {
    const QList<qint64> outside = banNgoaiSoDo(occupied, newCount);
    if (outside.isEmpty())
        return std::nullopt;
    QStringList numbers;
    for (qint64 t : outside)
        numbers << QString::number(t);
    return QStringLiteral(
               "Tables %1 are occupied but fall outside %2 tables.\n\nPay or close those "
               "tables first, then reduce the table count.")
        .arg(numbers.join(QStringLiteral(", ")))
        .arg(newCount);
}

} // namespace kivora
