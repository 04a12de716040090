/*
 * Turns doubles and JSON numbers into bounded integers or doubles, giving nothing instead of
 * converting when a value is not finite, does not fit or is out of range. The JSON overloads take
 * only number values and defer to the double versions; wholeIn rejects a fraction first and then
 * reuses truncatedIn's checks.
 */
#include "json_numbers.h"

#include <cmath>

namespace kivora {

namespace {
// The doubles that convert to qint64 without undefined behaviour: [-2^63, 2^63).
bool fitsInt64(double t) {
    // Both bounds are exact as doubles; 2^63 itself is excluded because qint64 stops at 2^63-1.
    return t >= -9223372036854775808.0 && t < 9223372036854775808.0;
}
} // namespace

std::optional<qint64> truncatedIn(double d, qint64 lo, qint64 hi) {
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    if (!fitsInt64(t))
        return std::nullopt;
    const qint64 n = qint64(t);
    if (n < lo || n > hi)
        return std::nullopt;
    return n;
}

std::optional<qint64> wholeIn(double d, qint64 lo, qint64 hi) {
    // For 2.5 the fraction check fails; for 3.0 it passes and truncatedIn returns 3 if it lies in
    // range.
    if (!std::isfinite(d) || d != std::trunc(d))
        return std::nullopt;
    return truncatedIn(d, lo, hi);
}

std::optional<double> finiteIn(double d, double lo, double hi) {
    if (!std::isfinite(d) || d < lo || d > hi)
        return std::nullopt;
    return d;
}

std::optional<qint64> wholeIn(const QJsonValue& v, qint64 lo, qint64 hi) {
    return v.isDouble() ? wholeIn(v.toDouble(), lo, hi) : std::nullopt;
}

std::optional<qint64> truncatedIn(const QJsonValue& v, qint64 lo, qint64 hi) {
    return v.isDouble() ? truncatedIn(v.toDouble(), lo, hi) : std::nullopt;
}

std::optional<double> finiteIn(const QJsonValue& v, double lo, double hi) {
    return v.isDouble() ? finiteIn(v.toDouble(), lo, hi) : std::nullopt;
}

} // namespace kivora
