#pragma once

#include "selling/selling_core.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QStackedWidget;

namespace kivora {

class BottomBar;
class PrinterRelay;
class StatusStrip;
class CustomersView;
class FindInvoiceView;
class GuiPrompts;
class PoleDisplay;
class OrderPanel;
class OrdersView;
class PictureCache;
class Theme;
struct PrintingDeps;
class ProductsView;
class TableActionBar;
class TablesView;
class TopBar;

// The selling screen: the views on the left, the order panel on the right, the connection
// band under them. It owns the store's selling core and answers its questions with dialogs;
// every rule lives in the core, the screen draws its state and forwards taps.
class PosScreen : public QWidget {
    Q_OBJECT
public:
    // What the core needs from the application (the prompt port is the screen's own).
    struct Deps {
        AppDb& db;
        Session& session;
        const Clock& clock;
        Launcher& launcher;
        PosApi* api = nullptr;
        SyncService* sync = nullptr;
        const InvoiceJournal* journal = nullptr;
        StoreDocuments* storeDocuments = nullptr;
        ProductPictures* images = nullptr;
        QString serverAddress;
        PrinterRelay* relay = nullptr;
        PoleDisplay* pole = nullptr;
    };

    PosScreen(Deps deps, Theme& theme, QWidget* parent = nullptr);
    ~PosScreen() override;

    SellingCore& core() { return *m_core; }
    GuiPrompts& prompts() { return *m_prompts; }
    // The creation steps of the core (catalogue, configuration, open tables, sync, timers).
    QCoro::Task<> start(bool withTimers = true);

    // For tests and screenshots.
    QString searchText() const { return m_search; }
    TablesView* tablesView() const { return m_tables; }
    OrderPanel* orderPanel() const { return m_order; }

private:
    void buildUi();
    void scheduleRefresh();
    void refresh();
    void bindKeys();
    QCoro::Task<> payNow();
    QCoro::Task<> settingsMenu();
    QCoro::Task<> onSetting(QString key);
    QCoro::Task<> quickAccess();
    QCoro::Task<> statistics();
    QCoro::Task<> switchTheme();
    QCoro::Task<> loadTheme();
    PrintingDeps printingDeps();

    Deps m_deps;
    Theme& m_theme;
    std::unique_ptr<GuiPrompts> m_prompts;
    std::unique_ptr<SellingCore> m_core;
    PictureCache* m_pictures;
    QWidget* m_ui = nullptr;
    TopBar* m_top = nullptr;
    QStackedWidget* m_views = nullptr;
    ProductsView* m_products = nullptr;
    TablesView* m_tables = nullptr;
    OrdersView* m_orders = nullptr;
    FindInvoiceView* m_find = nullptr;
    CustomersView* m_customers = nullptr;
    TableActionBar* m_actions = nullptr;
    BottomBar* m_bottom = nullptr;
    OrderPanel* m_order = nullptr;
    StatusStrip* m_status = nullptr;
    QString m_search;
    bool m_refreshQueued = false;
};

} // namespace kivora
