/*
 * Builds and runs the selling screen: it creates the prompt port and the selling core, lays out
 * the views, bars and order panel, and turns their taps and function keys into core calls, most of
 * them coroutines that are started and not awaited. Signals from the selling state and the table
 * sync all go through scheduleRefresh, which folds a burst into a single refresh on a later
 * event-loop turn. refresh then pushes the current view, the search key and the payment state into
 * every panel. A theme change rebuilds the whole body, reassigning every widget pointer member.
 */
#include "pos_screen.h"

#include "guest_window.h"
#include "gui_prompts.h"
#include "order_panel.h"
#include "orders_view.h"
#include "picture_cache.h"
#include "printing/printing_entries.h"
#include "product_views.h"
#include "products_view.h"
#include "quick_access.h"
#include "screen_bars.h"
#include "selling/order_views.h"
#include "selling/screen_setup.h"
#include "selling/settings_menu.h"
#include "setup/customer_forms.h"
#include "setup/customers_view.h"
#include "setup/find_invoice_view.h"
#include "setup/setup_actions.h"
#include "shell/overlays.h"
#include "shell/session.h"
#include "shell/theme.h"
#include "statistics_dialog.h"
#include "tab_strip.h"
#include "table_grid.h"
#include "tables_view.h"
#include "till_check_dialog.h"
#include "top_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The screen fills the window whatever its word-wrapped labels would like: a height-for-width
// request reaching the top-level window would make it taller than the display.
class ScreenBody : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return false; }
};

// The power sign of "Exit", painted: the font character for it is missing on many tills, which
// then draw an empty box.
QPixmap powerIcon(const QColor& colour, qreal ratio) {
    // Sizes are in device-independent pixels; the backing pixmap is scaled by ratio, so at ratio 2
    // the 18 by 18 sign is drawn on 36 by 36 device pixels and stays sharp.
    constexpr int kSide = 18;
    QPixmap pm(QSize(kSide, kSide) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree: starting at 120° and sweeping 300° leaves the 60° gap
    // from 60° to 120°, centred straight above the ring's centre at (9, 10).
    p.drawArc(QRectF(2.5, 3.5, 13, 13), 120 * 16, 300 * 16); // open at the top
    // The stroke comes down through that gap to just above the ring's centre.
    p.drawLine(QPointF(9, 1.5), QPointF(9, 9));
    return pm;
}

// A settings menu row: an icon (painted, or a character every till's fonts have) and the label.
QWidget* menuRow(const QString& key, const QString& label, const QColor& colour, qreal ratio) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("menuIcon-") + key);
    icon->setFixedWidth(18);
    if (key == QLatin1String("exit"))
        icon->setPixmap(powerIcon(colour, ratio));
    else
        icon->setText(QStringLiteral("▣"));
    auto* text = new QLabel(label, row);
    // Icon and label share one colour, so a glyph icon follows the row's signal colour as the
    // painted one does.
    for (QLabel* l : {icon, text})
        l->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colour.name()));
    h->addWidget(icon);
    h->addWidget(text, 1);
    return row;
}

} // namespace

// The picture cache is a child of the screen and is not rebuilt with the UI, so decoded pictures
// survive a theme change.
PosScreen::PosScreen(Deps deps, Theme& theme, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_theme(theme), m_pictures(new PictureCache(this)) {
    setObjectName(QStringLiteral("posScreen"));
    // The prompts come first: the core is given a reference to them as its prompt port.
    m_prompts = std::make_unique<GuiPrompts>(this, theme);
    m_core = std::make_unique<SellingCore>(SellingCore::Deps{
        m_deps.db, m_deps.session, m_deps.clock, *m_prompts, m_deps.launcher, m_deps.api,
        m_deps.sync, m_deps.journal, m_deps.storeDocuments, m_deps.images, m_deps.serverAddress});
    // The customer pickers are lambdas, run only when a customer is asked for, by which time the
    // core they reach through this exists.
    m_prompts->setCustomerSources(
        {[this] { return pickCustomer(*m_prompts, m_theme, m_deps.db); },
         [this] { return quickAddCustomer(*m_prompts, m_theme, m_core->state); }});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildUi();
    // The shortcuts belong to the screen, not to the rebuilt body, and their lambdas read the
    // widget pointers when fired, so they follow the current widgets; bindKeys uses m_top and
    // m_tables, so it has to come after buildUi.
    bindKeys();
    SellingState& s = m_core->state;
    connect(&s, &SellingState::tableChanged, this, &PosScreen::scheduleRefresh);
    connect(&s, &SellingState::currentChanged, this, &PosScreen::scheduleRefresh);
    connect(&s, &SellingState::redraw, this, &PosScreen::scheduleRefresh);
    connect(&s, &SellingState::failingWritesChanged, this, &PosScreen::scheduleRefresh);
    connect(&s, &SellingState::viewChanged, this, [this] {
        m_top->clearSearch(); // a view change clears the search
        scheduleRefresh();
    });
    // The customer display on the screen facing the guest, when there is one.
    new GuestScreen(m_core->guestDisplay, theme, this);
    connect(&m_core->tableSync, &OpenTableSync::onlineChanged, this, &PosScreen::scheduleRefresh);
    connect(&m_core->tableSync, &OpenTableSync::unsentChanged, this, &PosScreen::scheduleRefresh);
    connect(&theme, &Theme::changed, this, [this] {
        // Every panel takes the new palette's colours; the new search box starts empty, and so
        // does the search the views are filtered by.
        m_search.clear();
        buildUi();
    });
}

PosScreen::~PosScreen() {
    // The core saves every changed table and starts a last upload as it goes; the dialogs it
    // asked are deleted unanswered with the prompts, after the core, so nothing resumes.
    m_core.reset();
    m_prompts.reset();
}

QCoro::Task<> PosScreen::start(bool withTimers) {
    QPointer<PosScreen> self(this);
    // The stored theme is asked for without being awaited; it runs alongside the core's start and
    // applies the theme whenever the answer arrives.
    [[maybe_unused]] auto theme = loadTheme();
    co_await m_core->start(withTimers);
    // The screen may be deleted while the core starts; the QPointer is then null and nothing more
    // touches the screen.
    if (self)
        scheduleRefresh();
}

void PosScreen::buildUi() {
    if (m_ui) {
        // Rebuilt from a tap inside it (the theme button): the old one goes after that tap.
        layout()->removeWidget(m_ui);
        m_ui->hide();
        m_ui->deleteLater();
    }
    m_ui = new ScreenBody(this);
    layout()->addWidget(m_ui);
    auto* outer = new QVBoxLayout(m_ui);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    outer->addLayout(columns, 1);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    m_top = new TopBar(m_theme, m_ui);
    left->addWidget(m_top);
    m_views = new QStackedWidget(m_ui);
    m_products = new ProductsView(*m_core, *m_prompts, m_theme, m_views);
    m_tables = new TablesView(*m_core, m_theme, *m_pictures, m_views);
    m_orders = new OrdersView(*m_core, m_theme, m_views);
    // refresh shows the page whose index equals the current view, so the order of these addWidget
    // calls, not the order of creation, must match the values of SellingState's view constants:
    // products, tables, customers, orders, find invoice.
    m_views->addWidget(m_products);
    m_views->addWidget(m_tables);
    m_customers = new CustomersView(*m_core, *m_prompts, m_theme, m_views);
    m_views->addWidget(m_customers);
    m_views->addWidget(m_orders);
    m_find = new FindInvoiceView(*m_core, *m_prompts, m_theme, m_views);
    m_views->addWidget(m_find);
    left->addWidget(m_views, 1);
    m_actions = new TableActionBar(*m_core, m_theme, m_ui);
    left->addWidget(m_actions);
    m_bottom = new BottomBar(storeLabel(m_deps.session), m_theme, m_ui);
    left->addWidget(m_bottom);
    columns->addLayout(left, 1);
    auto* divider = new QWidget(m_ui);
    divider->setFixedWidth(1);
    // A plain QWidget paints its style sheet background only with this attribute; without it the
    // divider would not show.
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(m_theme.palette().line.name()));
    columns->addWidget(divider);
    m_order = new OrderPanel(*m_core, m_deps.session, m_theme, m_ui);
    columns->addWidget(m_order);
    m_status = new StatusStrip(m_theme, m_ui);
    outer->addWidget(m_status);

    // If setView emits viewChanged, the handler connected in the constructor clears the search and
    // schedules too; the queued flag lets only one refresh through.
    connect(m_top, &TopBar::viewPicked, this, [this](int v) {
        m_top->clearSearch();
        m_core->state.setView(v);
        scheduleRefresh();
    });
    connect(m_top, &TopBar::searchTyped, this, [this](const QString& typed) {
        // The views are filtered by the key made from the typed text, not the text itself, and
        // only from the next refresh.
        m_search = Catalogue::searchKey(typed);
        scheduleRefresh();
    });
    // Enter in the search box goes to the results: the first product is marked and Enter
    // (or Space) sells it, the arrows move the mark.
    connect(m_top->searchBox(), &QLineEdit::returnPressed, this, [this] {
        QAbstractItemView* results = nullptr;
        if (m_core->state.view() == SellingState::products)
            results = m_products->list();
        else if (m_core->state.view() == SellingState::tables)
            results = m_tables->productGrid();
        // Other views, and an empty result, leave the focus in the search box.
        if (!results || results->model()->rowCount() == 0)
            return;
        // Row 0, column 0 is the first result; it becomes current without being selected, which is
        // what TapList's Enter and Space handling acts on.
        results->setCurrentIndex(results->model()->index(0, 0));
        results->setFocus();
    });
    connect(m_orders, &OrdersView::tablePicked, this, [this](qint64 t) {
        m_core->state.select(t);
        m_core->state.setView(SellingState::tables);
    });
    // These handlers start a coroutine and return without awaiting it; the work runs on after the
    // tap is handled, and the returned task is bound to t and left unused.
    connect(m_bottom, &BottomBar::lockClicked, this,
            [this] { [[maybe_unused]] auto t = m_core->sessionActions.lockTill(); });
    connect(m_bottom, &BottomBar::syncClicked, this,
            [this] { [[maybe_unused]] auto t = m_core->sessionActions.syncNow(); });
    connect(m_bottom, &BottomBar::keyboardClicked, this, [this] { m_core->edits.openKeyboard(); });
    connect(m_bottom, &BottomBar::minimizeClicked, this, [this] { window()->showMinimized(); });
    connect(m_status, &StatusStrip::checkAgain, this,
            [this] { [[maybe_unused]] auto t = m_core->webOrders.pollWebOrders(); });
    connect(m_order, &OrderPanel::payClicked, this, [this] { [[maybe_unused]] auto t = payNow(); });
    connect(m_order, &OrderPanel::kitchenClicked, this,
            [this] { [[maybe_unused]] auto t = m_core->print.printKitchen(); });
    connect(m_order, &OrderPanel::printClicked, this,
            [this] { [[maybe_unused]] auto t = m_core->print.printBill(); });
    connect(m_order, &OrderPanel::deleteClicked, this,
            [this] { [[maybe_unused]] auto t = m_core->tables.deleteOrder(); });
    connect(m_order, &OrderPanel::splitClicked, this,
            [this] { [[maybe_unused]] auto t = m_core->edits.splitBill(); });
    connect(m_order, &OrderPanel::themeClicked, this,
            [this] { [[maybe_unused]] auto t = switchTheme(); });
    connect(m_order, &OrderPanel::settingsClicked, this,
            [this] { [[maybe_unused]] auto t = settingsMenu(); });
    connect(m_order, &OrderPanel::quickAccessClicked, this,
            [this] { [[maybe_unused]] auto t = quickAccess(); });
    // A direct refresh rather than a scheduled one fills the new widgets before the next paint.
    refresh();
}

void PosScreen::bindKeys() {
    const auto bind = [this](QKeySequence key, std::function<void()> action) {
        auto* s = new QShortcut(key, this);
        // The keys act only while focus is inside the screen or its children, not while it is in
        // another window.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(action));
    };
    // Tab from the search goes to the tables, then to the dishes.
    setTabOrder(m_top->searchBox(), m_tables->tableGrid());
    setTabOrder(m_tables->tableGrid(), m_tables->productGrid());
    bind(Qt::Key_F1, [this] {
        m_top->searchBox()->setFocus();
        m_top->searchBox()->selectAll();
    });
    bind(Qt::Key_F2, [this] { [[maybe_unused]] auto t = payNow(); });
    bind(Qt::Key_F3, [this] { [[maybe_unused]] auto t = m_core->print.printKitchen(); });
    bind(Qt::Key_F4, [this] { [[maybe_unused]] auto t = m_core->tables.changeTable(); });
    bind(Qt::Key_Delete, [this] {
        if (m_top->searchBox()->hasFocus())
            return; // Del edits the search there
        // selectedLine is negative when no order line is selected; nothing is removed then.
        if (const int line = m_order->selectedLine(); line >= 0) [[maybe_unused]]
            auto t = m_core->lines.removeLine(line);
    });
}

void PosScreen::scheduleRefresh() {
    // Many changes arrive in one burst (a payment, a restore): draw once after them.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // A zero-delay single shot runs after the events already queued, so every signal of the burst
    // is in before the one refresh; tied to this, it is dropped if the screen is deleted first.
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before drawing, so a change made during refresh queues another.
        m_refreshQueued = false;
        refresh();
    });
}

void PosScreen::refresh() {
    const SellingState& s = m_core->state;
    const int view = s.view();
    m_top->show(view, int(m_core->webOrders.pending().size()));
    m_views->setCurrentIndex(view);
    // Only the visible page is refreshed with the search key; a hidden page catches up when it is
    // shown, since every view change schedules a refresh.
    switch (view) {
    case SellingState::products:
        m_products->refresh(m_search);
        break;
    case SellingState::tables:
        m_tables->refresh(m_search);
        break;
    case SellingState::orders:
        m_orders->refresh();
        break;
    case SellingState::customers:
        m_customers->refresh(m_search);
        break;
    case SellingState::findInvoice:
        m_find->refresh();
        break;
    default:
        break;
    }
    // The action bar, order panel and status strip are refreshed whatever the view; the panel is
    // told whether the current table's payment is running.
    m_actions->refresh();
    m_order->refresh(m_core->payment.paying(m_core->state.current()));
    m_status->showState(m_core->tableSync.online(), m_core->state.failingWritesNotice());
}

QCoro::Task<> PosScreen::payNow() {
    // The core refuses a second payment of a table whose payment runs; another table can be
    // paid while a slow printer still prints the last bill.
    QPointer<PosScreen> self(this);
    // The first refresh runs on a later loop turn, after pay has started, so the panel can show
    // the payment as running; the second follows its end.
    scheduleRefresh();
    co_await m_core->payment.pay();
    if (self)
        scheduleRefresh();
}

QCoro::Task<> PosScreen::settingsMenu() {
    QPointer<PosScreen> self(this);
    const Palette& b = m_theme.palette();
    QList<MenuItem> items;
    auto* who = new QLabel(QStringLiteral("👤  ") + m_deps.session.staffDisplayName());
    who->setTextFormat(Qt::PlainText); // the name the server holds for the account
    who->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(b.accent.name()));
    // The staff name heads the menu as an item with no key; the plain text format set above keeps
    // markup in the name from being rendered as rich text.
    items.append({std::nullopt, who, QString(), false});
    items.append({std::nullopt, nullptr, QString(), false});
    const QList<SettingsEntry> entries = kivora::settingsMenu(m_deps.session);
    for (const SettingsEntry& e : entries) {
        if (e.key == QLatin1String("session"))
            items.append({std::nullopt, nullptr, QString(), false});
        QWidget* row = nullptr;
        // Only the session and exit entries get a drawn row, in the warning and danger colours
        // made readable on the panel; every other entry leaves row null and gives just its label.
        if (e.key == QLatin1String("session") || e.key == QLatin1String("exit")) {
            const QColor signal = QColor::fromRgba(
                e.key == QLatin1String("exit") ? FixedColours::danger : FixedColours::warning);
            row = menuRow(e.key, e.label, Theme::readableOn(signal, b.panel), devicePixelRatioF());
        }
        items.append({e.key, row, e.label, true});
    }
    const auto key = co_await m_prompts->tracked(
        [&] { return quickMenu(this, items, b.panel, m_order->settingsAnchor(), b.line); });
    // Nothing runs when the screen went away while the menu was open or the menu closed without a
    // pick.
    if (!self || !key)
        co_return;
    co_await onSetting(*key);
}

QCoro::Task<> PosScreen::onSetting(QString key) {
    // Permission is checked first for every key; a refusal is shown and nothing else runs.
    if (const auto refusal = settingsRefusal(m_deps.session, key)) {
        co_await m_prompts->info(QStringLiteral("Not allowed"), *refusal);
        co_return;
    }
    // Keys are tried in order; printing keys are recognised by isPrintingEntry, and an unknown key
    // ends in a snack, not an error.
    if (key == QLatin1String("manage_store"))
        co_await m_core->web.open();
    else if (key == QLatin1String("sync"))
        co_await m_core->sessionActions.syncNow();
    else if (key == QLatin1String("statistics"))
        co_await statistics();
    else if (key == QLatin1String("till_check") || key == QLatin1String("support_bundle"))
        co_await showSupportEntry(
            key, *m_prompts, m_theme,
            tillCheckDeps(m_deps.db, m_deps.session, m_deps.clock, m_deps.api, m_deps.journal));
    else if (key == QLatin1String("session"))
        co_await m_core->shift.endSession();
    else if (key == QLatin1String("exit"))
        co_await m_core->sessionActions.confirmQuit();
    else if (isPrintingEntry(key))
        co_await openPrintingEntry(key, printingDeps());
    else if (key == QLatin1String("table_layout"))
        co_await SetupActions{*m_core, *m_prompts, m_theme, this}.editTableLayout();
    else if (key == QLatin1String("favourites"))
        co_await SetupActions{*m_core, *m_prompts, m_theme, this,
                              [this] { Q_EMIT m_tables->categoryStrip()->selected(0); }}
            .editFavourites();
    else
        m_prompts->snack(QStringLiteral("This screen is not on this till yet"));
}

QCoro::Task<> PosScreen::statistics() {
    co_await showStatistics(*m_prompts, m_theme, *m_core);
}

QCoro::Task<> PosScreen::quickAccess() {
    QPointer<PosScreen> self(this);
    const auto picked = co_await m_prompts->ask(quickAccessForm(m_theme), true);
    if (!self || !picked)
        co_return;
    // The pick is compared as text against the literals below; any other text ends in the snack at
    // the end.
    const QString key = picked->toString();
    if (const auto refusal = settingsRefusal(m_deps.session, key)) {
        co_await m_prompts->info(QStringLiteral("Not allowed"), *refusal);
        co_return;
    }
    if (key == QLatin1String("Book Table"))
        co_await m_core->tables.bookTable();
    else if (key == QLatin1String("Arrange Table"))
        co_await m_core->tables.arrangeTable();
    else if (key == QLatin1String("Return"))
        co_await m_core->edits.returnGoods();
    else if (key == QLatin1String("Add Customer"))
        co_await SetupActions{*m_core, *m_prompts, m_theme, this}.addCustomer();
    else if (key == QLatin1String("Add Customer Category"))
        co_await SetupActions{*m_core, *m_prompts, m_theme, this}.addCustomerCategory();
    else if (key == QLatin1String("Add Product") || key == QLatin1String("Add Service"))
        co_await SetupActions{*m_core,
                              *m_prompts,
                              m_theme,
                              this,
                              {},
                              [this] {
                                  // The new product's default category is taken when asked, from
                                  // the tab selected in the table view's strip; value() gives a
                                  // default-constructed entry when that index is out of range.
                                  return m_core->catalogue.categoryTabs().value(
                                      m_tables->categoryStrip()->selectedIndex());
                              }}
            .addProduct(key == QLatin1String("Add Service"));
    else if (key == QLatin1String("Add Product Category"))
        co_await SetupActions{*m_core, *m_prompts, m_theme, this}.addCategory();
    else if (key == QLatin1String("Synchronize everything"))
        co_await m_core->sessionActions.syncNow();
    else if (key == QLatin1String("Statistics"))
        co_await statistics();
    else if (key == QLatin1String("Shortcuts"))
        co_await m_prompts->info(QStringLiteral("Shortcuts"),
                                 QStringLiteral("F1  Search\nF2  Pay\nF3  Kitchen print\nF4  Move "
                                                "table\nDel  Remove selected line"));
    else if (key == QLatin1String("Enable customer display"))
        co_await toggleCustomerDisplay(m_core->state, m_core->screenSettings, m_core->guestDisplay);
    else if (key == QLatin1String("Sync setup"))
        co_await setUpSync(m_core->state, m_core->screenSettings);
    else if (isPrintingEntry(key))
        co_await openPrintingEntry(key, printingDeps());
    else
        m_prompts->snack(key + QStringLiteral(": not on this till yet"));
}

PrintingDeps PosScreen::printingDeps() {
    return {this,         m_theme,        *m_prompts,          *m_core,
            m_deps.db,    m_deps.session, m_deps.api,          m_deps.storeDocuments,
            m_deps.relay, m_deps.pole,    m_deps.serverAddress};
}

QCoro::Task<> PosScreen::switchTheme() {
    QPointer<PosScreen> self(this);
    // The new palette applies at once; its code and name are read right after, before the await,
    // so the save and the snack use the theme just switched to.
    m_theme.toggle();
    const QString code = m_theme.code();
    const QString name = m_theme.palette().name;
    try {
        co_await m_core->screenSettings.setThemeCode(code);
    } catch (...) {
        // The palette still changes for this run.
    }
    // The save may outlive the screen; the snack is shown only if it still exists.
    if (self)
        m_prompts->snack(QStringLiteral("Theme: ") + name);
}

QCoro::Task<> PosScreen::loadTheme() {
    QPointer<PosScreen> self(this);
    try {
        const auto code = co_await m_core->screenSettings.themeCode();
        // A failure or an empty answer keeps the theme already in use; the screen may be gone once
        // the answer arrives, hence the check.
        if (self && code)
            m_theme.setFromCode(*code);
    } catch (...) {
    }
}

} // namespace kivora
