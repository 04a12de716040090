#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kivora {

// A JSON object whose keys keep the order they were added in (QJsonObject sorts them). Used
// where a peer or a stored file expects keys in a fixed order.
class OrderedJson {
public:
    OrderedJson& add(const QString& key, const QJsonValue& value);
    // Adds an already serialised JSON value (an object built elsewhere, kept byte for byte).
    OrderedJson& addRaw(const QString& key, const QByteArray& json);
    QByteArray toJson() const;
    bool isEmpty() const { return m_parts.isEmpty(); }

private:
    QList<QPair<QString, QByteArray>> m_parts;
};

// The compact JSON text of a single value.
QByteArray jsonText(const QJsonValue& value);

} // namespace kivora

namespace kivora {

// The keys of the object found under `member` of the top-level object in `json`, in the order
// they stand in the text (QJsonObject would sort them). Empty when there is no such object.
QStringList memberKeysInOrder(const QByteArray& json, const QString& member);

// The members of the top-level object in `json` with each value's text exactly as written
// (to tell 1 from 1.0, which a parsed QJsonValue cannot). Empty when it is not an object.
QList<QPair<QString, QByteArray>> membersAsWritten(const QByteArray& json);

} // namespace kivora
