#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

namespace kivora {

// A notice from head office.
struct Notice {
    qint64 id = 0;
    QString title;
    QString body;
    QString level = QStringLiteral("info");
    bool mustConfirm = false;

    static Notice fromMap(const QJsonObject& o);
    // "URGENT", "WARNING" or "INFO".
    QString levelLabel() const;
    // The level colour, ARGB.
    quint32 levelColour() const;
    bool operator==(const Notice&) const = default;
};

} // namespace kivora
