#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kivora {

// One favourite tab: a name and the pinned item (variation) ids, in insertion order.
struct NhomMon {
    QString ten;
    QStringList mon; // kept free of duplicates by the operations below
    bool operator==(const NhomMon&) const = default;
};

// A product offered to the favourites editor.
struct SanPhamChon {
    double gia = 0;
    QString id;
    QString nhom;
    QString ten;
};

// The store's favourite groups, which replace the product bar when present.
struct NhomYeuThich {
    QList<NhomMon> nhom;

    // Never fails: unreadable text gives no groups. Accepts the object form, a bare array of
    // groups, and the older comma-separated list of ids.
    static NhomYeuThich tuJson(const QString& text);
    QString sangJson() const;
    NhomYeuThich sao() const { return *this; }
    qsizetype tongMon() const;

    // Editor operations; each returns the selection to use afterwards (-1: none).
    int themNhom(const QString& name);
    bool doiTen(int index, const QString& name);
    int xoaNhom(int index, int selected);
    int diChuyen(int index, int step);          // -1 left, +1 right
    void chonMon(int index, const QString& id); // add or remove
    int taoTuNhomSanPham(const QList<SanPhamChon>& products);
    qsizetype monKhongNhom(const QList<SanPhamChon>& products) const;

    bool operator==(const NhomYeuThich&) const = default;
};

// The editor's product list: filtered by catalogue group ("" for all) and search text.
QList<SanPhamChon> locSanPham(const QList<SanPhamChon>& products, const QString& group,
                              const QString& search);

} // namespace kivora
