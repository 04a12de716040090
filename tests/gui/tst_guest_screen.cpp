#include "pos_screen_driver.h"
#include "printer_process.h"
#include "shots.h"

#include "selling/guest_display.h"
#include "selling/guest_window.h"
#include "selling/screen_settings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QWindow>

#ifdef KIVORA_SCREEN_PLUGGING
#include <qpa/qplatformnativeinterface.h>
#endif

using namespace kivora;
using namespace kivora::test;

namespace {

// The two screens this test starts with (tests/data/two_screens.json): the cashier's and, to
// its right, a smaller one facing the guest.
const QJsonObject kCashierScreen{
    {"name", "cashier"}, {"x", 0}, {"y", 0}, {"width", 1280}, {"height", 720}};
const QJsonObject kGuestScreen{
    {"name", "guest"}, {"x", 1280}, {"y", 0}, {"width", 1024}, {"height", 768}};

// Plugs screens in and out of the offscreen platform, as a cable would.
bool setScreens(const QJsonArray& screens) {
#ifdef KIVORA_SCREEN_PLUGGING
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto get = reinterpret_cast<QJsonObject (*)(QPlatformNativeInterface*)>(
        native->nativeResourceForIntegration("configuration"));
    auto set = reinterpret_cast<void (*)(const QJsonObject&, QPlatformNativeInterface*)>(
        native->nativeResourceForIntegration("setConfiguration"));
    if (!get || !set)
        return false;
    QJsonObject config = get(native);
    config.insert("screens", screens);
    set(config, native);
    return true;
#else
    Q_UNUSED(screens);
    return false;
#endif
}

bool shows(const GuestWindow* w, const QString& text) {
    return w && w->isVisible() && w->drawnTexts().contains(text);
}

// Pictures of the guest's window in both palettes; the window follows each at once.
void shootBothPalettes(TillWindow& till, GuestWindow* w, const QString& name) {
    for (int i = 0; i < 2; ++i) {
        const Palette& p = till.theme.palette();
        const QImage picture = w->grab().toImage();
        QCOMPARE(picture.pixelColor(2, picture.height() - 3), p.bg);
        shot(*w, QStringLiteral("%1_%2").arg(name, p.light ? "light" : "dark"));
        till.theme.toggle();
    }
}

void toggleSwitch(TillWindow& till) {
    till.click("quickAccessButton");
    till.click("quick-Enable customer display");
}

} // namespace

// The customer display on a second screen, with the real cashier's screen driven by taps: what
// the guest sees at each step of a sale, and the window following the switch and the cable.
class TestGuestScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theGuestFollowsTheSale() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        auto* host = till.screen()->findChild<GuestScreen*>();
        QVERIFY(host);
        QWindow* cashier = till.root->window()->windowHandle();
        QCOMPARE(till.root->window()->screen(), QGuiApplication::screens().at(0));
        QVERIFY(core.guestDisplay.screenAttached());
        QVERIFY(!host->window());    // the switch starts off
        till.root->activateWindow(); // where the cashier works (a desktop without a manager)
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), cashier, kWait);

        // On: the window opens at once, full screen on the guest's screen, and the cashier
        // keeps the keyboard.
        toggleSwitch(till);
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Customer display: TURNED ON", kWait);
        QTRY_VERIFY_WITH_TIMEOUT(host->window() && host->window()->isVisible(), kWait);
        GuestWindow* guest = host->window();
        QScreen* guestScreen = QGuiApplication::screens().at(1);
        QCOMPARE(guest->screen(), guestScreen);
        QTRY_COMPARE_WITH_TIMEOUT(guest->geometry(), guestScreen->geometry(), kWait);
        QVERIFY(guest->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(guest->windowFlags().testFlag(Qt::FramelessWindowHint));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), cashier, kWait);
        const QString store = till.services->session.storeName().value_or(QString());
        QVERIFY(!store.isEmpty());
        QVERIFY2(shows(guest, store) && shows(guest, "Welcome"),
                 qPrintable(guest->drawnTexts().join(" | ")));
        shootBothPalettes(till, guest, "guest_idle");

        // A tap on the guest's screen leaves the focus with the cashier.
        QTest::mouseClick(guest, Qt::LeftButton, {}, guest->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), cashier, kWait);
        QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget()->window() != guest);

        // Table 3 gets a dish; then the cashier moves on to table 7 and rings it up. The guest
        // at the till sees table 7 only.
        clickTile(till, 3);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        till.click("openTableConfirm");
        QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), 3, kWait);
        clickProduct(till, 2);
        QTRY_VERIFY_WITH_TIMEOUT(shows(guest, "Table 3"), kWait);
        const QString tableThreeDish = core.state.peek(3).lines.first().name;
        QVERIFY(shows(guest, tableThreeDish));

        clickTile(till, 7);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        till.click("openTableConfirm");
        QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), 7, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shows(guest, "Welcome"), kWait);
        QVERIFY(!shows(guest, tableThreeDish));
        for (const int row : {0, 1, 1})
            clickProduct(till, row);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(7).lines.size(), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shows(guest, "Table 7"), kWait);
        const TableOrder seven = core.state.peek(7);
        QTRY_VERIFY_WITH_TIMEOUT(shows(guest, seven.lines[1].name), kWait);
        QVERIFY(shows(guest, "2 ×"));
        QVERIFY(!shows(guest, "Table 3"));
        QVERIFY(tableThreeDish != seven.lines[0].name && tableThreeDish != seven.lines[1].name);
        QVERIFY(!shows(guest, tableThreeDish));

        // 10 % off, typed on the discount dialog.
        till.click("discountButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("numberDialog"), kWait);
        auto* field = till.find<QLineEdit>("numberField");
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, "10");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(7).disc.value_or(0), 10.0, kWait);
        const BillFigures f = core.state.figuresOf(7);
        QTRY_VERIFY_WITH_TIMEOUT(shows(guest, "Discount 10%"), kWait);
        QVERIFY(shows(guest, guestMoney(-f.reduction, "USD")));
        QVERIFY(shows(guest, guestMoney(f.total, "USD")));
        QVERIFY(shows(guest, guestMoney(double(rielShown(f.total)), "KHR")));
        QVERIFY(!shows(guest, "Surcharge"));
        shootBothPalettes(till, guest, "guest_order");

        // Paid in riel with change: the guest is thanked with both, in riel.
        till.click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        till.click("currencyKHR");
        const qint64 given = (rielShown(f.total) / 100000 + 1) * 100000;
        typeOnKeypad(till, QString::number(given));
        // While the dialog is open the guest still sees the order and its total.
        QVERIFY(shows(guest, guestMoney(f.total, "USD")));
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLabel>("changeAmount"), kWait);
        const QString changeShown = till.find<QLabel>("changeAmount")->text();
        QVERIFY2(changeShown.endsWith(" KHR"), qPrintable(changeShown));
        const double change = changeShown.chopped(4).toDouble();
        QVERIFY(change > 0);
        till.click("payConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(shows(guest, "Thank you"), kWait);
        QVERIFY(!core.state.book.isOpen(7));
        QVERIFY2(shows(guest, guestMoney(double(given), "KHR")),
                 qPrintable(guest->drawnTexts().join(" | ")));
        QVERIFY(shows(guest, guestMoney(change, "KHR")));
        QVERIFY(!shows(guest, "Table 7"));
        shootBothPalettes(till, guest, "guest_thanks");
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), cashier, kWait);
        // A few seconds later the store's name again, and still nothing of table 3.
        QTRY_VERIFY_WITH_TIMEOUT(shows(guest, "Welcome"), kWait);
        QVERIFY(!shows(guest, tableThreeDish));

        // Off: the window closes at once; the switch is stored.
        toggleSwitch(till);
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Customer display: TURNED OFF", kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!host->window(), kWait);
        QVERIFY(!await(core.screenSettings.secondScreen()));
    }

    // The cable: unplugging the guest's screen closes the window (the switch stays on),
    // plugging it in opens it again; with no second screen, turning the switch on says so and
    // changes nothing.
    void theWindowFollowsTheCable() {
        if (!setScreens({kCashierScreen, kGuestScreen}))
            QSKIP("this Qt cannot plug offscreen screens in and out");
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        auto* host = till.screen()->findChild<GuestScreen*>();
        QVERIFY(host);
        toggleSwitch(till);
        QTRY_VERIFY_WITH_TIMEOUT(host->window() && host->window()->isVisible(), kWait);

        QVERIFY(setScreens({kCashierScreen}));
        QTRY_VERIFY_WITH_TIMEOUT(!host->window(), kWait);
        QVERIFY(!core.guestDisplay.screenAttached());
        QVERIFY(core.guestDisplay.switchedOn());
        QVERIFY(await(core.screenSettings.secondScreen()));

        QVERIFY(setScreens({kCashierScreen, kGuestScreen}));
        QTRY_VERIFY_WITH_TIMEOUT(host->window() && host->window()->isVisible(), kWait);
        QCOMPARE(host->window()->screen()->name(), "guest");
        QTRY_COMPARE_WITH_TIMEOUT(host->window()->geometry(),
                                  QGuiApplication::screens().at(1)->geometry(), kWait);

        // Off, unplugged, and on again: refused, nothing changes.
        toggleSwitch(till);
        QTRY_VERIFY_WITH_TIMEOUT(!host->window(), kWait);
        QVERIFY(setScreens({kCashierScreen}));
        QTRY_VERIFY_WITH_TIMEOUT(!core.guestDisplay.screenAttached(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(till.snack().isEmpty(), kWait);
        toggleSwitch(till);
        QTRY_COMPARE_WITH_TIMEOUT(
            till.snack(),
            "Customer display: no second screen is connected — plug one in, then turn it on",
            kWait);
        QVERIFY(!await(core.screenSettings.secondScreen()));
        QVERIFY(!core.guestDisplay.switchedOn());
        QVERIFY(!host->window());
        QVERIFY(setScreens({kCashierScreen, kGuestScreen}));
        QTRY_VERIFY_WITH_TIMEOUT(core.guestDisplay.screenAttached(), kWait);
        QVERIFY(!host->window());
    }
};

int main(int argc, char** argv) {
    // Two screens side by side; the guest's is plugged in and out through the platform. Another
    // platform with two screens may be named instead (xcb on an Xvfb with two screens).
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KIVORA_TEST_DATA "/two_screens.json");
    kivora::test::isolateEnvironment();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TestGuestScreen tc;
    return kivora::test::execTest(&tc, argc, argv);
}
#include "tst_guest_screen.moc"
