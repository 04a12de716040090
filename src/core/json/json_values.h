#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace kivora {

// Server and stored JSON values as the till keeps them in text columns and settings.

// An id as text: a whole number without a fraction, other numbers in full precision, text
// as it is, true/false; empty for null or a missing value.
QString idText(const QJsonValue& v);
// Nothing for null or a missing value; numbers and booleans as idText; objects and arrays as
// their compact JSON text.
std::optional<QString> optionalText(const QJsonValue& v);
// A price given as a number or as decimal text; 0 when absent or unreadable.
double parsePrice(const QJsonValue& v);

} // namespace kivora
