#include "json_values.h"

#include "ordered_json.h"

namespace kivora {

QString idText(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Converting a number outside the 64-bit range is undefined: such an id stays as written.
        if (d >= -0x1p63 && d < 0x1p63 && d == double(qint64(d)))
            return QString::number(qint64(d));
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
