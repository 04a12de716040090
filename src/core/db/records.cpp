/*
 * Converts the row records to and from JSON objects keyed by field name, and builds a sync-queue
 * record from a selected row. The helpers in the anonymous namespace turn an empty optional into
 * JSON null and read null or a missing key back as nullopt. Required fields read with Qt's
 * defaults, so a missing key gives an empty string, 0 or 0.0 rather than an error. Each fromJson
 * and fromRow fills its struct by position, so the order of its brace list must follow the member
 * order in records.h.
 */
#include "records.h"

#include "sqlite.h"

#include <QJsonValue>

namespace kivora {

namespace {
// An empty optional becomes JSON null, which optText reads back as nullopt.
QJsonValue j(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
// QJsonValue holds numbers as doubles, so the integer is stored as one.
QJsonValue j(const std::optional<qint64>& v) {
    return v ? QJsonValue(double(*v)) : QJsonValue();
}
// Null and a missing key both give nullopt; any other value that is not a string gives an empty
// string through toString.
std::optional<QString> optText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.toString();
}
// A value that is not a whole number, such as a string, gives 0 through toInteger.
std::optional<qint64> optInt(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.toInteger();
}
// Missing or mistyped keys give Qt's defaults: an empty string here, 0 in integer and 0.0 in real.
QString text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}
qint64 integer(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toInteger();
}
double real(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toDouble();
}
} // namespace

QJsonObject Product::toJson() const {
    return {{"productId", productId},   {"name", j(name)},   {"categoryName", j(categoryName)},
            {"price", price},           {"image", j(image)}, {"updatedAt", j(updatedAt)},
            {"deletedAt", j(deletedAt)}};
}

Product Product::fromJson(const QJsonObject& o) {
    return {text(o, "productId"),   optText(o, "name"),  optText(o, "categoryName"),
            real(o, "price"),       optText(o, "image"), optInt(o, "updatedAt"),
            optText(o, "deletedAt")};
}

QJsonObject Variation::toJson() const {
    return {{"variationId", variationId},
            {"productId", productId},
            {"name", j(name)},
            {"sellPrice", sellPrice},
            {"deletedAt", j(deletedAt)}};
}

Variation Variation::fromJson(const QJsonObject& o) {
    return {text(o, "variationId"), text(o, "productId"), optText(o, "name"), real(o, "sellPrice"),
            optText(o, "deletedAt")};
}

QJsonObject Customer::toJson() const {
    return {{"customerId", customerId},
            {"name", j(name)},
            {"mobile", j(mobile)},
            {"deletedAt", j(deletedAt)}};
}

Customer Customer::fromJson(const QJsonObject& o) {
    return {text(o, "customerId"), optText(o, "name"), optText(o, "mobile"),
            optText(o, "deletedAt")};
}

QJsonObject AppSetting::toJson() const {
    return {{"key", key}, {"value", value}};
}

AppSetting AppSetting::fromJson(const QJsonObject& o) {
    return {text(o, "key"), text(o, "value")};
}

QJsonObject OpenOrder::toJson() const {
    // The integer fields are written as doubles, and fromJson reads them back with toInteger.
    return {{"tableNo", double(tableNo)}, {"payload", payload}, {"updatedAt", double(updatedAt)}};
}

OpenOrder OpenOrder::fromJson(const QJsonObject& o) {
    return {integer(o, "tableNo"), text(o, "payload"), integer(o, "updatedAt")};
}

QJsonObject InvoiceCode::toJson() const {
    return {{"prefix", prefix}, {"locationId", double(locationId)}, {"maxNo", double(maxNo)}};
}

InvoiceCode InvoiceCode::fromJson(const QJsonObject& o) {
    return {text(o, "prefix"), integer(o, "locationId"), integer(o, "maxNo")};
}

QJsonObject SyncQueueData::toJson() const {
    return {{"id", double(id)},
            {"uuid", uuid},
            {"syncType", syncType},
            {"payload", payload},
            {"status", status},
            {"attempts", double(attempts)},
            {"lastError", j(lastError)},
            {"locationId", double(locationId)},
            {"createdAt", double(createdAt)},
            {"syncedAt", j(syncedAt)},
            {"nextTryAt", double(nextTryAt)}};
}

SyncQueueData SyncQueueData::fromJson(const QJsonObject& o) {
    return {integer(o, "id"),        text(o, "uuid"),          text(o, "syncType"),
            text(o, "payload"),      text(o, "status"),        integer(o, "attempts"),
            optText(o, "lastError"), integer(o, "locationId"), integer(o, "createdAt"),
            optInt(o, "syncedAt"),   integer(o, "nextTryAt")};
}

// Reads columns 0 to 10 by position; they match the sync_queue column order listed in columnsOf.
// Only last_error (6) and synced_at (9) may be NULL, so only they read as optionals.
SyncQueueData SyncQueueData::fromRow(const Statement& s) {
    return {s.int64(0),   s.text(1),  s.text(2),  s.text(3),     s.text(4),  s.int64(5),
            s.optText(6), s.int64(7), s.int64(8), s.optInt64(9), s.int64(10)};
}

} // namespace kivora
