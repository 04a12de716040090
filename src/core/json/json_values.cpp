#include "json_values.h"

#include "json_numbers.h"
#include "ordered_json.h"

#include <limits>

namespace kivora {

QString idText(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Compared only once it is known to fit: converting first is undefined for 1e300.
        if (const auto n =
                wholeIn(d, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()))
            return QString::number(*n);
        return QString::number(d, 'g', 17);
    }
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString(); // null: the insert then fails on NOT NULL, as a missing id must
}

std::optional<QString> optionalText(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (v.isString())
        return v.toString();
    if (v.isDouble() || v.isBool())
        return idText(v);
    return QString::fromUtf8(jsonText(v));
}

double parsePrice(const QJsonValue& v) {
    if (v.isUndefined() || v.isNull())
        return 0.0;
    bool ok = false;
    const double d =
        (v.isDouble() ? idText(v) : optionalText(v).value_or(QString())).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

} // namespace kivora
