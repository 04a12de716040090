#include "selling_core.h"

#include "api/readable_error.h"
#include "db/app_db.h"
#include "platform/diagnostics.h"
#include "platform/freed_memory.h"
#include "shell/session.h"
#include "sync/store_documents.h"
#include "sync/sync_service.h"

#include <QFileInfo>

namespace kivora {

SellingCore::SellingCore(Deps deps, QObject* parent)
    : QObject(parent), state(deps.db, deps.session, deps.clock, deps.port), shift(state),
      tables(state), lines(state, shift, tables), edits(state, deps.launcher), print(state),
      payment(state, shift, print), tableSync(state, deps.session), webOrders(state, tableSync),
      refresh(state, deps.session, tableSync, webOrders, deps.storeDocuments),
      sessionActions(
          state, tableSync, [this] { return loadReal(); }, deps.storeDocuments),
      invoiceLookup(state), web(state, deps.launcher), screenSettings(deps.db),
      guestDisplay(state, shift, screenSettings), m_deps(deps) {
    sessionActions.reloadConfig = [this] { return loadStoredConfig(); };
    state.api = deps.api;
    state.sync = deps.sync;
    state.journal = deps.journal;
    state.serverAddress = deps.serverAddress;
    connect(&refresh, &BackgroundRefresh::catalogueChanged, this,
            [this] { [[maybe_unused]] auto t = loadReal(); });
    connect(&refresh, &BackgroundRefresh::configChanged, this,
            [this] { [[maybe_unused]] auto t = loadStoredConfig(); });
    edits.payBills = [this](SplitPlan plan) { return payment.payBills(std::move(plan)); };
    payment.afterUpload = [this] { [[maybe_unused]] auto t = tableSync.refreshUnsentCount(); };
    connect(&state, &SellingState::payRequested, this,
            [this] { [[maybe_unused]] auto t = payment.pay(); });
}

SellingCore::~SellingCore() {
    dispose();
}

QCoro::Task<> SellingCore::loadReal() {
    const auto alive = state.alive();
    co_await catalogue.loadReal(m_deps.db, m_deps.session, m_deps.images);
    // The screen (and this core) may have closed while the catalogue was read.
    if (alive.expired())
        co_return;
    Q_EMIT state.redraw();
    // Every catalogue load follows an import or a start: what they decoded is free now.
    giveBackFreedMemorySoon();
}

QCoro::Task<> SellingCore::syncProducts() {
    const auto alive = state.alive();
    if (!state.sync)
        co_return;
    try {
        co_await state.sync->pull();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "SellingCore::syncProducts:" << currentError();
        if (!alive.expired())
            state.port().snack(
                QStringLiteral("Could not pull the product list: ") +
                readableError(std::current_exception(), state.serverAddress).message);
        co_return;
    }
    if (alive.expired())
        co_return;
    co_await loadReal();
    if (alive.expired())
        co_return;
    state.port().snack(
        QStringLiteral("Pulled %1 products to this device").arg(catalogue.productCount()));
}

namespace {
QString damagedStoreNotice(const QString& copyName, int restored) {
    return QStringLiteral("This store's data on the till was damaged and has been set aside (%1). "
                          "%2 paid invoice(s) were restored from the backup log and will upload; "
                          "products and settings are downloaded again.")
        .arg(copyName)
        .arg(restored);
}
} // namespace

QCoro::Task<> SellingCore::loadStoredConfig() {
    const auto alive = state.alive();
    try {
        AppDb& db = m_deps.db;
        const auto settings = co_await db.getSetting(StoreDocuments::kStoreSettingsKey);
        const auto map = co_await db.getSetting(QStringLiteral("so_do_ban"));
        const auto fav = co_await db.getSetting(QStringLiteral("mon_yeu_thich"));
        const auto bill = co_await db.getSetting(QStringLiteral("mau_hoa_don"));
        const auto twoClick = co_await db.getSetting(TableActions::kDoubleClickKey);
        if (alive.expired())
            co_return;
        state.settings = StoreSettings::fromJson(settings.value_or(QString()));
        tableMap = TableMap::fromJson(map.value_or(QString()));
        favourites = Favourites::fromJson(fav.value_or(QString()));
        catalogue.applyFavourites(favourites);
        state.billTemplate = BillTemplate::fromJson(bill.value_or(QString()));
        // The store's paper width overrules the one saved with the template: a chain sets it
        // once for every till of a store with 58 mm printers.
        if (!state.settings.isEmpty())
            state.billTemplate.paper = state.settings.paper();
        state.doubleClickMode = twoClick == QLatin1String("1");
        Q_EMIT state.redraw();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "SellingCore::loadStoredConfig:" << currentError();
        // The defaults stay in force.
    }
}

QCoro::Task<> SellingCore::start(bool withTimers) {
    const auto alive = state.alive();
    int restored = 0;
    if (state.journal) {
        // A payment cut off by a crash after its journal line is queued again first.
        try {
            restored = co_await m_deps.db.restoreFromJournal(
                *state.journal, m_deps.session.locationId().value_or(0));
        } catch (...) {
            qCWarning(lcSelling).noquote() << "SellingCore::start:" << currentError();
        }
        if (alive.expired())
            co_return;
    }
    co_await loadReal();
    if (alive.expired())
        co_return;
    // The file was opened by now; staff must know why the menu and tables may be missing.
    if (const auto copy = m_deps.db.damagedCopy())
        state.port().snack(damagedStoreNotice(QFileInfo(*copy).fileName(), restored));
    // Everything stored on this till first, with no network on the way: the open tables are
    // back before anyone can take a free-looking table for a new order.
    co_await loadStoredConfig();
    if (alive.expired())
        co_return;
    co_await shift.load();
    if (alive.expired())
        co_return;
    co_await guestDisplay.load();
    if (alive.expired())
        co_return;
    const bool tablesStored = co_await tableSync.loadTablesFromDisk();
    if (alive.expired())
        co_return;
    // What keeps the till going starts now, not after the network steps below: on a network
    // that drops packets those take many seconds, and meanwhile the web orders, the leftover
    // uploads and the offline notice must not wait.
    if (m_deps.session.offline())
        state.port().snack(QStringLiteral(
            "Opened in OFFLINE mode — invoices upload automatically once the network is back"));
    [[maybe_unused]] auto startup = refresh.autoSyncOnStartup();
    [[maybe_unused]] auto poll = webOrders.pollWebOrders();
    [[maybe_unused]] auto notices = refresh.pullNotices();
    if (withTimers) {
        tableSync.startTimers();
        refresh.startTimers();
    }
    if (m_deps.storeDocuments) {
        QStringList changed;
        try {
            changed = co_await m_deps.storeDocuments->sync();
        } catch (...) {
            qCWarning(lcSelling).noquote() << "SellingCore::start:" << currentError();
        }
        if (alive.expired())
            co_return;
        if (!changed.isEmpty()) {
            co_await loadStoredConfig();
            if (alive.expired())
                co_return;
        }
    }
    if (!tablesStored) {
        // A till with no stored tables takes over the server's open ones.
        co_await tableSync.pullTablesFromServer();
        if (alive.expired())
            co_return;
        co_await tableSync.loadTablesFromDisk();
    }
}

void SellingCore::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    refresh.stopTimers();
    tableSync.stopTimers();
    tableSync.saveAtClose();
    if (state.sync) [[maybe_unused]]
        auto push = state.sync->pushOutbox();
}

} // namespace kivora
