/*
 * Parses a number typed into a till field, turns a stored double back into field text that reads
 * back as the same value, and words the message for refused text.
 */
#include "typed_number.h"

#include <QRegularExpression>
#include <cmath>

namespace kivora {

std::optional<double> readTypedNumber(const QString& text, bool allowMinus,
                                      std::optional<double> whenEmpty) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return whenEmpty;
    // Up to 12 whole digits: beyond any amount a till takes, and exact in a double.
    static const QRegularExpression shape(
        QStringLiteral("^(-?)(\\d{1,12}(?:[.,]\\d*)?|[.,]\\d+)$"));
    const auto m = shape.match(t);
    if (!m.hasMatch() || (!m.captured(1).isEmpty() && !allowMinus))
        return std::nullopt;
    QString plain = m.captured(2);
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // "+ 0.0": "-0" is plain 0.
    return (m.captured(1).isEmpty() ? v : -v) + 0.0;
}

QString editableNumber(double x, int minDecimals) {
    // Decimals are added one at a time until the text reads back equal: 7.5 with minDecimals 0
    // gives "7.5", with 2 gives "7.50".
    for (int decimals = minDecimals; decimals < 10; ++decimals) {
        const QString text = QString::number(x, 'f', decimals);
        if (text.toDouble() == x)
            return text;
    }
    // A value no text of up to 9 decimals reproduces is given with 10.
    return QString::number(x, 'f', 10);
}

QString refusedNumber(const QString& text) {
    return QStringLiteral("\"%1\" is not a number — nothing was changed").arg(text.trimmed());
}

} // namespace kivora
