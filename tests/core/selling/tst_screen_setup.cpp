#include "selling_fixture.h"

#include "selling/guest_display.h"
#include "selling/screen_settings.h"
#include "selling/screen_setup.h"

#include <QSignalSpy>

using namespace kivora;
using namespace kivora::test;

namespace {
// Makes every settings write of `db` fail, the way a full disk would.
void failSettingsWrites(AppDb& db) {
    await(db.run([](Connection& c) {
        c.exec("CREATE TEMP TRIGGER fail_insert BEFORE INSERT ON main.app_settings "
               "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
               "CREATE TEMP TRIGGER fail_update BEFORE UPDATE ON main.app_settings "
               "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
    }));
}
} // namespace

// The screen's own switches and the notice of writes that fail: what is said is what happened.
class TestScreenSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { isolateEnvironment(); }

    // The switch turns the guest's screen on and off at once; with no second screen attached
    // turning it on says so and changes nothing.
    void customerDisplaySwitch() {
        Shop shop;
        ScreenSettings settings(shop.db);
        GuestDisplay display(shop.s, shop.shift, settings);
        await(toggleCustomerDisplay(shop.s, settings, display));
        QCOMPARE(shop.port.snacks.last(), "Customer display: no second screen is connected — "
                                          "plug one in, then turn it on");
        QVERIFY(!await(settings.secondScreen()));
        QVERIFY(!display.switchedOn());

        display.setScreenAttached(true);
        await(toggleCustomerDisplay(shop.s, settings, display));
        QCOMPARE(shop.port.snacks.last(), "Customer display: TURNED ON");
        QVERIFY(await(settings.secondScreen()));
        QVERIFY(display.showing());
        failSettingsWrites(shop.db);
        await(toggleCustomerDisplay(shop.s, settings, display));
        QVERIFY2(shop.port.snacks.last().startsWith("Customer display not changed: "),
                 qPrintable(shop.port.snacks.last()));
        QVERIFY(await(settings.secondScreen())); // still on, as the screen says
        QVERIFY(display.showing());
    }

    // Off always goes through, screen or none.
    void customerDisplayOffWithoutAScreen() {
        Shop shop;
        ScreenSettings settings(shop.db);
        await(settings.setSecondScreen(true));
        GuestDisplay display(shop.s, shop.shift, settings);
        await(display.load());
        await(toggleCustomerDisplay(shop.s, settings, display));
        QCOMPARE(shop.port.snacks.last(), "Customer display: TURNED OFF");
        QVERIFY(!await(settings.secondScreen()));
        QVERIFY(!display.switchedOn());
    }

    void syncSetup() {
        Shop shop;
        ScreenSettings settings(shop.db);
        shop.port.texts = {QStringLiteral("30")};
        await(setUpSync(shop.s, settings));
        QCOMPARE(shop.port.snacks.last(), "Saved.");
        QCOMPARE(await(settings.syncInterval()), "30");
        failSettingsWrites(shop.db);
        shop.port.texts = {QStringLiteral("60")};
        await(setUpSync(shop.s, settings));
        QVERIFY2(shop.port.snacks.last().startsWith("Sync setup not saved: "),
                 qPrintable(shop.port.snacks.last()));
        QCOMPARE(shop.port.snacks.count("Saved."), 1);
        QCOMPARE(await(settings.syncInterval()), "30");
    }

    // Told once when a kind of write starts failing; the notice stays while any kind fails and
    // follows the latest reason.
    void failingWritesNoticeStays() {
        Shop shop;
        QSignalSpy changes(&shop.s, &SellingState::failingWritesChanged);
        QCOMPARE(shop.s.failingWritesNotice(), QString());
        shop.s.writeFailed("Open tables", "disk full");
        shop.s.writeFailed("Open tables", "disk full");
        shop.s.writeFailed("Order log", "disk full");
        QCOMPARE(shop.port.snacks.size(), 2);
        QCOMPARE(changes.size(), 2);
        QVERIFY(shop.s.failingWritesNotice().contains("Open tables (disk full)"));
        QVERIFY(shop.s.failingWritesNotice().contains("Order log (disk full)"));
        shop.s.writeFailed("Open tables", "disk I/O error");
        QVERIFY(shop.s.failingWritesNotice().contains("Open tables (disk I/O error)"));
        QCOMPARE(shop.port.snacks.size(), 2);
        shop.s.writeSucceeded("Open tables");
        QVERIFY(!shop.s.failingWritesNotice().contains("Open tables"));
        QVERIFY(!shop.s.failingWritesNotice().isEmpty());
        shop.s.writeSucceeded("Order log");
        QCOMPARE(shop.s.failingWritesNotice(), QString());
        QCOMPARE(changes.size(), 5);
    }
};

QObject* makeScreenSetupTest() {
    return new TestScreenSetup;
}
#include "tst_screen_setup.moc"
