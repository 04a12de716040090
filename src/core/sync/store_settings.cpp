/*
 * Turns the store settings JSON into a flat map from each top-level key to the text of its value
 * as written. Typed lookups with fallbacks read from that map, and two derived rules build on
 * them: the paper size and whether an order may be reduced.
 */
#include "store_settings.h"

#include "json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace kivora {

namespace {
QString textOfLiteral(const QByteArray& raw) {
    // A string literal is wrapped in an array and parsed again so that its escapes are decoded.
    if (raw.startsWith('"'))
        return QJsonDocument::fromJson("[" + raw + "]").array().at(0).toString();
    if (raw == "true" || raw == "false" || raw == "null")
        return QString::fromLatin1(raw);
    if (raw.startsWith('{') || raw.startsWith('['))
        return QString::fromUtf8(raw); // kept as plain text; no getter reads it
    // A number: integers as written, others with at least one fractional digit.
    if (!raw.contains('.') && !raw.contains('e') && !raw.contains('E'))
        return QString::fromLatin1(raw);
    // Non-integers are reformatted with 15 significant digits, and a whole result gets ".0": 2.50
    // gives "2.5" and 3e0 gives "3.0".
    QString t = QString::number(raw.toDouble(), 'g', 15);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')))
        t += QStringLiteral(".0");
    return t;
}
} // namespace

StoreSettings StoreSettings::fromJson(const QString& text) {
    if (text.trimmed().isEmpty())
        return {};
    const QByteArray bytes = text.toUtf8();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // Text that is not a JSON object gives empty settings, and the getters then fall back to their
    // defaults.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    QHash<QString, QString> values;
    // Values are taken from the raw text rather than the parsed object, so each keeps its literal
    // form.
    for (const auto& [key, raw] : membersAsWritten(bytes))
        values.insert(key, textOfLiteral(raw));
    return StoreSettings(std::move(values));
}

bool StoreSettings::flag(const QString& key, bool fallback) const {
    const QString v = m_values.value(key);
    if (v.isEmpty())
        return fallback;
    // Only "1" or any casing of "true" counts as true; "0", "false" and "yes" count as false.
    return v == QLatin1String("1") || v.toLower() == QLatin1String("true");
}

QString StoreSettings::text(const QString& key, const QString& fallback) const {
    const QString v = m_values.value(key);
    return v.isEmpty() ? fallback : v;
}

qint64 StoreSettings::integer(const QString& key, qint64 fallback) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return fallback;
    bool ok = false;
    // A value such as "2.5" does not parse as an integer and gives the fallback.
    const qint64 n = it->toLongLong(&ok);
    return ok ? n : fallback;
}

double StoreSettings::number(const QString& key) const {
    bool ok = false;
    const double d = m_values.value(key).toDouble(&ok);
    return ok ? d : 0.0;
}

QString StoreSettings::paper() const {
    return text(QStringLiteral("sell_paper"), QStringLiteral("80mm"))
                   .startsWith(QLatin1String("58"))
               ? QStringLiteral("K58")
               : QStringLiteral("K80");
}

std::optional<QString> StoreSettings::reductionBlocker(bool kitchenSent, bool isManager,
                                                       qint64 minutesOpen) const {
    // Managers skip both permission checks but not the time limit. A limit of 0 or less means no
    // limit.
    if (!isManager) {
        if (!mayChangeOpenOrders())
            return QStringLiteral("permission");
        if (kitchenSent && !mayChangeAfterKitchen())
            return QStringLiteral("kitchen");
    }
    const qint64 limit = changeMinutes();
    if (limit > 0 && minutesOpen > limit)
        return QStringLiteral("time_limit");
    return std::nullopt;
}

} // namespace kivora
