/*
 * Asks the server, for each of the two invoice kinds in turn, for the last number issued at this
 * till's location, and raises the local counter to it. A session without a location does nothing.
 */
#include "invoice_watermark.h"

#include "api/pos_api.h"
#include "db/app_db.h"
#include "platform/diagnostics.h"
#include "shell/session.h"
#include "json/json_numbers.h"

namespace kivora {

QCoro::Task<> syncInvoiceCounters(PosApi& api, AppDb& db, const Session& session) {
    const auto location = session.locationId();
    if (!location)
        co_return;
    for (const char* kind : {"BL", "DH"}) {
        try {
            const QJsonObject data =
                co_await api.lastInvoiceNo(*location, QString::fromLatin1(kind));
            const QJsonValue prefix = data.value(QLatin1String("prefix"));
            // A last_no the helper does not accept becomes 0, and the check below then skips this
            // kind.
            const qint64 lastNo =
                truncatedIn(data.value(QLatin1String("last_no")), 1, kMaxExactId).value_or(0);
            if (!prefix.isUndefined() && !prefix.isNull() && lastNo >= 1)
                co_await db.raiseInvoiceCounter(prefix.toVariant().toString(), *location, lastNo);
        } catch (...) {
            qCWarning(lcSync).noquote() << "syncInvoiceCounters:" << currentError();
            // The next kind is still worth trying; numbering goes on from the local counter.
        }
    }
}

} // namespace kivora
