/*
 * Builds the JSON audit record of one order action, with its keys in a fixed order, and queues it
 * for upload. writeOrderLog takes the time from the clock and the staff from the session, builds
 * the record with orderLogRecord and hands its text to the database queue.
 */
#include "order_log.h"

#include "db/app_db.h"
#include "platform/clock.h"
#include "shell/session.h"
#include "json/ordered_json.h"

#include <QUuid>

namespace kivora {

QByteArray orderLogRecord(const QString& action, const std::optional<QString>& orderCode,
                          qint64 tableNo, const Session& session, const QDateTime& at,
                          const LogFields& f) {
    OrderedJson j;
    j.add(QStringLiteral("action"), action);
    // A missing order code or user id is written as JSON null, so these keys are always present.
    // The optional fields below are left out entirely when unset.
    j.add(QStringLiteral("order_code"), orderCode ? QJsonValue(*orderCode) : QJsonValue());
    j.add(QStringLiteral("table_name"), QStringLiteral("Table %1").arg(tableNo));
    j.add(QStringLiteral("user_id"),
          session.userId() ? QJsonValue(*session.userId()) : QJsonValue());
    j.add(QStringLiteral("user_name"), session.staffDisplayName());
    j.add(QStringLiteral("acted_at"),
          at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (f.item)
        j.add(QStringLiteral("item_name"), *f.item);
    if (f.oldV)
        j.add(QStringLiteral("old_value"), *f.oldV);
    if (f.newV)
        j.add(QStringLiteral("new_value"), *f.newV);
    if (f.amount)
        j.add(QStringLiteral("amount"), *f.amount);
    if (f.meta)
        j.add(QStringLiteral("meta"), *f.meta);
    return j.toJson();
}

QCoro::Task<> writeOrderLog(AppDb& db, const Session& session, const Clock& clock, QString action,
                            std::optional<QString> orderCode, qint64 tableNo, LogFields fields) {
    const QByteArray record =
        orderLogRecord(action, orderCode, tableNo, session, clock.now(), fields);
    // A session without a location queues the record under 0. A fresh UUID gives each queued
    // record its own identifier.
    co_await db.enqueue(session.locationId().value_or(0), QString::fromUtf8(record),
                        QStringLiteral("order_log"),
                        QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace kivora
