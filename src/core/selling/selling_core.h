#pragma once

#include "background_refresh.h"
#include "catalogue.h"
#include "favourites.h"
#include "guest_display.h"
#include "invoice_lookup.h"
#include "management_web.h"
#include "open_table_sync.h"
#include "order_edits.h"
#include "order_lines.h"
#include "payment.h"
#include "print_actions.h"
#include "screen_settings.h"
#include "selling_state.h"
#include "session_actions.h"
#include "shift.h"
#include "table_actions.h"
#include "table_map.h"
#include "web_orders.h"

#include <QCoroTask>
#include <QObject>

namespace kivora {

class ProductPictures;
class AppDb;
class StoreDocuments;
class Clock;
class Launcher;
class PosApi;
class PromptPort;
class Session;
class InvoiceJournal;
class SyncService;

// Everything a selling screen needs, without a widget: the state, each controller, and the
// background work. The screen owns one, draws it and forwards taps to it.
class SellingCore : public QObject {
    Q_OBJECT
public:
    struct Deps {
        AppDb& db;
        Session& session;
        const Clock& clock;
        PromptPort& port;
        Launcher& launcher;
        PosApi* api = nullptr;
        SyncService* sync = nullptr;
        const InvoiceJournal* journal = nullptr;
        StoreDocuments* storeDocuments = nullptr;
        ProductPictures* images = nullptr;
        QString serverAddress;
    };

    explicit SellingCore(Deps deps, QObject* parent = nullptr);
    ~SellingCore() override;

    SellingState state;
    Shift shift;
    TableActions tables;
    OrderLines lines;
    OrderEdits edits;
    PrintActions print;
    Payment payment;
    OpenTableSync tableSync;
    WebOrders webOrders;
    BackgroundRefresh refresh;
    SessionActions sessionActions;
    InvoiceLookup invoiceLookup;
    Catalogue catalogue;
    TableMap tableMap;
    Favourites favourites;
    ManagementWeb web;
    ScreenSettings screenSettings;
    GuestDisplay guestDisplay;

    // The creation steps: what is stored on the till first (journal recovery, catalogue, store
    // configuration, open tables); then the offline notice, the start-up sync, web orders,
    // notices and the timers start; beside them the network steps (shared configuration, the
    // server's open tables when none are stored), which this waits for before it ends.
    // `withTimers` false leaves the timers off (tests).
    QCoro::Task<> start(bool withTimers = true);
    // Saves, stops the timers and starts a last upload.
    void dispose();

    // The store's shared documents (table map, favourites, bill template); may be null.
    StoreDocuments* storeDocuments() const { return m_deps.storeDocuments; }

    QCoro::Task<> loadReal();
    // "Synchronize products" of the empty catalogue: pull, reload, and say how many arrived.
    QCoro::Task<> syncProducts();
    // Reads the store settings, table map, favourites, bill template and double-click mode.
    QCoro::Task<> loadStoredConfig();

private:
    Deps m_deps;
    bool m_disposed = false;
};

} // namespace kivora
