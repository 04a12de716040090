#pragma once

#include "db/records.h"
#include <QJsonArray>

#include <QCoroTask>
#include <QList>
#include <functional>

namespace kivora {

class ProductPictures;
class AppDb;
class PosApi;
class Session;

struct PullResult {
    int products = 0;   // products received
    int variations = 0; // variations received
    int customers = 0;  // customers received
};

struct PushResult {
    int done = 0;
    int failed = 0;
};

// Catalogue download into the store's tables, and the upload queue of invoices and order logs.
// One instance per store database; the push flag belongs to the instance.
class SyncService {
public:
    static constexpr int kBatch = 200;
    static constexpr int kBatchesPerPass = 3;
    static constexpr int kPasses = 20;
    static constexpr int kImportChunk = 500;

    // `printerPull` refreshes the printer set-up after a download (errors ignored); optional.
    SyncService(PosApi& api, AppDb& db, const Session& session, ProductPictures& images,
                std::function<QCoro::Task<>()> printerPull = {});

    static QString watermarkKey(qint64 businessId, qint64 locationId);

    // Downloads what changed since the last download. Throws when the request fails or the
    // session has no location; the watermark then stays.
    QCoro::Task<PullResult> pull();

    // Sends due queue items until none is left, nothing was acknowledged in a pass, or the
    // network is down. A second call while one runs returns (0, 0) at once.
    QCoro::Task<PushResult> pushOutbox();
    // A quick push of due order logs only; returns how many were acknowledged.
    QCoro::Task<int> pushOrderLogsNow();
    QCoro::Task<qint64> pendingCount();

    bool pushing() const { return m_pushing; }

private:
    struct BatchResult {
        int done = 0;
        int failed = 0;
        bool networkDown = false;
    };
    QCoro::Task<PushResult> push();
    // One batch in its wire form: the invoices and the order logs of the stored items.
    struct WireBatch {
        QJsonArray invoices, logs;
        int items = 0;
    };
    QCoro::Task<BatchResult> sendBatch(WireBatch batch);
    QCoro::Task<int> record(const QJsonArray& answers);

    PosApi& m_api;
    AppDb& m_db;
    const Session& m_session;
    ProductPictures& m_images;
    std::function<QCoro::Task<>()> m_printerPull;
    bool m_pushing = false;
};

// The wire form of one queue item.
QJsonObject wireForm(const SyncQueueData& item);

} // namespace kivora
