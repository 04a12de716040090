#include "notice.h"

#include "json/json_numbers.h"

namespace kivora {

// Builds a Notice from a server JSON object and maps its level text to a label and an ARGB colour.
// Only "khan" and "canh_bao" are recognised; any other level falls back to INFO.
Notice Notice::fromMap(const QJsonObject& o) {
    Notice t;
    // An id that wholeIn rejects, such as one outside ±kMaxExactId, becomes 0.
    t.id = wholeIn(o.value(QStringLiteral("id")), -kMaxExactId, kMaxExactId).value_or(0);
    t.title = o.value(QStringLiteral("title")).toString();
    t.body = o.value(QStringLiteral("body")).toString();
    const QJsonValue level = o.value(QStringLiteral("level"));
    // A level that is not a string keeps the default "info".
    if (level.isString())
        t.level = level.toString();
    const QJsonValue must = o.value(QStringLiteral("must_confirm"));
    // Only a JSON true sets it; the string "true" or the number 1 leaves it false.
    t.mustConfirm = must.isBool() && must.toBool();
    return t;
}

QString Notice::levelLabel() const {
    if (level == QLatin1String("khan"))
        return QStringLiteral("URGENT");
    if (level == QLatin1String("canh_bao"))
        return QStringLiteral("WARNING");
    return QStringLiteral("INFO");
}

quint32 Notice::levelColour() const {
    if (level == QLatin1String("khan"))
        return 0xFFE53935;
    if (level == QLatin1String("canh_bao"))
        return 0xFFFFA000;
    return 0xFF42A5F5;
}

} // namespace kivora
