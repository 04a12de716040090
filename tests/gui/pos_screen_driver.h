#pragma once

#include "sandbox_process.h"
#include "sandbox_rows.h"
#include "test_env.h"

#include "app_services.h"
#include "login_screen.h"
#include "platform/launcher.h"
#include "pos_app.h"
#include "selling/order_lines_view.h"
#include "selling/order_panel.h"
#include "selling/pos_screen.h"
#include "selling/product_views.h"
#include "selling/table_grid.h"
#include "selling/tables_view.h"
#include "shell/notice_dialog.h"
#include "shell/theme.h"
#include "sync/store_settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace kivora::test {

// How long a step may take on a loaded machine before the test gives up: the tests wait for
// the event, this only ends a test that would otherwise hang.
constexpr int kWait = 30000;

// A whole till as a person uses it: the application root on a 1280×720 window, signed in
// through its own sign-in screen, driven by clicks on the real widgets.
struct TillWindow {
    TempPaths paths;
    QTemporaryDir prefsDir;
    std::unique_ptr<AppServices> services;
    Theme theme;
    std::unique_ptr<PosApp> root;

    explicit TillWindow(const QString& address) {
        auto prefs = std::make_unique<SettingsPreferences>(prefsDir.filePath("p.ini"));
        prefs->setValue("server.baseUrl", address);
        services = std::make_unique<AppServices>(
            std::make_unique<FixedPaths>(paths.dataDir(), paths.documentsDir(), paths.tempDir()),
            std::move(prefs), std::make_unique<MemorySecretStore>(),
            std::make_unique<SystemClock>(), std::make_unique<SystemLauncher>());
        await(services->start());
        root = std::make_unique<PosApp>(*services, theme);
        root->setTimers(false); // the test runs the background work when it wants it
        root->resize(1280, 720);
        root->show();
    }

    ~TillWindow() {
        // The closing screen's last save and upload run on after it; they are let finish, and
        // the services are kept for the rest of the run, as the till keeps them until it exits.
        root.reset();
        [[maybe_unused]] const bool settled =
            QTest::qWaitFor([this] { return !services->sync->pushing(); }, 10000);
        (void)services.release();
    }

    LoginScreen* login() const { return qobject_cast<LoginScreen*>(root->page()); }
    PosScreen* screen() const { return qobject_cast<PosScreen*>(root->page()); }

    // Types the account on the sign-in screen and presses Enter: the cashier unless told.
    void signIn(const QString& password = "1234", const QString& account = "thungan") {
        LoginScreen* l = login();
        QVERIFY(l);
        l->accountField()->setText(account);
        l->chainField()->setText("4712");
        l->passwordField()->setText(password);
        QTest::keyClick(l->chainField(), Qt::Key_Return);
    }

    // The named widget; a shown one wins over one on its way out (a screen restyled).
    template <typename T = QWidget> T* find(const QString& name) const {
        const QList<T*> all = root->window()->findChildren<T*>(name);
        for (T* w : all)
            if (w->isVisible())
                return w;
        return all.isEmpty() ? nullptr : all.first();
    }
    // Clicks the named widget (a button, usually) in the window, once it can be pressed.
    void click(const QString& name) const {
        const auto pressable = [&] {
            QWidget* w = find<QWidget>(name);
            return w && w->isVisible() && w->isEnabled();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(pressable(), qPrintable(name + " cannot be pressed"), kWait);
        QWidget* w = find<QWidget>(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // The text on the notice bar, while it shows.
    QString snack() const {
        auto* bar = find<QWidget>("snack");
        if (!bar || !bar->isVisible())
            return {};
        return bar->findChild<QLabel*>()->text();
    }
};

// Presses the keys of a number on a keypad.
inline void typeOnKeypad(const TillWindow& till, const QString& digits) {
    for (const QChar d : digits)
        till.click(QStringLiteral("key-") + d);
}

inline void clickTile(const TillWindow& till, qint64 table) {
    TableGrid* grid = till.screen()->tablesView()->tableGrid();
    QTRY_VERIFY_WITH_TIMEOUT(grid->isVisible() && !grid->tileRect(table).isEmpty(), kWait);
    const QRect r = grid->tileRect(table);
    QTest::mouseClick(grid, Qt::LeftButton, {}, r.center());
}

inline void clickProduct(const TillWindow& till, int row) {
    ProductGrid* grid = till.screen()->tablesView()->productGrid();
    // A new screen fills and lays out its grid a little after the catalogue is read, as a
    // cashier sees the dishes appear before tapping one.
    const auto rect = [&] { return grid->visualRect(grid->model()->index(row, 0)); };
    QTRY_VERIFY_WITH_TIMEOUT(rect().isValid(), kWait);
    const QRect r = rect();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

// Opens `table` through its dialog ("Arrange Table") and waits until it is the current one.
inline void arrangeTable(TillWindow& till, qint64 table) {
    clickTile(till, table);
    QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
    till.click("openTableConfirm");
    QTRY_COMPARE_WITH_TIMEOUT(till.screen()->core().state.current(), table, kWait);
}

// The store settings of this till, with `changes` on top (as if head office changed them).
inline void storeSettings(TillWindow& till, QHash<QString, QString> changes) {
    StoreSettings& settings = till.screen()->core().state.settings;
    QHash<QString, QString> all = settings.values();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        all.insert(it.key(), it.value());
    settings = StoreSettings(all);
}

// Clicks a part (− or +) of a line row of the order panel.
inline void clickLine(const TillWindow& till, int row, QRect LineRegions::*part) {
    QListView* lines = till.screen()->orderPanel()->linesView();
    const QRect r = lines->visualRect(lines->model()->index(row, 0));
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, (LineRegions::of(r).*part).center());
}

// Waits for the selling screen with its catalogue after a sign-in; confirms and closes the
// head-office notices the sandbox sends after the first sign-in.
inline void waitForSellingScreen(TillWindow& till, bool notices = true) {
    const auto shown = [&] {
        QStringList texts;
        for (const QLabel* l : till.root->window()->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text();
        QWidget* page = till.root->page();
        return QStringLiteral("no selling screen; %1 shows: %2")
            .arg(QString::fromLatin1(page ? page->metaObject()->className() : "no page"),
                 texts.join(QStringLiteral(" | ")));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(till.screen() != nullptr, qPrintable(shown()), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!till.screen()->core().catalogue.empty(), 15000);
    if (!notices)
        return;
    QTRY_VERIFY_WITH_TIMEOUT(till.root->window()->findChild<NoticeDialog*>(), 15000);
    auto* dialog = till.root->window()->findChild<NoticeDialog*>();
    for (int i = 0; i < 4; ++i)
        if (QPushButton* confirm = dialog->confirmButton(i))
            QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->closeButton()->isEnabled(), kWait);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!till.root->window()->findChild<NoticeDialog*>(), kWait);
}

// Signs the cashier in and waits for the selling screen (see waitForSellingScreen).
inline void openTill(TillWindow& till, bool notices = true) {
    till.signIn();
    waitForSellingScreen(till, notices);
}

} // namespace kivora::test
