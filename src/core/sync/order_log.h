#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kivora {

class AppDb;
class Clock;
class Session;

// The optional parts of an order-log record.
struct LogFields {
    std::optional<QString> item;
    std::optional<QString> oldV;
    std::optional<QString> newV;
    std::optional<double> amount;
    std::optional<QJsonObject> meta;
};

// The audit record of one order action, keys in their fixed order.
QByteArray orderLogRecord(const QString& action, const std::optional<QString>& orderCode,
                          qint64 tableNo, const Session& session, const QDateTime& at,
                          const LogFields& fields = {});

// Builds the record and queues it for upload under a new UUID; sends nothing itself.
QCoro::Task<> writeOrderLog(AppDb& db, const Session& session, const Clock& clock, QString action,
                            std::optional<QString> orderCode, qint64 tableNo,
                            LogFields fields = {});

} // namespace kivora
