#include "selling_fixture.h"

#include "db/invoice_journal.h"
#include "selling/guest_display.h"
#include "selling/payment.h"
#include "selling/print_actions.h"
#include "selling/screen_settings.h"

#include <QSignalSpy>

using namespace kivora;
using namespace kivora::test;

Q_DECLARE_METATYPE(QList<kivora::CartLine>)

namespace {
// A shop with a customer display: the payment controller that thanks the guest, and the
// display on a second screen.
struct GuestShop : Shop {
    InvoiceJournal journal{paths};
    PrintActions print{s};
    Payment payment{s, shift, print};
    ScreenSettings settings{db};
    GuestDisplay display{s, shift, settings};
    explicit GuestShop(QHash<QString, QString> storeSettings = {})
        : Shop(false, std::move(storeSettings)) {
        s.journal = &journal;
        await(display.load());
    }

    // Rings `ls` up on table `n` (the current one) as a tap would.
    void ringUp(qint64 n, QList<CartLine> ls) {
        openTable(n, std::move(ls));
        s.changed(n);
    }
    void pay(const QString& currency, double tendered, double change) {
        PaymentAnswer paid;
        paid.currency = currency;
        paid.tendered = tendered;
        paid.change = change;
        port.payments.push_back(paid);
        await(payment.pay());
    }
};

QStringList figureTexts(const GuestView& v) {
    QStringList out;
    for (const GuestFigure& f : v.figures)
        out << f.label + QStringLiteral(" = ") + f.value;
    return out;
}

CartLine reduced(CartLine l, double reduction) {
    l.reduction = reduction;
    return l;
}
} // namespace

// What the guest-facing screen shows: the current table's order and nothing else, a thank-you
// after its payment, and whether the screen shows at all.
class TestGuestDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { isolateEnvironment(); }
    void cleanup() { verifyScriptsUsed(); }

    void amountsAsTheGuestReadsThem_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("shown");
        QTest::newRow("dollars") << 12.5 << "USD"
                                 << "$12.50";
        QTest::newRow("thousands of dollars") << 1234.5 << "USD"
                                              << "$1,234.50";
        QTest::newRow("a reduction") << -1.2 << "USD"
                                     << "−$1.20";
        QTest::newRow("riel, grouped") << 50000.0 << "KHR"
                                       << "50,000 KHR";
        QTest::newRow("riel, rounded half away") << 2500.5 << "KHR"
                                                 << "2,501 KHR";
        QTest::newRow("another currency") << 3.0 << "EUR"
                                          << "3.00 EUR";
    }
    void amountsAsTheGuestReadsThem() {
        QFETCH(double, amount);
        QFETCH(QString, currency);
        QFETCH(QString, shown);
        QCOMPARE(guestMoney(amount, currency), shown);
    }

    // The lines with their amounts, the total in dollars and riel, and only the figures that
    // are set, which always add up to the total.
    void theCurrentOrder_data() {
        QTest::addColumn<QList<CartLine>>("lines");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("surcharge");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("riel");
        const QList<CartLine> two{line("Phở bò", 4.5, 2), line("Trà đá", 0.5)};
        QTest::newRow("plain") << two << 0.0 << 0.0 << "" << QStringList() << "$9.50"
                               << "38,000 KHR";
        QTest::newRow("10 % off") << two << 10.0 << 0.0 << ""
                                  << QStringList{"Subtotal = $9.50", "Discount 10% = −$0.95"}
                                  << "$8.55"
                                  << "34,200 KHR";
        QTest::newRow("a line reduction")
            << QList<CartLine>{reduced(line("Phở bò", 4.5, 2), 1), line("Trà đá", 0.5)} << 0.0
            << 0.0 << "" << QStringList{"Subtotal = $9.50", "Discount = −$1.00"} << "$8.50"
            << "34,000 KHR";
        QTest::newRow("surcharge")
            << two << 0.0 << 2.0 << "" << QStringList{"Subtotal = $9.50", "Surcharge = $2.00"}
            << "$11.50"
            << "46,000 KHR";
        QTest::newRow("a surcharge that reduces")
            << two << 0.0 << -0.5 << "" << QStringList{"Subtotal = $9.50", "Surcharge = −$0.50"}
            << "$9.00"
            << "36,000 KHR";
        QTest::newRow("discount, surcharge and VAT")
            << two << 20.0 << 1.0 << "10"
            << QStringList{"Subtotal = $9.50", "Discount 20% = −$1.90", "Surcharge = $1.00",
                           "VAT 10% = $0.86"}
            << "$9.46"
            << "37,840 KHR";
    }
    void theCurrentOrder() {
        QFETCH(QList<CartLine>, lines);
        QFETCH(double, discount);
        QFETCH(double, surcharge);
        QFETCH(QString, vat);
        QFETCH(QStringList, figures);
        QFETCH(QString, total);
        QFETCH(QString, riel);
        QHash<QString, QString> settings;
        if (!vat.isEmpty())
            settings = {{"vat_on", "1"}, {"vat_value", vat}};
        GuestShop shop(settings);
        QSignalSpy changes(&shop.display, &GuestDisplay::viewChanged);
        TableOrder& o = shop.openTable(4, lines);
        if (discount != 0)
            o.disc = discount;
        if (surcharge != 0)
            o.surcharge = surcharge;
        shop.s.changed(4);
        const GuestView& v = shop.display.view();
        QCOMPARE(v.mode, GuestView::Mode::order);
        QCOMPARE(v.table, 4);
        QCOMPARE(v.lines.size(), lines.size());
        QCOMPARE(v.lines[0], (GuestLine{"Phở bò", "2", "$9.00"}));
        QCOMPARE(figureTexts(v), figures);
        QCOMPARE(v.total, total);
        QCOMPARE(v.totalRiel, riel);
        QCOMPARE(changes.size(), 1);
    }

    // Another table's order never reaches the guest: changes to it leave the screen as it is;
    // the guest's screen follows the table the cashier works on.
    void neverAnotherTable() {
        GuestShop shop;
        QCOMPARE(shop.display.view().mode, GuestView::Mode::idle);
        QCOMPARE(shop.display.view().storeName, "Q001");
        shop.ringUp(3, {line("Cơm tấm", 3)});
        const GuestView ofThree = shop.display.view();
        QSignalSpy changes(&shop.display, &GuestDisplay::viewChanged);

        // Lines arrive on table 5 (a web order, another till's change) while 3 is current.
        shop.s.book.order(5).lines = {line("Bia", 1.5, 6)};
        shop.s.changed(5);
        Q_EMIT shop.s.redraw();
        QCOMPARE(shop.display.view(), ofThree);
        QCOMPARE(changes.size(), 0);

        // Table 3 is voided from the list while the cashier is on an empty table 9.
        shop.s.select(9);
        QCOMPARE(shop.display.view().mode, GuestView::Mode::idle);
        shop.s.book.clearTable(3, false);
        shop.s.changed(3);
        QCOMPARE(shop.display.view().mode, GuestView::Mode::idle);
        shop.s.select(5);
        QCOMPARE(shop.display.view().table, 5);
        QCOMPARE(shop.display.view().lines.first().name, "Bia");
    }

    // After the current table is paid the guest is thanked with what was handed over and the
    // change, in the currency paid in, for a few seconds by the till's clock; then the store's
    // name again. The next guest's first dish ends the thanks at once.
    void thanksAfterPayment_data() {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("tendered");
        QTest::addColumn<double>("change");
        QTest::addColumn<QString>("shownTendered");
        QTest::addColumn<QString>("shownChange");
        QTest::addColumn<bool>("nextGuest");
        QTest::newRow("dollars, exact") << "USD" << 9.5 << 0.0 << "$9.50"
                                        << "$0.00" << false;
        QTest::newRow("dollars with change") << "USD" << 20.0 << 10.5 << "$20.00"
                                             << "$10.50" << false;
        QTest::newRow("riel with change") << "KHR" << 50000.0 << 12000.0 << "50,000 KHR"
                                          << "12,000 KHR" << false;
        QTest::newRow("the next guest comes first") << "KHR" << 40000.0 << 2000.0 << "40,000 KHR"
                                                    << "2,000 KHR" << true;
    }
    void thanksAfterPayment() {
        QFETCH(QString, currency);
        QFETCH(double, tendered);
        QFETCH(double, change);
        QFETCH(QString, shownTendered);
        QFETCH(QString, shownChange);
        QFETCH(bool, nextGuest);
        GuestShop shop;
        shop.ringUp(2, {line("Phở bò", 4.5, 2), line("Trà đá", 0.5)});
        shop.pay(currency, tendered, change);
        QVERIFY(!shop.s.book.isOpen(2));
        QCOMPARE(shop.display.view().mode, GuestView::Mode::thanks);
        QCOMPARE(shop.display.view().tendered, shownTendered);
        QCOMPARE(shop.display.view().change, shownChange);
        QVERIFY(shop.display.view().lines.isEmpty());

        if (nextGuest) {
            shop.ringUp(2, {line("Bánh mì", 2)});
            QCOMPARE(shop.display.view().mode, GuestView::Mode::order);
            QCOMPARE(shop.display.view().lines.size(), 1);
            return;
        }
        // A table with nothing on it keeps the thanks.
        shop.s.select(6);
        shop.clock.advance(GuestDisplay::kThanksMs - 1);
        shop.display.refresh();
        QCOMPARE(shop.display.view().mode, GuestView::Mode::thanks);
        QSignalSpy changes(&shop.display, &GuestDisplay::viewChanged);
        shop.clock.advance(1);
        // The display's own timer wakes it; here the clock stands still, so it is told.
        shop.display.refresh();
        QCOMPARE(shop.display.view().mode, GuestView::Mode::idle);
        QCOMPARE(changes.size(), 1);
    }

    // The sales of the shift read at start are not payments to thank for, and a table emptied
    // any other way (void, move) is no payment either.
    void onlyAPaymentThanks() {
        GuestShop shop;
        shop.ringUp(2, {line("Phở bò", 4.5)});
        shop.pay("USD", 4.5, 0);
        QCOMPARE(shop.display.view().mode, GuestView::Mode::thanks);

        // The next screen of the same shift: its stored sale is not thanked for again.
        GuestShop again;
        again.shift.addSale(shop.shift.lastSale()); // as read from the store file
        await(again.display.load());
        again.ringUp(2, {line("Phở bò", 4.5)});
        again.s.book.clearTable(2, false);
        again.s.changed(2);
        QCOMPARE(again.display.view().mode, GuestView::Mode::idle);

        // A void.
        shop.ringUp(3, {line("Bia", 1.5)});
        shop.s.book.clearTable(3, false);
        shop.s.changed(3);
        QCOMPARE(shop.display.view().mode, GuestView::Mode::idle);
    }

    // The screen shows while the switch is on and a second screen is attached.
    void showsWithTheSwitchAndAScreen() {
        GuestShop shop;
        QSignalSpy showing(&shop.display, &GuestDisplay::showingChanged);
        QVERIFY(!shop.display.showing());
        shop.display.setScreenAttached(true);
        QVERIFY(!shop.display.showing());
        shop.display.setSwitchedOn(true);
        QVERIFY(shop.display.showing());
        shop.display.setScreenAttached(false); // unplugged
        QVERIFY(!shop.display.showing());
        QVERIFY(shop.display.switchedOn());
        shop.display.setScreenAttached(true); // plugged in again
        shop.display.setSwitchedOn(false);
        QCOMPARE(showing.size(), 4);
        QCOMPARE(showing.at(0).at(0).toBool(), true);
        QCOMPARE(showing.at(1).at(0).toBool(), false);
        QCOMPARE(showing.at(2).at(0).toBool(), true);
        QCOMPARE(showing.at(3).at(0).toBool(), false);

        // The switch as stored is read at start.
        await(shop.settings.setSecondScreen(true));
        GuestDisplay later(shop.s, shop.shift, shop.settings);
        QVERIFY(!later.switchedOn());
        await(later.load());
        QVERIFY(later.switchedOn());
    }
};

QObject* makeGuestDisplayTest() {
    return new TestGuestDisplay;
}
#include "tst_guest_display.moc"
