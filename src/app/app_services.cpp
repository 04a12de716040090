#include "app_services.h"

#include "paint_probe.h"
#include "platform/diagnostics.h"
#include "printing/printer_config.h"

#include "platform/signal_wait.h"
#include <QTimer>

namespace kivora {

namespace {
// After each catalogue download the printer set-up of the admin web is read too.
QCoro::Task<> pullPrinters(AppDb* db, PosApi* api) {
    PrinterConfig printers(*db);
    co_await printers.pullFromServer(*api);
}
std::function<QCoro::Task<>()> printerPull(AppDb* db, PosApi* api) {
    return [db, api] { return pullPrinters(db, api); };
}
} // namespace

AppServices::AppServices(std::unique_ptr<Paths> paths_, std::unique_ptr<Preferences> prefs_,
                         std::unique_ptr<SecretStore> secrets_, std::unique_ptr<Clock> clock_,
                         std::unique_ptr<Launcher> launcher_)
    : paths(std::move(paths_)), prefs(std::move(prefs_)), secrets(std::move(secrets_)),
      clock(std::move(clock_)), launcher(std::move(launcher_)),
      config(*prefs, QStringLiteral(KIVORA_DEFAULT_SERVER)), session(*prefs, *secrets, *clock),
      journal(*paths) {}

AppServices::~AppServices() = default;

QCoro::Task<> AppServices::start() {
    config.load();
    db = std::make_unique<AppDb>(*paths, *clock);
    markStart("database opening");
    co_await session.load();
    markStart("token read");
    // The HTTP client takes the address once: a changed address applies after a restart.
    client = std::make_unique<ApiClient>(
        config.baseUrl(), [this] { return session.deviceToken(); },
        [this] {
            session.lock();
            // Rebuilt after the failing call has unwound, never inside it.
            QTimer::singleShot(0, this, [this] { rebuildRoot(); });
        });
    api = std::make_unique<PosApi>(*client);
    images = std::make_unique<ProductPictures>(*client, config, *paths);
    updater = std::make_unique<SelfUpdate>(*api, *paths, *launcher);
    sync = std::make_unique<SyncService>(*api, *db, session, *images,
                                         printerPull(db.get(), api.get()));
    storeDocuments = std::make_unique<StoreDocuments>(*api, *db);
    relay = std::make_unique<PrinterRelay>([this] { return db.get(); });
    pole = std::make_unique<PoleDisplay>([this] { return db.get(); });
}

QCoro::Task<> AppServices::openStoreDatabase(qint64 businessId, qint64 franchiseId) {
    const std::pair<qint64, qint64> store{businessId, franchiseId};
    if (m_store == store && db) {
        // Signing in again at the same store (after a lock) keeps its objects: the work the
        // previous screen left running stays valid.
        images->openFolder(businessId, franchiseId);
        co_return;
    }
    std::unique_ptr<AppDb> old = std::move(db);
    m_retired.push_back(std::move(sync));
    m_retired.push_back(std::move(storeDocuments));
    db = std::make_unique<AppDb>(*paths, *clock, businessId, franchiseId);
    sync = std::make_unique<SyncService>(*api, *db, session, *images,
                                         printerPull(db.get(), api.get()));
    storeDocuments = std::make_unique<StoreDocuments>(*api, *db);
    m_store = store;
    images->openFolder(businessId, franchiseId);
    AppDb* closing = old.get();
    m_retired.push_back(std::move(old));
    try {
        co_await closing->close();
    } catch (...) {
        qCWarning(lcApp).noquote() << "AppServices::openStoreDatabase:" << currentError();
    }
}

namespace {
// A free coroutine: everything it needs is in its own frame, so it may outlive the caller's
// wait without touching the caller's locals.
QCoro::Task<> pushThenFlag(SyncService* sync, std::shared_ptr<bool> done) {
    try {
        co_await sync->pushOutbox();
    } catch (...) {
        qCWarning(lcApp).noquote() << "pushThenFlag:" << currentError();
    }
    *done = true;
}
} // namespace

QCoro::Task<> AppServices::shutDown(int waitMs) {
    if (sync) {
        auto done = std::make_shared<bool>(false);
        pushThenFlag(sync.get(), done);
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(waitMs);
        while (!*done && limit.isActive())
            co_await sleepFor(std::chrono::milliseconds(50));
    }
    if (db) {
        try {
            co_await db->close();
        } catch (...) {
            qCWarning(lcApp).noquote() << "AppServices::shutDown:" << currentError();
        }
    }
}

void AppServices::rebuildRoot() {
    ++m_rootRebuild;
    Q_EMIT rootRebuildChanged(m_rootRebuild);
}

} // namespace kivora
