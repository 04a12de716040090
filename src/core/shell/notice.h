#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

namespace kivora {

// A notice from head office.
struct ThongBao {
    qint64 id = 0;
    QString title;
    QString body;
    QString level = QStringLiteral("info");
    bool mustConfirm = false;

    static ThongBao tuMap(const QJsonObject& o);
    // "URGENT", "WARNING" or "INFO".
    QString nhanMucDo() const;
    // The level colour, ARGB.
    quint32 mau() const;
    bool operator==(const ThongBao&) const = default;
};

} // namespace kivora
