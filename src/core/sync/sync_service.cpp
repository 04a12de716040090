/*
 * Moves data between the store database and the server. pull fetches catalogue changes since a
 * stored watermark, imports them on the database worker and then advances the watermark; picture
 * and printer refreshes follow and only log their failures. pushOutbox guards push with m_pushing.
 * push sends due queue items in batches through sendBatch, and record writes each server answer
 * back to the queue.
 */
#include "sync_service.h"

#include "api/pos_api.h"
#include "catalogue_import.h"
#include "db/app_db.h"
#include "platform/diagnostics.h"
#include "platform/on_pool.h"
#include "product_pictures.h"
#include "shell/session.h"
#include "json/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kivora {

namespace {
const QString kInvoice = QStringLiteral("invoice");
const QString kOrderLog = QStringLiteral("order_log");

// Undefined or null gives an empty string, a string is kept as it is, and any other JSON value
// goes through idText.
QString answerText(const QJsonValue& v) {
    if (v.isUndefined() || v.isNull())
        return QString();
    return v.isString() ? v.toString() : idText(v);
}
} // namespace

// Invoices carry their stored payload nested under "payload". Every other type has its payload
// keys copied beside uuid and location_id, and a payload key of the same name replaces them. A
// payload that does not parse to an object adds nothing.
QJsonObject wireForm(const SyncQueueData& item) {
    const QJsonObject payload = QJsonDocument::fromJson(item.payload.toUtf8()).object();
    if (item.syncType == kInvoice)
        return {{"uuid", item.uuid}, {"location_id", item.locationId}, {"payload", payload}};
    QJsonObject o{{"uuid", item.uuid}, {"location_id", item.locationId}};
    for (auto it = payload.begin(); it != payload.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

SyncService::SyncService(PosApi& api, AppDb& db, const Session& session, ProductPictures& images,
                         std::function<QCoro::Task<>()> printerPull)
    : m_api(api), m_db(db), m_session(session), m_images(images),
      m_printerPull(std::move(printerPull)) {}

QString SyncService::watermarkKey(qint64 businessId, qint64 locationId) {
    return QStringLiteral("sync.lastSync.catalog.%1.%2").arg(businessId).arg(locationId);
}

QCoro::Task<PullResult> SyncService::pull() {
    const auto location = m_session.locationId();
    if (!location)
        throw std::runtime_error("no store location for this device");
    // A session without a business id still gets a key, with 0 in its place: business 7, location
    // 3 gives "sync.lastSync.catalog.7.3".
    const QString key = watermarkKey(m_session.businessId().value_or(0), *location);
    const std::optional<QString> since = co_await m_db.getSetting(key);
    QByteArray body = co_await m_api.catalogBytes(*location, since);

    // The answer is read and written on the database worker: a large catalogue never holds
    // the UI thread, and its bytes are freed there.
    const CatalogueAnswerImport answer =
        co_await m_db.run([body = std::exchange(body, {})](Connection& c) {
            return importCatalogueAnswer(c, body, kImportChunk);
        });
    const CatalogueImport& imported = answer.rows;
    // The watermark moves only after the import has returned, so a throwing import leaves it and
    // the next pull asks for the same changes. An answer without a server time keeps it too.
    if (!answer.serverTime.isUndefined() && !answer.serverTime.isNull())
        co_await m_db.setSetting(key, answerText(answer.serverTime));

    const auto business = m_session.businessId();
    const auto franchise = m_session.franchiseId();
    if (!imported.wantedPictures.isEmpty() && business && franchise) {
        try {
            co_await m_images.downloadMissing(*business, *franchise, imported.wantedPictures);
        } catch (...) {
            qCWarning(lcSync).noquote() << "SyncService::pull:" << currentError();
        }
    }
    if (m_printerPull) {
        try {
            co_await m_printerPull();
        } catch (...) {
            qCWarning(lcSync).noquote() << "SyncService::pull:" << currentError();
        }
    }
    co_return PullResult{imported.products, imported.variations, imported.customers};
}

QCoro::Task<PushResult> SyncService::pushOutbox() {
    // A call during a running push returns zero counts instead of reading the same queue a second
    // time.
    if (m_pushing)
        co_return PushResult{};
    m_pushing = true;
    try {
        const PushResult r = co_await push();
        // Cleared on both paths; otherwise one throwing push would make every later call return
        // (0, 0).
        m_pushing = false;
        co_return r;
    } catch (...) {
        m_pushing = false;
        throw;
    }
}

QCoro::Task<PushResult> SyncService::push() {
    PushResult total;
    // A pass reads up to 3 batches of 200 at offsets 0, 200 and 400, so at most 600 items, for at
    // most 20 passes; each pass starts again at offset 0.
    for (int pass = 0; pass < kPasses; ++pass) {
        QList<QList<SyncQueueData>> batches;
        for (int j = 0; j < kBatchesPerPass; ++j) {
            QList<SyncQueueData> batch = co_await m_db.pendingBatch(kBatch, kBatch * j);
            if (batch.isEmpty())
                break;
            batches.append(std::move(batch));
        }
        if (batches.isEmpty())
            break;
        // Decoding the stored payloads is CPU work: done on the pool, not the UI thread.
        const QList<WireBatch> wire = co_await onPool([batches = std::move(batches)] {
            QList<WireBatch> out;
            for (const QList<SyncQueueData>& items : batches) {
                WireBatch w;
                // items counts every stored item, including types that are neither invoice nor
                // order log and go into no array; sendBatch uses it only when a request throws.
                w.items = int(items.size());
                for (const SyncQueueData& item : items) {
                    if (item.syncType == kInvoice)
                        w.invoices.append(wireForm(item));
                    else if (item.syncType == kOrderLog)
                        w.logs.append(wireForm(item));
                }
                out.append(std::move(w));
            }
            return out;
        });
        // Started together, in order: each runs until its first request is out, then all are
        // awaited.
        std::vector<QCoro::Task<BatchResult>> running;
        for (const WireBatch& b : wire)
            running.push_back(sendBatch(b));
        int passDone = 0;
        bool broken = false;
        for (auto& t : running) {
            const BatchResult r = co_await t;
            total.done += r.done;
            total.failed += r.failed;
            passDone += r.done;
            broken = broken || r.networkDown;
        }
        // Stops after a pass in which any batch threw or nothing was acknowledged, so a queue of
        // rejected items does not run all 20 passes.
        if (broken || passDone == 0)
            break;
    }
    co_return total;
}

// Records each answer in turn and returns how many were accepted. "received" and "duplicate" both
// count, and any non-null error is stored as its text.
QCoro::Task<int> SyncService::record(const QJsonArray& answers) {
    int done = 0;
    for (const QJsonValue& v : answers) {
        const QJsonObject a = v.toObject();
        const QString status = a.value(QLatin1String("status")).toString();
        const bool accepted =
            status == QLatin1String("received") || status == QLatin1String("duplicate");
        const QJsonValue error = a.value(QLatin1String("error"));
        std::optional<QString> reason;
        if (!error.isUndefined() && !error.isNull())
            reason = answerText(error);
        co_await m_db.recordResult(answerText(a.value(QLatin1String("uuid"))), accepted, reason);
        if (accepted)
            ++done;
    }
    co_return done;
}

QCoro::Task<SyncService::BatchResult> SyncService::sendBatch(WireBatch batch) {
    const QJsonArray& invoices = batch.invoices;
    const QJsonArray& logs = batch.logs;
    BatchResult r;
    try {
        // failed is answers minus acceptances; a sent item that got no answer counts in neither.
        int answered = 0;
        if (!invoices.isEmpty()) {
            const QJsonArray answers = co_await m_api.pushInvoices(invoices);
            r.done += co_await record(answers);
            answered += int(answers.size());
        }
        if (!logs.isEmpty()) {
            const QJsonArray answers = co_await m_api.pushOrderLogs(logs);
            r.done += co_await record(answers);
            answered += int(answers.size());
        }
        r.failed = answered - r.done;
    } catch (...) {
        qCWarning(lcSync).noquote() << "SyncService::sendBatch:" << currentError();
        r.failed = batch.items - r.done;
        r.networkDown = true;
    }
    co_return r;
}

QCoro::Task<int> SyncService::pushOrderLogsNow() {
    int done = 0;
    try {
        // Only the first 50 due items are read and the invoices among them are skipped, so order
        // logs further back wait for pushOutbox.
        const QList<SyncQueueData> due = co_await m_db.pendingBatch(50);
        QJsonArray logs;
        for (const SyncQueueData& item : due)
            if (item.syncType == kOrderLog)
                logs.append(wireForm(item));
        if (logs.isEmpty())
            co_return 0;
        const QJsonArray answers = co_await m_api.pushOrderLogs(logs);
        // Each answer is recorded on its own, so when a recording throws, the logs counted so far
        // are still returned.
        for (const QJsonValue& v : answers) {
            done += co_await record(QJsonArray{v});
        }
    } catch (...) {
        qCWarning(lcSync).noquote() << "SyncService::pushOrderLogsNow:" << currentError();
    }
    co_return done;
}

QCoro::Task<qint64> SyncService::pendingCount() {
    co_return co_await m_db.pendingCount();
}

} // namespace kivora
