#pragma once

#include <QJsonValue>
#include <QtGlobal>
#include <optional>

namespace kivora {

// Numbers read from stored documents and server answers are checked before they become
// integers: converting a double that is not finite or lies outside the integer's range is
// undefined in C++, and an absurd but representable value (two billion tables) is no better.
// Each reader applies its own rule for a bad value when these give nothing.

// Sane bounds for what a restaurant can mean.
inline constexpr qint64 kMaxQuantity = 1'000'000; // units on one line
inline constexpr double kMaxMoney = 1e10;         // any price, discount or total, either sign
inline constexpr qint64 kMaxRiel = 4'000'000'000'000'000; // beyond any bill in riel
inline constexpr qint64 kMaxExactId = 1LL << 53;          // ids a JSON number still holds exactly
inline constexpr qint64 kMaxTimeMs = 253402300799999;     // 9999-12-31 23:59:59.999 UTC

// `d` when it is a whole number within [lo, hi].
std::optional<qint64> wholeIn(double d, qint64 lo, qint64 hi);
// `d` truncated toward zero, when it is finite and the result lies within [lo, hi] (for the
// formats whose readers truncate a real number).
std::optional<qint64> truncatedIn(double d, qint64 lo, qint64 hi);
// `d` when it is finite and within [lo, hi].
std::optional<double> finiteIn(double d, double lo, double hi);

// The same for a JSON value, which must be a number.
std::optional<qint64> wholeIn(const QJsonValue& v, qint64 lo, qint64 hi);
std::optional<qint64> truncatedIn(const QJsonValue& v, qint64 lo, qint64 hi);
std::optional<double> finiteIn(const QJsonValue& v, double lo, double hi);

// A money amount within the sane bound.
inline std::optional<double> moneyIn(double d) {
    return finiteIn(d, -kMaxMoney, kMaxMoney);
}

} // namespace kivora
