#include "favourites.h"

#include "json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kivora {

namespace {
QString textOf(const QJsonValue& v) {
    return v.isString() ? v.toString() : QString::fromUtf8(jsonText(v));
}

void addUnique(QStringList& list, const QString& id) {
    if (!list.contains(id))
        list.append(id);
}
} // namespace

NhomYeuThich NhomYeuThich::tuJson(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (!t.startsWith(QLatin1Char('{')) && !t.startsWith(QLatin1Char('['))) {
        QStringList ids;
        for (const QString& piece : t.split(QLatin1Char(','))) {
            const QString id = piece.trimmed();
            if (!id.isEmpty())
                addUnique(ids, id);
        }
        if (ids.isEmpty())
            return {};
        return NhomYeuThich{{{QStringLiteral("★ FAVOURITES"), ids}}};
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
        if (!v.isUndefined() && !v.isArray())
            return {};
        groups = v.toArray();
    }
    NhomYeuThich out;
    for (const QJsonValue& g : groups) {
        if (!g.isObject())
            return {};
        const QJsonObject o = g.toObject();
        NhomMon n;
        const QJsonValue name = o.value(QLatin1String("ten"));
        n.ten = name.isUndefined() ? QStringLiteral("GROUP") : textOf(name);
        const QJsonValue items = o.value(QLatin1String("mon"));
        if (!items.isUndefined() && !items.isArray())
            return {};
        for (const QJsonValue& id : items.toArray())
            addUnique(n.mon, textOf(id));
        out.nhom.append(n);
    }
    return out;
}

QString NhomYeuThich::sangJson() const {
    QByteArray groups = "[";
    for (qsizetype i = 0; i < nhom.size(); ++i) {
        OrderedJson g;
        g.add(QStringLiteral("ten"), nhom[i].ten)
            .add(QStringLiteral("mon"), QJsonArray::fromStringList(nhom[i].mon));
        if (i)
            groups += ',';
        groups += g.toJson();
    }
    groups += ']';
    OrderedJson j;
    j.addRaw(QStringLiteral("nhom"), groups);
    return QString::fromUtf8(j.toJson());
}

qsizetype NhomYeuThich::tongMon() const {
    qsizetype n = 0;
    for (const NhomMon& g : nhom)
        n += g.mon.size();
    return n;
}

int NhomYeuThich::themNhom(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty())
        return -1;
    nhom.append({t, {}});
    return int(nhom.size()) - 1;
}

bool NhomYeuThich::doiTen(int index, const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty() || index < 0 || index >= nhom.size())
        return false;
    nhom[index].ten = t;
    return true;
}

int NhomYeuThich::xoaNhom(int index, int selected) {
    if (index >= 0 && index < nhom.size())
        nhom.removeAt(index);
    if (selected >= nhom.size())
        selected = int(nhom.size()) - 1;
    return selected;
}

int NhomYeuThich::diChuyen(int index, int step) {
    const int target = index + step;
    if (index < 0 || index >= nhom.size() || target < 0 || target >= nhom.size())
        return index;
    nhom.move(index, target);
    return target;
}

void NhomYeuThich::chonMon(int index, const QString& id) {
    if (index < 0 || index >= nhom.size())
        return;
    QStringList& ids = nhom[index].mon;
    if (!ids.removeOne(id))
        ids.append(id);
}

int NhomYeuThich::taoTuNhomSanPham(const QList<SanPhamChon>& products) {
    if (products.isEmpty())
        return nhom.isEmpty() ? -1 : 0;
    QList<NhomMon> made;
    for (const SanPhamChon& p : products) {
        auto it = std::find_if(made.begin(), made.end(),
                               [&](const NhomMon& g) { return g.ten == p.nhom; });
        if (it == made.end()) {
            made.append({p.nhom, {}});
            it = made.end() - 1;
        }
        addUnique(it->mon, p.id);
    }
    nhom.append(made);
    return 0;
}

qsizetype NhomYeuThich::monKhongNhom(const QList<SanPhamChon>& products) const {
    qsizetype n = 0;
    for (const SanPhamChon& p : products) {
        const bool pinned = std::any_of(nhom.cbegin(), nhom.cend(),
                                        [&](const NhomMon& g) { return g.mon.contains(p.id); });
        n += pinned ? 0 : 1;
    }
    return n;
}

QList<SanPhamChon> locSanPham(const QList<SanPhamChon>& products, const QString& group,
                              const QString& search) {
    const QString s = search.trimmed().toLower();
    QList<SanPhamChon> out;
    for (const SanPhamChon& p : products)
        if ((group.isEmpty() || p.nhom == group) && p.ten.toLower().contains(s))
            out.append(p);
    return out;
}

} // namespace kivora
