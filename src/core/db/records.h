#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kivora {

class Statement;

// Row records of the local database: immutable values with the columns in table order,
// value equality, and a JSON form keyed by field name.

struct Product {
    QString productId;
    std::optional<QString> name;
    std::optional<QString> categoryName;
    double price = 0.0;
    std::optional<QString> image;
    std::optional<qint64> updatedAt;
    std::optional<QString> deletedAt;

    bool operator==(const Product&) const = default;
    QJsonObject toJson() const;
    static Product fromJson(const QJsonObject& o);
};

struct Variation {
    QString variationId;
    QString productId;
    std::optional<QString> name;
    double sellPrice = 0.0;
    std::optional<QString> deletedAt;

    bool operator==(const Variation&) const = default;
    QJsonObject toJson() const;
    static Variation fromJson(const QJsonObject& o);
};

struct Customer {
    QString customerId;
    std::optional<QString> name;
    std::optional<QString> mobile;
    std::optional<QString> deletedAt;

    bool operator==(const Customer&) const = default;
    QJsonObject toJson() const;
    static Customer fromJson(const QJsonObject& o);
};

struct AppSetting {
    QString key;
    QString value;

    bool operator==(const AppSetting&) const = default;
    QJsonObject toJson() const;
    static AppSetting fromJson(const QJsonObject& o);
};

// One sale of the open shift, as stored with its invoice; decoded on the database worker, so a
// long shift read back at sign-in costs the UI thread nothing.
struct ShiftSaleRow {
    qint64 id = 0;
    QString invoiceNo;
    QJsonObject sale;
    bool operator==(const ShiftSaleRow&) const = default;
};

struct OpenOrder {
    qint64 tableNo = 0;
    QString payload;
    qint64 updatedAt = 0;

    bool operator==(const OpenOrder&) const = default;
    QJsonObject toJson() const;
    static OpenOrder fromJson(const QJsonObject& o);
};

struct InvoiceCode {
    QString prefix;
    qint64 locationId = 0;
    qint64 maxNo = 0;

    bool operator==(const InvoiceCode&) const = default;
    QJsonObject toJson() const;
    static InvoiceCode fromJson(const QJsonObject& o);
};

struct SyncQueueData {
    qint64 id = 0;
    QString uuid;
    QString syncType;
    QString payload;
    QString status;
    qint64 attempts = 0;
    std::optional<QString> lastError;
    qint64 locationId = 0;
    qint64 createdAt = 0;
    std::optional<qint64> syncedAt;
    qint64 nextTryAt = 0;

    bool operator==(const SyncQueueData&) const = default;
    QJsonObject toJson() const;
    static SyncQueueData fromJson(const QJsonObject& o);
    // From a row selected with all columns in table order.
    static SyncQueueData fromRow(const Statement& s);
};

} // namespace kivora
