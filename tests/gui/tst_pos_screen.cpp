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

#include <QFontDatabase>
#include <QJsonDocument>
#include <QListView>
#include <QRawFont>

using namespace kivora;
using namespace kivora::test;

namespace {
// How the tables view shares out its height at the window's size.
struct Room {
    int tableTile = 0;
    int productTile = 0;
    int tableArea = 0;  // the grid's visible height
    int tablesNeed = 0; // the height of all its rows
    int productArea = 0;
};

void measureRoom(const TillWindow& till, Room& r, qint64 firstTable = 1) {
    TablesView* view = till.screen()->tablesView();
    TableGrid* grid = view->tableGrid();
    ProductGrid* products = view->productGrid();
    QTRY_VERIFY_WITH_TIMEOUT(grid->isVisible() && !grid->tileRect(firstTable).isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(products->visualRect(products->model()->index(0, 0)).isValid(), kWait);
    QCoreApplication::sendPostedEvents(); // the new size's layout
    r.tableTile = grid->tileRect(firstTable).width();
    r.productTile = products->visualRect(products->model()->index(0, 0)).width();
    auto* area = qobject_cast<QAbstractScrollArea*>(grid->parentWidget()->parentWidget());
    r.tableArea = area ? area->viewport()->height() : grid->height();
    r.tablesNeed = grid->heightForWidth(grid->width());
    r.productArea = products->height();
}

// Whether some installed font draws `c`: a character none has shows as an empty box.
bool someFontDraws(char32_t c) {
    for (const QString& family : QFontDatabase::families())
        if (QRawFont::fromFont(QFont(family)).supportsCharacter(c))
            return true;
    return false;
}

// Opens the settings menu, checks that every character it shows can be drawn and that "Exit"
// has its painted icon, takes its picture and closes it.
void settingsMenuShot(TillWindow& till, const QString& name) {
    till.click("settingsButton");
    QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("menu-exit"), kWait);
    QWidget* menu = till.find<QWidget>("quickMenu");
    for (const QLabel* l : menu->findChildren<QLabel*>())
        for (const char32_t c : l->text().toUcs4())
            QVERIFY2(
                QChar::isSpace(c) || someFontDraws(c),
                qPrintable(QStringLiteral("U+%1 in \"%2\"").arg(uint(c), 4, 16).arg(l->text())));
    const QString staff = till.services->session.staffDisplayName();
    const QList<QLabel*> labels = menu->findChildren<QLabel*>();
    QVERIFY2(std::any_of(labels.begin(), labels.end(),
                         [&](QLabel* l) { return l->isVisible() && l->text().endsWith(staff); }),
             qPrintable(staff));
    const auto* icon = till.find<QLabel>("menuIcon-exit");
    QVERIFY(icon && !icon->pixmap().isNull());
    shot(*till.root, name);
    QWidget* layer = menu->parentWidget();
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("quickMenu"), kWait);
}

// The order of table 7, with its guests, in both palettes at both sizes.
void orderShots(TillWindow& till) {
    for (const bool light : {true, false}) {
        till.click("themeButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.theme.palette().light == light, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("orderGuests")->text(), "3 guests", kWait);
        for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
            till.root->resize(size);
            QCoreApplication::sendPostedEvents();
            shot(*till.root, QStringLiteral("order_guests_%1_%2")
                                 .arg(light ? "light" : "dark")
                                 .arg(size.height()));
        }
        till.root->resize(1280, 720);
    }
}
} // namespace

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
        // The party size beside the table name, and on the tile's tooltip.
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("orderGuests")->text(), "3 guests", kWait);
        QVERIFY(till.find<QLabel>("orderGuests")->isVisible());
        QVERIFY(screen->tablesView()->tableGrid()->tooltip(7).split('\n').contains("Guests: 3"));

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
        orderShots(till);
        if (QTest::currentTestFailed())
            return;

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
        QCOMPARE(till.find<QPushButton>("tenderKHR")->text(), QString::number(given));
        // Riel change comes in whole 100-riel notes, rounded up for the guest.
        QCOMPARE(till.find<QLabel>("changeAmount")->text(),
                 QString::number((given - due + 99) / 100 * 100) + " KHR");
        shot(*till.root, "selling_payment_dark");
        till.click("payConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(!again.state.book.isOpen(7), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("orderTotal")->text(), "0.00", kWait);
        // Paid: the table is free and its last party no longer shows.
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QLabel>("orderGuests")->isVisible(), kWait);
        QVERIFY(!screen->tablesView()->tableGrid()->tooltip(7).contains("Guests"));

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
            QMap<int, Room> rooms;
            for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
                till.root->resize(size);
                const QString tail =
                    QStringLiteral("_%1_%2").arg(light ? "light" : "dark").arg(size.height());
                for (const auto& [view, name] :
                     {std::pair{0, "products"}, std::pair{1, "tables"}, std::pair{3, "orders"}}) {
                    till.click(QStringLiteral("view-%1").arg(view));
                    QTRY_COMPARE_WITH_TIMEOUT(till.screen()->core().state.view(), view, kWait);
                    if (view == 1)
                        measureRoom(till, rooms[size.height()]);
                    shot(*till.root, QStringLiteral("view_") + name + tail);
                    if (view != 1)
                        continue;
                    // An area of four tables leaves the rest of the height to the products.
                    till.click("area-4");
                    QTRY_VERIFY_WITH_TIMEOUT(till.screen()->tablesView()->productGrid()->height() >
                                                 rooms[size.height()].productArea,
                                             kWait);
                    Room takeaway;
                    measureRoom(till, takeaway, 37);
                    QVERIFY(takeaway.tableArea <= takeaway.tablesNeed);
                    shot(*till.root, QStringLiteral("view_tables_takeaway") + tail);
                    till.click("area-0");
                }
                settingsMenuShot(till, QStringLiteral("settings_menu") + tail);
                if (QTest::currentTestFailed())
                    return;
            }
            // A larger window draws larger tiles, within what the table area holds.
            QVERIFY2(rooms[1080].tableTile > rooms[720].tableTile,
                     qPrintable(QStringLiteral("%1 → %2")
                                    .arg(rooms[720].tableTile)
                                    .arg(rooms[1080].tableTile)));
            QVERIFY2(rooms[1080].productTile > rooms[720].productTile,
                     qPrintable(QStringLiteral("%1 → %2")
                                    .arg(rooms[720].productTile)
                                    .arg(rooms[1080].productTile)));
            QVERIFY(rooms[720].tableTile >= 44 && rooms[720].productTile >= 44);
            for (const Room& r : rooms)
                QVERIFY2(r.tableArea <= r.tablesNeed,
                         qPrintable(QStringLiteral("table area %1 for rows of %2")
                                        .arg(r.tableArea)
                                        .arg(r.tablesNeed)));
            till.root->resize(1280, 720);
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
