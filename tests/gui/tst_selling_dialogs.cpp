#include "pos_screen_driver.h"
#include "printer_process.h"
#include "shots.h"

#include "printing/printer_config.h"
#include "selling/gui_prompts.h"
#include "shell/notice_bar.h"
#include "sync/store_settings.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCryptographicHash>
#include <QListView>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>

using namespace kivora;
using namespace kivora::test;

namespace {
// Points the store's bill printer (and its kitchen printers) at virtual printers.
void usePrinters(TillWindow& till, quint16 bill, std::optional<quint16> kitchen = {}) {
    PrinterConfig printers(*till.services->db);
    if (kitchen) {
        QTRY_VERIFY_WITH_TIMEOUT(!await(printers.loadKitchen()).isEmpty(), 15000);
        QList<KitchenPrinter> all = await(printers.loadKitchen());
        for (KitchenPrinter& k : all) {
            k.ip = "127.0.0.1";
            k.port = *kitchen;
        }
        await(printers.saveKitchen(all));
    }
    await(printers.saveBill({{"ip", "127.0.0.1"}, {"port", bill}, {"paper", "K80"}}));
}

// The paid invoices the server holds for `table`, once the till uploaded what it has.
int paidOnServer(TillWindow& till, const SandboxProcess& sandbox, qint64 table) {
    const QByteArray sql =
        QStringLiteral("SELECT id FROM invoices WHERE status = 'paid' AND table_no = %1")
            .arg(table)
            .toUtf8();
    const auto count = [&] { return int(serverRows(sandbox.dataDir(), sql.constData()).size()); };
    await(till.services->sync->pushOutbox());
    [[maybe_unused]] const bool arrived = QTest::qWaitFor([&] { return count() > 0; }, 15000);
    await(till.services->sync->pushOutbox()); // anything a second payment would have queued
    return count();
}

QString sha256(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// The selling dialogs as the staff use them all day, driven through their widgets against the
// sandbox and the virtual printers.
class TestSellingDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bookATableAndEditALine() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        PrinterProcess bill, kitchen;
        QVERIFY(bill.started() && kitchen.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        usePrinters(till, bill.port(), kitchen.port());
        SellingCore& core = till.screen()->core();

        // Book table 5 for tomorrow's date an hour later than offered.
        clickTile(till, 5);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        till.click("tabBook");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("reserveDate")->isVisible(), kWait);
        QVERIFY(till.find<QPushButton>("openTableConfirm")->text().startsWith("Book Table"));
        const QDateTime offered =
            QDateTime::fromString(till.find<QPushButton>("reserveDate")->text().mid(4) + " " +
                                      till.find<QPushButton>("reserveTime")->text().mid(4),
                                  "dd/MM/yyyy HH:mm");
        QVERIFY(offered.isValid());
        till.click("reserveDate");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("datePicker"), kWait);
        shot(*till.root, "dialog_date_picker_dark");
        auto* days = till.find<QCalendarWidget>("calendar")->findChild<QTableView*>();
        QVERIFY(days);
        QTest::keyClick(days, Qt::Key_Right);
        till.click("pickerOk");
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("datePicker"), kWait);
        till.click("reserveTime");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("timePicker"), kWait);
        shot(*till.root, "dialog_time_picker_dark");
        till.click("hourUp");
        till.click("pickerOk");
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("timePicker"), kWait);
        const QDateTime wanted(offered.date().addDays(1), offered.time().addSecs(3600));
        QCOMPARE(till.find<QPushButton>("reserveTime")->text().mid(4), wanted.toString("HH:mm"));
        // The booking is for a known customer, found in the store's list.
        till.click("findCustomer");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("customerPicker"), kWait);
        auto* picker = till.find<QListView>("customerPickerList");
        QTRY_VERIFY_WITH_TIMEOUT(picker && picker->model()->rowCount() > 0, kWait);
        const QModelIndex first = picker->model()->index(0, 0);
        const QString guest = first.data().toString();
        QTest::mouseClick(picker->viewport(), Qt::LeftButton, {},
                          picker->visualRect(first).center());
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLineEdit>("customerField")->text(), guest, kWait);
        shot(*till.root, "dialog_book_table_dark");
        till.click("openTableConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(core.state.book.booked.contains(5), kWait);
        QCOMPARE(core.state.book.booked.value(5), wanted);

        // Table 6: a dish, sent to the kitchen, then changed in the line editor.
        arrangeTable(till, 6);
        if (QTest::currentTestFailed())
            return;
        clickProduct(till, 0);
        clickProduct(till, 0);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(6).lines.value(0).qty, 2, kWait);
        till.click("kitchenButton");
        QTRY_VERIFY_WITH_TIMEOUT(core.state.peek(6).lines.value(0).kitchenSent, 15000);

        // The store lets staff change sent dishes with the manager's approval password.
        storeSettings(till, {{"seller_discount", "0"},
                             {"seller_edit_price", "0"},
                             {"change_allow", "1"},
                             {"change_after_kitchen", "1"},
                             {"change_require_password", "1"},
                             {"change_password_sha", sha256("4321")}});
        clickLine(till, 0, &LineRegions::name);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("lineEditor"), kWait);
        // A cashier may not give a line discount in this store.
        QVERIFY(!till.find<QLineEdit>("discountField")->isEnabled());
        QVERIFY(!till.find<QLineEdit>("priceField")->isEnabled());
        till.click("key-C");
        typeOnKeypad(till, "3");
        QCOMPARE(till.find<QLineEdit>("qtyField")->text(), "3");
        till.click("qtyMinus");
        till.click("qtyMinus");
        QCOMPARE(till.find<QLineEdit>("qtyField")->text(), "1");
        QTest::keyClicks(till.find<QLineEdit>("noteField"), "no egg");
        till.click("quickNote-Takeaway");
        shot(*till.root, "dialog_line_editor_dark");
        till.click("lineSave");
        // Changing a dish the kitchen already has needs the manager: a wrong password first.
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("approvalDialog"), kWait);
        shot(*till.root, "dialog_approval_dark");
        QTest::keyClicks(till.find<QLineEdit>("approvalField"), "1111");
        till.click("dialogOk");
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Wrong approval password", kWait);
        QCOMPARE(core.state.peek(6).lines.value(0).qty, 2);

        clickLine(till, 0, &LineRegions::name);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("lineEditor"), kWait);
        QTest::keyClick(till.find<QLineEdit>("qtyField"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(till.find<QLineEdit>("qtyField"), "1");
        QTest::keyClicks(till.find<QLineEdit>("noteField"), "no egg");
        till.click("quickNote-Takeaway");
        till.click("lineSave");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("approvalDialog"), kWait);
        QTest::keyClicks(till.find<QLineEdit>("approvalField"), "4321");
        QTest::keyClick(till.find<QLineEdit>("approvalField"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(6).lines.value(0).qty, 1, kWait);
        const QString note = core.state.peek(6).lines.value(0).note;
        QVERIFY2(note.contains("no egg") && note.contains("Takeaway"), qPrintable(note));
    }

    void payInDollarsAndRiel() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        PrinterProcess bill;
        QVERIFY(bill.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        usePrinters(till, bill.port());
        SellingCore& core = till.screen()->core();

        // Dollars, exactly the amount: the dialog offers it, Enter on the keypad pays.
        arrangeTable(till, 2);
        if (QTest::currentTestFailed())
            return;
        clickProduct(till, 0);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(2).lines.size(), 1, kWait);
        const double total = core.state.figuresOf(2).total;
        till.click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        QCOMPARE(till.find<QLabel>("payHeading")->text(), "Pay by cash");
        QCOMPARE(till.find<QLabel>("amountDue")->text(), QString::number(total, 'f', 2) + " USD");
        QCOMPARE(till.find<QPushButton>("tenderUSD")->text(), QString::number(total, 'f', 2));
        QVERIFY(!till.find<QLabel>("changeLine")->isVisible());
        shot(*till.root, "dialog_payment_usd_dark");
        till.click("key-Enter");
        QTRY_VERIFY_WITH_TIMEOUT(!core.state.book.isOpen(2), kWait);

        // Riel with change, typed on the keyboard; a short amount cannot be paid.
        arrangeTable(till, 3);
        if (QTest::currentTestFailed())
            return;
        clickProduct(till, 1);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(3).lines.size(), 1, kWait);
        const double second = core.state.figuresOf(3).total;
        QTest::keyClick(till.root.get(), Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        till.click("currencyKHR");
        auto* dialog = till.find<QWidget>("paymentDialog");
        QTest::keyClicks(dialog, "1000");
        QCOMPARE(till.find<QPushButton>("tenderKHR")->text(), "1000");
        QVERIFY(till.find<QLabel>("changeLine")->isVisible());
        QVERIFY(till.find<QLabel>("changeLine")->text().startsWith("Short by "));
        QVERIFY(!till.find<QPushButton>("payConfirm")->isEnabled());
        shot(*till.root, "dialog_payment_khr_short_dark");
        QTest::keyClick(dialog, Qt::Key_Return); // not enough: nothing happens
        QVERIFY(till.find<QWidget>("paymentDialog"));
        const qint64 due = rielShown(second);
        const qint64 given = (due / 10000 + 1) * 10000;
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(dialog, Qt::Key_Backspace);
        QTest::keyClicks(dialog, QString::number(given) + "9");
        QTest::keyClick(dialog, Qt::Key_Backspace);
        QCOMPARE(till.find<QPushButton>("tenderKHR")->text(), QString::number(given));
        // Riel change comes in whole 100-riel notes, rounded up for the guest.
        QCOMPARE(till.find<QLabel>("changeAmount")->text(),
                 QString::number((given - due + 99) / 100 * 100) + " KHR");
        QTest::keyClick(dialog, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!core.state.book.isOpen(3), kWait);
        QCOMPARE(paidOnServer(till, sandbox, 2), 1);
        QCOMPARE(paidOnServer(till, sandbox, 3), 1);
        const QStringList riel =
            serverRows(sandbox.dataDir(), "SELECT payload FROM invoices WHERE table_no = 3")
                .value(0);
        QVERIFY(riel.value(0).contains("KHR"));
    }

    // Del removes only a line picked on the table shown: a row picked on another table is
    // forgotten when the table changes.
    void deleteKeyActsOnThePickedLineOnly() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        for (const qint64 table : {2, 3}) {
            arrangeTable(till, table);
            if (QTest::currentTestFailed())
                return;
            clickProduct(till, 0);
            QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(table).lines.size(), 1, kWait);
        }
        clickTile(till, 2);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), 2, kWait);
        QListView* lines = till.screen()->orderPanel()->linesView();
        QTRY_COMPARE_WITH_TIMEOUT(lines->model()->rowCount(), 1, kWait);
        lines->setCurrentIndex(lines->model()->index(0, 0));
        clickTile(till, 3);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), 3, kWait);
        QTest::keyClick(till.find<QWidget>("tableGrid"), Qt::Key_Delete);
        // Whatever the key started and posted is handled before the lines are looked at.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(core.state.peek(3).lines.size(), 1);
        QCOMPARE(core.state.peek(2).lines.size(), 1);
        // Picked on this table, Del removes it.
        QTRY_COMPARE_WITH_TIMEOUT(lines->model()->rowCount(), 1, kWait);
        lines->setCurrentIndex(lines->model()->index(0, 0));
        QTest::keyClick(till.find<QWidget>("tableGrid"), Qt::Key_Delete);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(3).lines.size(), 0, kWait);
    }

    void secondPayDuringASlowBillMakesNoSecondInvoice() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        PrinterProcess stalled({"--stall"});
        QVERIFY(stalled.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        usePrinters(till, stalled.port());
        SellingCore& core = till.screen()->core();
        arrangeTable(till, 4);
        if (QTest::currentTestFailed())
            return;
        clickProduct(till, 0);
        clickProduct(till, 1);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(4).lines.size(), 2, kWait);
        till.click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        QWidget* payPrint = till.find<QWidget>("payPrint");
        // Pay + Print, and at once PAY again (twice) and F2, as an impatient finger would:
        // the invoice is still being stored when they arrive.
        QTest::mouseClick(payPrint, Qt::LeftButton, {}, payPrint->rect().center());
        for (int i = 0; i < 2; ++i) {
            QWidget* pay = till.find<QWidget>("payButton");
            QTest::mouseClick(pay, Qt::LeftButton, {}, pay->rect().center());
        }
        QTest::keyClick(till.find<QWidget>("tableGrid"), Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(!core.payment.paying(4), kWait);
        // The dialog goes on the event loop's next turn; a second one would stay.
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("paymentDialog"), kWait);
        QCOMPARE(paidOnServer(till, sandbox, 4), 1);
        // And again while the bill is on its way to the printer that does not read.
        for (int i = 0; i < 2; ++i) {
            QWidget* pay = till.find<QWidget>("payButton");
            QTest::mouseClick(pay, Qt::LeftButton, {}, pay->rect().center());
        }
        QTRY_VERIFY_WITH_TIMEOUT(core.print.billState() == PrintBtnState::ok ||
                                     core.print.billState() == PrintBtnState::error,
                                 kWait);
        QCOMPARE(paidOnServer(till, sandbox, 4), 1);
    }

    // A whole sale without the mouse: F1 and Tab to the tables, arrows and Enter to open one,
    // the search and Enter to sell, F2 and Enter to pay, Esc to close a dialog.
    void keyboardOnlySale() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        QWidget* window = till.root->window();
        const auto press = [&](int key, Qt::KeyboardModifiers mods = {}) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            // Text only for the keys that type something (the test library has no table for
            // every function key).
            const QString text = key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde
                                     ? QString(QChar(key)).toLower()
                                 : key == Qt::Key_Return ? QStringLiteral("\r")
                                                         : QString();
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key(key), text, mods);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key(key), text, mods);
        };
        window->activateWindow();
        press(Qt::Key_F1);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("searchBox")->hasFocus(), kWait);
        press(Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("tableGrid")->hasFocus(), kWait);
        auto* grid = till.find<TableGrid>("tableGrid");
        while (grid->markedTable() != 2)
            press(Qt::Key_Right);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        press(Qt::Key_Escape); // changed my mind
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("openTableDialog"), kWait);
        QVERIFY(!core.state.book.isOpen(2));
        grid->setFocus();
        while (grid->markedTable() != 2)
            press(Qt::Key_Right);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        press(Qt::Key_3);
        press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), 2, kWait);
        QCOMPARE(core.state.peek(2).guests, 3);

        // The first dish the search finds, twice.
        // (typed on a plain keyboard: a dish whose name starts with plain letters)
        QString dish;
        for (const auto& p : core.catalogue.listed(QString())) {
            const QString start = p.name.left(4);
            if (start.size() == 4 && std::all_of(start.cbegin(), start.cend(), [](QChar c) {
                    return c.unicode() < 128 && c.isLetter();
                })) {
                dish = p.name;
                break;
            }
        }
        QVERIFY(!dish.isEmpty());
        press(Qt::Key_F1);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("searchBox")->hasFocus(), kWait);
        QTest::keyClicks(till.find<QWidget>("searchBox"), dish.left(4));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("productGrid")->hasFocus(), kWait);
        press(Qt::Key_Return);
        press(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(2).lines.value(0).qty, 2, kWait);

        press(Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!core.state.book.isOpen(2), kWait);
        QCOMPARE(paidOnServer(till, sandbox, 2), 1);
    }

    void shiftFromStartToZReport() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        PrinterProcess bill;
        QVERIFY(bill.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        usePrinters(till, bill.port());
        SellingCore& core = till.screen()->core();
        storeSettings(till, {{"start_shift", "1"}});

        // The first dish asks for the shift start; the float is typed on the keyboard.
        arrangeTable(till, 8);
        if (QTest::currentTestFailed())
            return;
        clickProduct(till, 0);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("numberDialog"), kWait);
        auto* field = till.find<QLineEdit>("numberField");
        QCOMPARE(field->text(), "0");
        shot(*till.root, "dialog_start_shift_dark");
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, "100");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Shift started — opening float 100.00 USD", kWait);
        QVERIFY(core.state.peek(8).lines.isEmpty());
        clickProduct(till, 0);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(8).lines.size(), 1, kWait);
        const double total = core.state.figuresOf(8).total;
        till.click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        till.click("payConfirm");
        QTRY_COMPARE_WITH_TIMEOUT(core.shift.saleCount(), 1, kWait);

        // A break: "Lock the till" and a sign-in. The shift and its sale are still there.
        till.click("lockButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.login() != nullptr, kWait);
        openTill(till, false);
        if (QTest::currentTestFailed())
            return;
        SellingCore& again = till.screen()->core();
        QTRY_COMPARE_WITH_TIMEOUT(again.shift.saleCount(), 1, kWait);

        // A sale in riel goes in the drawer as riel, on a line of its own.
        arrangeTable(till, 9);
        if (QTest::currentTestFailed())
            return;
        clickProduct(till, 1);
        QTRY_COMPARE_WITH_TIMEOUT(again.state.peek(9).lines.size(), 1, kWait);
        const qint64 riel = rielShown(again.state.figuresOf(9).total);
        till.click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        till.click("currencyKHR");
        till.click("payConfirm");
        QTRY_COMPARE_WITH_TIMEOUT(again.shift.saleCount(), 2, kWait);

        // End of day from the settings menu: the float is the one the shift started with, and
        // the dollar drawer expects only the dollars.
        till.click("settingsButton");
        till.click("menu-session");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("endSessionDialog"), kWait);
        QCOMPARE(till.find<QLabel>("zOrders")->text(), "2");
        QCOMPARE(till.find<QLabel>("zCash")->text(), QString::number(total, 'f', 2));
        QCOMPARE(till.find<QLabel>("zCashRiel")->text(), QString::number(riel));
        QCOMPARE(till.find<QLineEdit>("openingFloat")->text(), "100.00");
        const QString expected = QString::number(100 + total, 'f', 2);
        QCOMPARE(till.find<QLabel>("expectedAtClose")->text(), expected);
        QCOMPARE(till.find<QLabel>("drawerDifference")->text(), "+0.00");
        // The count typed with a decimal comma; a slip leaves nothing to close with.
        auto* counted = till.find<QLineEdit>("countedCash");
        counted->selectAll();
        QTest::keyClicks(counted, ",");
        QCOMPARE(till.find<QLabel>("drawerDifference")->text(), "—");
        QVERIFY(!till.find<QPushButton>("closeSession")->isEnabled());
        counted->selectAll();
        QTest::keyClicks(counted, QString::number(100 + total - 1.5, 'f', 2).replace('.', ','));
        QCOMPARE(till.find<QLabel>("drawerDifference")->text(), "-1.50");
        shot(*till.root, "dialog_end_session_dark");

        // The Z report prints and the dialog stays, its notice above it. The notice is recorded
        // as it shows: on a loaded machine it can come and go within one wait of the test.
        // By the signal's name: on Windows this program reaches the till's DLL through import
        // stubs, and a member-pointer connection would not recognise the signal.
        QVERIFY(till.find<NoticeBar>("snack"));
        QSignalSpy shown(till.find<NoticeBar>("snack"), SIGNAL(shown(QString)));
        QVERIFY(shown.isValid());
        const auto notices = [&shown] {
            QStringList out;
            for (const QList<QVariant>& args : std::as_const(shown))
                out << args.value(0).toString();
            return out;
        };
        till.click("printZ");
        QTRY_VERIFY2_WITH_TIMEOUT(notices().contains("Z-report printed ✓"),
                                  qPrintable(notices().join(" | ")), kWait);
        QVERIFY(till.find<QWidget>("endSessionDialog")->isVisible());
        const QString report = bill.jobText(1);
        QVERIFY2(report.contains("BAO CAO KET CA (Z)") && report.contains("-1.50") &&
                     report.contains(QString::number(riel) + " KHR"),
                 qPrintable(report));

        till.click("closeSession");
        QTRY_VERIFY_WITH_TIMEOUT(till.login() != nullptr, kWait);
        // A background push may still be out (a slow machine, a sanitizer build); a second push
        // meanwhile returns at once, so wait for it before pushing what is left.
        QTRY_VERIFY_WITH_TIMEOUT(!till.services->sync->pushing(), kWait);
        await(till.services->sync->pushOutbox());
        const QList<QStringList> logs =
            serverRows(sandbox.dataDir(), "SELECT payload FROM order_logs");
        bool closed = false;
        for (const QStringList& l : logs)
            closed = closed || l.value(0).contains("2 orders • drawer diff -1.50");
        QVERIFY2(closed, qPrintable(QString::number(logs.size())));
    }

    // Every dialog of the selling screen over a signed-in till, both palettes, for the eye: each
    // opens, draws at 1280×720 and closes with Esc (or its own button) without an answer.
    // The store's file failing while the statistics are counted again: staff are told, and
    // Refresh is ready to be tapped again instead of staying "Refreshing…" for good.
    void statisticsRefreshThatCannotReadTheFigures() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        storeSettings(till, {{"seller_view_report", "1"}});
        till.click("settingsButton");
        till.click("menu-statistics");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("statisticsDialog"), kWait);
        AppDb& db = *till.services->db;
        await(db.run([](Connection& c) {
            c.exec("ALTER TABLE sync_queue RENAME TO sync_queue_out_of_reach");
        }));
        till.click("statisticsRefresh");
        auto* refresh = till.find<QPushButton>("statisticsRefresh");
        QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled(), kWait);
        QCOMPARE(refresh->text(), "Refresh");
        QVERIFY2(till.snack().startsWith("Could not read the figures: "), qPrintable(till.snack()));
        await(db.run([](Connection& c) {
            c.exec("ALTER TABLE sync_queue_out_of_reach RENAME TO sync_queue");
        }));
        // Once the file reads again, so do the figures.
        till.click("statisticsRefresh");
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("statLabel-1")->text(),
                                  "Invoices not synchronized", kWait);
        QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled(), kWait);
    }

    void everyDialogInBothPalettes() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        PosScreen* screen = till.screen();
        GuiPrompts& prompts = screen->prompts();
        SellingCore& core = screen->core();
        arrangeTable(till, 1);
        clickProduct(till, 0);
        clickProduct(till, 1);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(1).lines.size(), 2, kWait);
        const QDateTime now = QDateTime::currentDateTime();
        const auto escape = [&](const QString& name) {
            QWidget* dialog = till.find<QWidget>(name);
            QVERIFY2(dialog, qPrintable(name));
            QTest::keyClick(dialog, Qt::Key_Escape);
            QTRY_VERIFY2_WITH_TIMEOUT(!till.find<QWidget>(name), qPrintable(name), kWait);
        };
        for (const bool light : {false, true}) {
            if (light)
                till.click("themeButton");
            QTRY_VERIFY_WITH_TIMEOUT(till.theme.palette().light == light, kWait);
            const QString tail = light ? "_light" : "_dark";
            const auto open = [&](const QString& name, const QString& file) {
                QTRY_VERIFY2_WITH_TIMEOUT(till.find<QWidget>(name) &&
                                              till.find<QWidget>(name)->isVisible(),
                                          qPrintable(name), kWait);
                shot(*till.root, "dialog_" + file + tail);
                till.root->resize(1920, 1080);
                QCoreApplication::sendPostedEvents(); // the larger window's layout
                shot(*till.root, "dialog_" + file + tail + "_1080");
                till.root->resize(1280, 720);
                QCoreApplication::sendPostedEvents();
            };
            [[maybe_unused]] auto t1 = prompts.openTable({.table = 12,
                                                          .guests = "2",
                                                          .reserveAt = now.addSecs(3600),
                                                          .tab = OpenTableTab::book,
                                                          .firstDate = now.date().addDays(-1),
                                                          .lastDate = now.date().addDays(365)});
            open("openTableDialog", "open_table");
            till.click("reserveDate");
            open("datePicker", "date_picker");
            escape("datePicker");
            till.click("reserveTime");
            open("timePicker", "time_picker");
            till.click("pickerCancel");
            escape("openTableDialog");

            [[maybe_unused]] auto t2 = prompts.editLine({.line = core.state.peek(1).lines[0],
                                                         .qty = "1",
                                                         .note = "less ice",
                                                         .discount = "0",
                                                         .price = "4.50"});
            open("lineEditor", "line_editor");
            escape("lineEditor");
            [[maybe_unused]] auto t3 = prompts.askApproval();
            open("approvalDialog", "approval");
            escape("approvalDialog");
            [[maybe_unused]] auto t4 = prompts.showPaymentPad("USD", 12.5);
            open("paymentDialog", "payment");
            till.click("currencyKHR");
            QTest::keyClicks(till.find<QWidget>("paymentDialog"), "20000");
            shot(*till.root, "dialog_payment_khr_short" + tail);
            escape("paymentDialog");
            // Dollars and riel together for one bill of a split, transfers and cards offered.
            [[maybe_unused]] auto t4b =
                prompts.showPaymentPad("USD", 20.891, {"bank_transfer", "card"}, "Bill 2 of 3");
            QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
            QTest::keyClicks(till.find<QWidget>("paymentDialog"), "20");
            till.click("tenderKHR");
            QTest::keyClicks(till.find<QWidget>("paymentDialog"), "5000");
            QCOMPARE(till.find<QLabel>("changeAmount")->text(), "1500 KHR");
            open("paymentDialog", "payment_mixed");
            escape("paymentDialog");
            [[maybe_unused]] auto t4c = prompts.splitBill(
                {1, core.state.peek(1).lines, [&core](const SplitPlan& plan) {
                     return shareFigures(core.state.peek(1), core.state.settings, plan);
                 }});
            QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("splitDialog"), kWait);
            till.find<QListWidget>("splitLines")->setCurrentRow(0);
            QTest::mouseClick(till.find<QListWidget>("splitLines")->viewport(), Qt::LeftButton, {},
                              till.find<QListWidget>("splitLines")
                                  ->visualItemRect(till.find<QListWidget>("splitLines")->item(0))
                                  .center());
            open("splitDialog", "split");
            escape("splitDialog");
            [[maybe_unused]] auto t5 = prompts.askNumber(
                {.title = "Start shift",
                 .label = "Opening float",
                 .text = "0",
                 .prefix = "USD ",
                 .message = "This store requires starting a shift before selling."});
            open("numberDialog", "start_shift");
            escape("numberDialog");
            ShiftFigures f{.orders = 3,
                           .sales = 19.5,
                           .cash = 15.5,
                           .transfer = 4,
                           .openingFloat = 100,
                           .counted = 115.5};
            [[maybe_unused]] auto t6 = prompts.endSession({f, now.addSecs(-8 * 3600), now, {}});
            open("endSessionDialog", "end_session");
            escape("endSessionDialog");
            storeSettings(till, {{"seller_view_report", "0"}});
            till.click("settingsButton");
            open("quickMenu", "settings_menu");
            till.click("menu-statistics");
            // The store does not let cashiers see reports, until it does.
            open("infoDialog", "not_allowed");
            escape("infoDialog");
            storeSettings(till, {{"seller_view_report", "1"}});
            till.click("settingsButton");
            till.click("menu-statistics");
            open("statisticsDialog", "statistics");
            escape("statisticsDialog");
            till.click("quickAccessButton");
            open("quickAccess", "quick_access");
            escape("quickAccess");
            till.click("syncButton");
            open("reportDialog", "sync_result");
            escape("reportDialog");
            [[maybe_unused]] auto t7 = core.sessionActions.confirmQuit();
            open("askDialog", "quit");
            escape("askDialog");
            QTest::keyClick(till.find<QWidget>("tableGrid"), Qt::Key_F4);
            open("tablePicker", "move_table");
            escape("tablePicker");
            prompts.busy(QStringLiteral("Synchronizing data…"));
            open("busyDialog", "busy");
            prompts.busy(std::nullopt);
            QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("busyDialog"), kWait);
        }
    }
};

KIVORA_WIDGET_TEST_MAIN(TestSellingDialogs)
#include "tst_selling_dialogs.moc"
