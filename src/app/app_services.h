#pragma once

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "printing/pole_display.h"
#include "printing/printer_relay.h"
#include "shell/config.h"
#include "shell/session.h"
#include "sync/product_pictures.h"
#include "sync/self_update.h"
#include "sync/store_documents.h"
#include "sync/sync_service.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace kivora {

// The process-wide holders, created once at start-up in a fixed order, owned by the
// application root and passed down by reference.
class AppServices : public QObject {
    Q_OBJECT
public:
    AppServices(std::unique_ptr<Paths> paths, std::unique_ptr<Preferences> prefs,
                std::unique_ptr<SecretStore> secrets, std::unique_ptr<Clock> clock,
                std::unique_ptr<Launcher> launcher);
    ~AppServices() override;

    // Loads the server address and the session (the steps of start-up that wait).
    QCoro::Task<> start();
    // Switches the process to one store's database; the old one is closed afterwards.
    QCoro::Task<> openStoreDatabase(qint64 businessId, qint64 franchiseId);
    // Gives the upload queue at most `waitMs`, then closes the database.
    QCoro::Task<> shutDown(int waitMs = 3000);

    int rootRebuild() const { return m_rootRebuild; }
    void rebuildRoot();

    std::unique_ptr<Paths> paths;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Launcher> launcher;
    Config config;
    Session session;
    InvoiceJournal journal;
    std::unique_ptr<AppDb> db;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<PosApi> api;
    std::unique_ptr<ProductPictures> images;
    std::unique_ptr<SelfUpdate> updater;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<StoreDocuments> storeDocuments;
    // Printer sharing and the customer pole display: one each for the process, always working
    // on the current store's database.
    std::unique_ptr<PrinterRelay> relay;
    std::unique_ptr<PoleDisplay> pole;

Q_SIGNALS:
    void rootRebuildChanged(int value);

private:
    int m_rootRebuild = 0;
    // The store whose objects `db`, `sync` and `storeDocuments` are, once one is open.
    std::optional<std::pair<qint64, qint64>> m_store;
    // A replaced store's objects. Work that the last selling screen started on them (its final
    // save and upload) may still be running: they are kept, closed, until the process ends,
    // so that work fails or finishes on its own instead of touching freed objects.
    std::vector<std::shared_ptr<void>> m_retired;
};

} // namespace kivora
