#pragma once

#include <QList>
#include <QString>

namespace kivora {

// One line of the bill template.
struct DongMau {
    QString khoa;
    QString nhan;
    bool hien = false;
    bool coChuRieng = false; // fixed per key, never stored
    QString chu;
    QString can = QStringLiteral("trai");
    bool dam = false;
    bool to = false;

    // Lines that print as one aligned text of their own.
    bool dungMotMinh() const;
    bool operator==(const DongMau&) const = default;
};

// The store's bill template: which pieces of the bill print, in a fixed order.
struct MauHoaDon {
    QString khoGiay = QStringLiteral("K80");
    QString coChu = QStringLiteral("Small");
    int dongCuoi = 3;
    QList<DongMau> dong;

    static MauHoaDon macDinh();
    // Never fails: what cannot be read gives the default template.
    static MauHoaDon tuJson(const QString& text);
    QString sangJson() const;
    MauHoaDon sao() const { return *this; } // lines are values: a copy is deep
    bool operator==(const MauHoaDon&) const = default;
};

} // namespace kivora
