#include "pos_screen_driver.h"
#include "printer_process.h"
#include "shots.h"

#include "printing/printer_config.h"
#include "selling/order_lines_view.h"
#include "selling/order_panel.h"
#include "selling/product_views.h"
#include "selling/table_grid.h"
#include "selling/tables_view.h"
#include "shell/notice_dialog.h"

#include <QJsonDocument>
#include <QListView>

using namespace kivora;
using namespace kivora::test;

// The selling screen driven as the staff use it: taps and keys on the real widgets, against the
// sandbox server and the virtual printers.
class TestPosScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serviceThroughTheWindow() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        PrinterProcess billPrinter, kitchenPrinter;
        QVERIFY(billPrinter.started() && kitchenPrinter.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        PosScreen* screen = till.screen();
        SellingCore& core = screen->core();
        // The store's printers come from the server after the catalogue; here they are pointed
        // at the virtual printers of this test.
        PrinterConfig printers(*till.services->db);
        QTRY_VERIFY_WITH_TIMEOUT(!await(printers.loadKitchen()).isEmpty(), 15000);
        QList<KitchenPrinter> kitchen = await(printers.loadKitchen());
        for (KitchenPrinter& k : kitchen) {
            k.ip = "127.0.0.1";
            k.port = kitchenPrinter.port();
        }
        await(printers.saveKitchen(kitchen));
        await(printers.saveBill(
            {{"ip", "127.0.0.1"}, {"port", billPrinter.port()}, {"paper", "K80"}}));
        shot(*till.root, "selling_tables_dark");

        // Table 7, three guests typed on the dialog's keypad.
        clickTile(till, 7);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        till.click("key-C");
        typeOnKeypad(till, "3");
        QCOMPARE(till.find<QLineEdit>("guestsField")->text(), "3");
        till.click("openTableConfirm");
        QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), 7, kWait);
        QCOMPARE(core.state.peek(7).guests, 3);
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("orderTable")->text(), "Table 7", kWait);

        // Three dishes, the first one twice; then + on the second line.
        for (const int row : {0, 1, 2, 0})
            clickProduct(till, row);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(7).lines.size(), 3, kWait);
        QCOMPARE(core.state.peek(7).lines[0].qty, 2);
        QTRY_COMPARE_WITH_TIMEOUT(screen->orderPanel()->linesView()->model()->rowCount(), 3, kWait);
        clickLine(till, 1, &LineRegions::plus);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(7).lines[1].qty, 2, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QPushButton>("kitchenButton")->text(), "Kitch.(5)",
                                  kWait);
        shot(*till.root, "selling_order_dark");

        // To the kitchen.
        till.click("kitchenButton");
        QTRY_VERIFY_WITH_TIMEOUT(core.print.kitchenState() == PrintBtnState::ok ||
                                     core.print.kitchenState() == PrintBtnState::error,
                                 15000);
        QString kitchenSetUp;
        for (const KitchenPrinter& k : await(printers.loadKitchen()))
            kitchenSetUp += QString::fromUtf8(QJsonDocument(k.toJson()).toJson());
        QVERIFY2(core.print.kitchenState() == PrintBtnState::ok,
                 qPrintable(till.snack() + "\n" + kitchenSetUp));
        const QString ticket = kitchenPrinter.jobText(1);
        QVERIFY2(ticket.contains("Table 7"), qPrintable(ticket));
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QPushButton>("kitchenButton")->text(), "Kitch.", kWait);
        QTRY_VERIFY_WITH_TIMEOUT(core.state.peek(7).serving, kWait);

        // Lock in the middle of service, sign in again: table 7 is still there.
        const double total = core.state.figuresOf(7).total;
        till.click("lockButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.login() != nullptr, kWait);
        QVERIFY(!till.services->session.signedIn());
        openTill(till, false);
        if (QTest::currentTestFailed())
            return;
        screen = till.screen();
        SellingCore& again = screen->core();
        QTRY_COMPARE_WITH_TIMEOUT(again.state.peek(7).lines.size(), 3, kWait);
        QCOMPARE(again.state.figuresOf(7).total, total);
        clickTile(till, 7);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(again.state.current(), 7, kWait);

        // A provisional bill.
        till.click("printButton");
        // Stores that ask before printing get "Print the bill?" first.
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("askDialog") ||
                                     again.print.billState() != PrintBtnState::idle,
                                 kWait);
        if (till.find<QWidget>("askDialog"))
            till.click("dialogOk");
        QTRY_VERIFY_WITH_TIMEOUT(again.print.billState() == PrintBtnState::ok ||
                                     again.print.billState() == PrintBtnState::error,
                                 15000);
        QVERIFY2(again.print.billState() == PrintBtnState::ok, qPrintable(till.snack()));
        const QString bill = billPrinter.jobText(1);
        QVERIFY2(bill.contains("Table 7"), qPrintable(bill));
        QTRY_COMPARE_WITH_TIMEOUT(again.print.billState(), PrintBtnState::ok, kWait);

        // Paid in riel with change.
        till.click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        till.click("currencyKHR");
        const qint64 due = rielShown(total);
        const qint64 given = (due / 100000 + 1) * 100000;
        typeOnKeypad(till, QString::number(given));
        QCOMPARE(till.find<QLabel>("tendered")->text(), QString::number(given));
        QCOMPARE(till.find<QLabel>("changeAmount")->text(), QString::number(given - due) + " KHR");
        shot(*till.root, "selling_payment_dark");
        till.click("payConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(!again.state.book.isOpen(7), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("orderTotal")->text(), "0.00", kWait);

        // The server has the invoice, in riel, for table 7.
        await(till.services->sync->pushOutbox());
        QTRY_COMPARE_WITH_TIMEOUT(
            serverRows(sandbox.dataDir(), "SELECT table_no FROM invoices WHERE status = 'paid'")
                .size(),
            1, 10000);
        const QStringList paid =
            serverRows(sandbox.dataDir(),
                       "SELECT table_no, payload FROM invoices WHERE status = 'paid'")
                .first();
        QCOMPARE(paid[0], "7");
        QVERIFY(paid[1].contains("KHR"));

        // The views, in both palettes, for the eye.
        for (const bool light : {false, true}) {
            if (light)
                till.click("themeButton");
            QTRY_VERIFY_WITH_TIMEOUT(till.theme.palette().light == light, kWait);
            for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
                till.root->resize(size);
                const QString tail =
                    QStringLiteral("_%1_%2").arg(light ? "light" : "dark").arg(size.height());
                for (const auto& [view, name] :
                     {std::pair{0, "products"}, std::pair{1, "tables"}, std::pair{3, "orders"}}) {
                    till.click(QStringLiteral("view-%1").arg(view));
                    QTRY_COMPARE_WITH_TIMEOUT(till.screen()->core().state.view(), view, kWait);
                    shot(*till.root, QStringLiteral("view_") + name + tail);
                }
            }
        }
        QCOMPARE(await(till.services->db->getSetting("pos.giao_dien")), QStringLiteral("sang"));
    }

    void sellsOfflineWhenTheServerIsGone() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till); // the first sign-in on this till needs the server
        if (QTest::currentTestFailed())
            return;
        till.click("lockButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.login() != nullptr, kWait);
        sandbox.stop();

        till.signIn();
        QTRY_VERIFY_WITH_TIMEOUT(till.screen() != nullptr, 20000);
        QVERIFY(till.services->session.offline());
        SellingCore& core = till.screen()->core();
        QTRY_VERIFY_WITH_TIMEOUT(!core.catalogue.empty(), kWait); // the local copy
        // The start-up poll found no server: the red band, with its way to check again.
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("connectionBand")->isVisible(), 20000);
        shot(*till.root, "selling_offline_dark");
        // The band takes one line: the selling screen still fits a 720-pixel display.
        QVERIFY(till.find<QWidget>("connectionBand")->height() <= 60);
        QVERIFY2(till.screen()->minimumSizeHint().height() <= 720,
                 qPrintable(QString::number(till.screen()->minimumSizeHint().height())));

        // A sale as usual: table 3, one dish, paid in dollars with the amount offered.
        clickTile(till, 3);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        till.click("openTableConfirm");
        QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), 3, kWait);
        clickProduct(till, 0);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(3).lines.size(), 1, kWait);
        till.click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        till.click("payConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(!core.state.book.isOpen(3), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(await(till.services->sync->pendingCount()) > 0, kWait);

        // Writes that fail keep their notice on screen, in the band's place, until they
        // succeed again; a second failure of the same kind says nothing new.
        const auto where = [&](const char* name) {
            return till.find<QWidget>(name)->mapTo(till.root->window(), QPoint());
        };
        const QPoint lockAt = where("lockButton"), payAt = where("payButton");
        core.state.writeFailed("Open tables", "disk I/O error");
        core.state.writeFailed("Open tables", "disk I/O error");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("writeFailureNotice")->isVisible(), kWait);
        QVERIFY(
            till.find<QLabel>("writeFailureText")->text().contains("Open tables (disk I/O error)"));
        QCOMPARE(till.snack(), "Open tables not saved on this till (disk I/O error)");
        QCOMPARE(where("lockButton"), lockAt);
        shot(*till.root, "selling_write_failure_dark");
        core.state.writeSucceeded("Open tables");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("connectionBand")->isVisible(), kWait);
        QVERIFY(!till.find<QWidget>("writeFailureNotice")->isVisible());

        // The server comes back: "Check again" clears the band, and the sale arrives. Nothing
        // under the cashier's finger moved when the band came or went.
        QVERIFY(sandbox.restart());
        till.click("checkAgain");
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("connectionBand")->isVisible(), 20000);
        QCOMPARE(where("lockButton"), lockAt);
        QCOMPARE(where("payButton"), payAt);
        await(till.services->sync->pushOutbox());
        QTRY_COMPARE_WITH_TIMEOUT(
            serverRows(sandbox.dataDir(), "SELECT table_no FROM invoices WHERE status = 'paid'"),
            (QList<QStringList>{QStringList{"3", "", "", "", "", "", "", ""}}), 10000);
    }
};

KIVORA_WIDGET_TEST_MAIN(TestPosScreen)
#include "tst_pos_screen.moc"
