#pragma once

#include <QString>
#include <optional>

namespace kivora {

// A number typed by staff into an amount, percentage or price field. Either "," or "." is the
// decimal mark (the tills' keyboards differ by region); at most one mark, no grouping, and a
// leading "-" only where `allowMinus`. Empty text reads as `whenEmpty` when one is given.
// Anything else is nothing: the caller refuses it (refusedNumber) and keeps what was there,
// so a typing slip never becomes 0.
std::optional<double> readTypedNumber(const QString& text, bool allowMinus = false,
                                      std::optional<double> whenEmpty = std::nullopt);

// `x` for a field to edit: at least `minDecimals` decimals, and as many more as the stored
// value has (up to 10), so saving a field unchanged stores the same value ("7.5" stays 7.5 %).
QString editableNumber(double x, int minDecimals = 0);

// The message for text that readTypedNumber refused.
QString refusedNumber(const QString& text);

} // namespace kivora
