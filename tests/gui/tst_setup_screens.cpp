/*
 * Drives the till's set-up and lookup screens end to end through their widgets, the way a user
 * would: each test slot starts a sandbox server process (and, for reprints, a virtual bill
 * printer), opens a TillWindow on it, then clicks and types. Results are checked against labels,
 * view models, the selling core's state and rows read back from the server's data directory. The
 * anonymous-namespace helpers pick a calendar date, hit a customer row's select area, find or tap
 * a picker line, and reach the invoice model. Slots return early after a failed setup step,
 * because a failed check inside a helper only returns from that helper. Most slots end with
 * screenshots in both palettes, each taken between an open callback and a close callback.
 */
#include "printer_process.h"
#include "setup_driver.h"

#include "selling/gui_prompts.h"
#include "selling/tab_strip.h"
#include "setup/customer_forms.h"
#include "setup/customers_view.h"
#include "setup/favourites_editor.h"
#include "setup/invoice_rows.h"
#include "setup/table_layout_editor.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QRegularExpression>
#include <QTableView>

using namespace kivora;
using namespace kivora::test;

namespace {
// Picks `date` on the calendar the date button `button` opens.
void pickDate(TillWindow& till, const QString& button, QDate date) {
    till.click(button);
    // The calendar appears after the click is processed, so the lookup is polled for up to kWait
    // before the pointer is taken.
    QTRY_VERIFY_WITH_TIMEOUT(till.find<QCalendarWidget>("calendar"), kWait);
    auto* calendar = till.find<QCalendarWidget>("calendar");
    calendar->setSelectedDate(date);
    // Return goes to the calendar's inner QTableView, the widget that takes key input in
    // QCalendarWidget. The wait that follows requires the picker to close, so the next pickDate
    // call starts with no picker open.
    QTest::keyClick(calendar->findChild<QTableView*>(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("datePicker"), kWait);
}

// Clicks the "Select" button of a customer line.
void selectCustomer(TillWindow& till, int row) {
    auto* list = till.find<QListView>("customerList");
    // visualRect gives the row's rectangle in viewport coordinates.
    // CustomerRowDelegate::selectRect narrows it to the Select button, so the click lands on the
    // button rather than on the row body.
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      CustomerRowDelegate::selectRect(r).center());
}

// Where the picker shows `name` (an invalid index while it does not).
QModelIndex pickerLine(TillWindow& till, const QString& name) {
    auto* list = till.find<QListView>("customerPickerList");
    // When the picker is not open this returns an invalid index rather than failing, so callers
    // can poll it in a QTRY loop until the picker and its rows arrive.
    if (!list)
        return {};
    // The search starts at row 0, stops after one hit and needs the exact display text. value(0)
    // yields a default, invalid index when nothing matched.
    const auto found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                            Qt::MatchExactly);
    return found.value(0);
}

void tapPickerLine(TillWindow& till, const QString& name) {
    auto* list = till.find<QListView>("customerPickerList");
    const QModelIndex at = pickerLine(till, name);
    // A failed check here only ends this helper, so the caller's later await is what shows the
    // failure.
    QVERIFY(at.isValid());
    // Scrolling first keeps the row's visualRect inside the viewport; the centre of a row off
    // screen would miss the list.
    list->scrollTo(at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
}

InvoiceModel* invoices(TillWindow& till) {
    // The invoice view must already be shown, because the list is looked up by name and its model
    // is cast to InvoiceModel without a check.
    return static_cast<InvoiceModel*>(till.find<QListView>("invoiceList")->model());
}
} // namespace

// The store set-up and lookup screens driven through their widgets against the sandbox and a
// virtual printer.
class TestSetupScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sells and pays once, pushes the sale to the server, then finds that invoice in the invoice
    // view by its number and by a date range, reprints it each way, and checks how its cells are
    // elided at two window sizes.
    void reprintsAnInvoiceFoundByNumberAndByDates() {
        SandboxProcess sandbox;
        PrinterProcess bill;
        QVERIFY(sandbox.started() && bill.started());
        TillWindow till(sandbox.address());
        openTill(till);
        // openTill reports failure through QtTest, so the slot stops here instead of clicking on a
        // till that never opened.
        if (QTest::currentTestFailed())
            return;
        useBillPrinter(till, bill.port());
        sellOneAndPay(till, 7);
        if (QTest::currentTestFailed())
            return;
        // Awaiting the outbox push sends the queued sale to the server. The poll that follows
        // waits until the server's invoices table holds exactly one code.
        await(till.services->sync->pushOutbox());
        QTRY_COMPARE_WITH_TIMEOUT(
            serverRows(sandbox.dataDir(), "SELECT invoice_code FROM invoices").size(), 1, kWait);
        // The invoice code is the first column of the only row, and it drives every search and
        // reprint check below.
        const QString invoiceNo =
            serverRows(sandbox.dataDir(), "SELECT invoice_code FROM invoices")[0][0];

        // The view searches today's invoices once it is first shown.
        till.click("view-4");
        QTRY_COMPARE_WITH_TIMEOUT(invoices(till)->rowCount(), 1, kWait);
        QCOMPARE(till.find<QLabel>("invoiceCount")->text(), "1 invoice(s)");

        // By its number, with Enter in the search field; a tap on the row reprints it.
        auto* field = till.find<QLineEdit>("invoiceSearch");
        // A number that matches nothing must bring up the empty-state label, which shows the
        // search really re-ran before the real number is tried.
        field->setText("no-such-invoice");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLabel>("invoiceEmpty")->isVisible(), kWait);
        field->setText(invoiceNo);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(invoices(till)->rowCount(), 1, kWait);
        QCOMPARE(invoices(till)->row(0).invoiceNo, invoiceNo);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QListView>("invoiceList")->isVisible(), kWait);
        // The printer's job count is taken before the tap, so the reprint is job before + 1 and
        // the later date-search reprint is job before + 2.
        const int before = jobCount(bill.outDir());
        auto* list = till.find<QListView>("invoiceList");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Reprinted " + invoiceNo + " ✓", kWait);
        // On failure the job's text is printed, so a wrong ticket can be read from the log.
        QVERIFY2(bill.jobText(before + 1).contains(invoiceNo),
                 qPrintable(bill.jobText(before + 1)));

        // By dates: a range that ends yesterday has nothing; one that ends today has it.
        const QDate today = QDate::currentDate();
        // The number field is emptied, so the searches below are made by date range alone.
        field->clear();
        pickDate(till, "invoiceFrom", today.addDays(-3));
        // The range runs from three days back to yesterday, so it leaves out today's sale and the
        // empty label must show.
        pickDate(till, "invoiceTo", today.addDays(-1));
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLabel>("invoiceEmpty")->isVisible(), kWait);
        // The button caption is a calendar symbol, two spaces and the picked date as dd/MM/yyyy.
        QCOMPARE(till.find<QPushButton>("invoiceTo")->text(),
                 "📅  " + today.addDays(-1).toString("dd/MM/yyyy"));
        // Moving the end of the range to today brings the one invoice back.
        pickDate(till, "invoiceTo", today);
        QTRY_COMPARE_WITH_TIMEOUT(invoices(till)->rowCount(), 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QListView>("invoiceList")->isVisible(), kWait);
        // The list is looked up again before the second tap, rather than reusing the earlier
        // pointer.
        list = till.find<QListView>("invoiceList");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(jobCount(bill.outDir()) == before + 2, kWait);
        QVERIFY(bill.jobText(before + 2).contains(invoiceNo));

        // The number and the date with its time are drawn whole at both sizes: the sequence
        // at the number's end tells two invoices of a day apart.
        const InvoiceRow& found = invoices(till)->row(0);
        // The date text must end in an HH:MM time.
        QVERIFY2(QRegularExpression("\\d\\d:\\d\\d$").match(found.date).hasMatch(),
                 qPrintable(found.date));
        // At each size, sendPostedEvents flushes the queued resize and layout events, so
        // visualRect reflects the new geometry before the cell text is measured.
        for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
            till.root->resize(size);
            QCoreApplication::sendPostedEvents();
            const QRect row = list->visualRect(list->model()->index(0, 0));
            // invoiceCellText gives the text the delegate draws for a column in the given
            // rectangle and font. Equality with the full value means neither the number (column 0)
            // nor the date (column 1) is elided.
            QCOMPARE(invoiceCellText(found, 0, row, list->font()), found.invoiceNo);
            QCOMPARE(invoiceCellText(found, 1, row, list->font()), found.date);
        }
        // The window goes back to 1280×720, the size the screenshots below are taken at.
        till.root->resize(1280, 720);
        // A longer number than the till makes, in a narrow row, keeps its end.
        const QString longNo = found.invoiceNo + "0000000000";
        InvoiceRow longer = found;
        longer.invoiceNo = longNo;
        // With ten zeros appended and a 700-pixel-wide row, the number no longer fits. The drawn
        // text must contain an ellipsis (U+2026) and still end with the last four characters,
        // "0000", so the elision falls before the end of the number.
        const QString shown = invoiceCellText(longer, 0, QRect(0, 0, 700, 48), list->font());
        QVERIFY2(shown.contains(QChar(0x2026)) && shown.endsWith(longNo.right(4)),
                 qPrintable(shown));

        // The open callback shows the invoice view; the close callback does nothing because the
        // view stays in place.
        shotsInBothPalettes(
            till, "find_invoice", [&] { till.click("view-4"); }, [] {});

        // A store that hides orders from sales staff: the orders view says so, the invoice
        // search stays.
        till.screen()->core().state.settings = StoreSettings({{"seller_view_order", "0"}});
        till.click("view-3");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLabel>("notAllowedTitle")->isVisible(), kWait);
        QCOMPARE(till.find<QLabel>("notAllowedTitle")->text(), "Not allowed to view orders");
        shot(*till.root, "orders_not_allowed_dark_720");
        till.click("view-4");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QListView>("invoiceList")->isVisible(), kWait);
        // The date-picker shots open the picker from the From button and close it with Escape sent
        // to the picker.
        shotsInBothPalettes(
            till, "date_picker", [&] { till.click("invoiceFrom"); },
            [&] { QTest::keyClick(till.find<QWidget>("datePicker"), Qt::Key_Escape); });
    }

    // Adds two customers from the quick-add form, finds one by part of her mobile, assigns her to
    // the current table, and checks that opening the table seats her. It also covers the customer
    // picker and the form's server-error state.
    void addsACustomerAndSeatsThemAtATable() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        till.click("view-2");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QListView>("customerList")->isVisible(), kWait);

        // Two customers from one form: "Save & add another" keeps the city, then "Save".
        till.click("addCustomer");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("customerName"), kWait);
        shot(*till.root, "customer_form_dark_720");
        // Saving with an empty name must only show the warning strip; nothing is sent.
        till.click("quickAddSave");
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("quickAddStrip")->text(),
                                  "⚠  Enter a name first.", kWait);
        typeText(till.find<QLineEdit>("customerName"), "Chị Mai Anh");
        typeText(till.find<QLineEdit>("customerPhone"), "0988 777 666");
        typeText(till.find<QLineEdit>("customerProvince"), "Hà Nội");
        // "Save & add another" clears the name and phone but keeps the province, so the next
        // customer can reuse it.
        till.click("quickAddSaveNext");
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("quickAddStrip")->text(),
                                  "✓  Saved \"Chị Mai Anh\". Enter the next one.", kWait);
        QCOMPARE(till.find<QLineEdit>("customerName")->text(), "");
        QCOMPARE(till.find<QLineEdit>("customerPhone")->text(), "");
        QCOMPARE(till.find<QLineEdit>("customerProvince")->text(), "Hà Nội");
        typeText(till.find<QLineEdit>("customerName"), "Anh Ba");
        till.click("quickAddSave");
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Saved customer \"Anh Ba\"", kWait);
        // A plain Save closes the form, which is why the frame must disappear.
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("quickAddFrame"), kWait);
        // Rows come back ordered by id, so the customer saved first comes first. Each expected row
        // lists eight fields, with those past name and mobile empty, matching the shape of the
        // rows serverRows returns here.
        QCOMPARE(serverRows(sandbox.dataDir(), "SELECT name, mobile FROM customers WHERE name IN "
                                               "('Chị Mai Anh', 'Anh Ba') ORDER BY id"),
                 (QList<QStringList>{{"Chị Mai Anh", "0988 777 666", "", "", "", "", "", ""},
                                     {"Anh Ba", "", "", "", "", "", "", ""}}));

        // Found by her mobile with the screen's search, and put on the current table.
        typeText(till.find<QLineEdit>("searchBox"), "0988 777");
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QListView>("customerList")->model()->rowCount(), 1,
                                  kWait);
        shot(*till.root, "customers_search_dark_720");
        selectCustomer(till, 0);
        // The customer is assigned to Table 1 while that table is still not open, as the isOpen
        // check confirms.
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Assigned Chị Mai Anh to Table 1", kWait);
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("orderCustomer")->text(), "Chị Mai Anh", kWait);
        QVERIFY(!core.state.book.isOpen(1));

        // Opening the table seats her.
        till.click("view-1");
        clickTile(till, 1);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        // The open-table dialog arrives with the assigned customer already filled in. Confirming
        // it puts her on the table's order.
        QCOMPARE(till.find<QLineEdit>("customerField")->text(), "Chị Mai Anh");
        till.click("openTableConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(core.state.book.isOpen(1), kWait);
        QCOMPARE(core.state.peek(1).customer, "Chị Mai Anh");

        // The picker the open-table dialog calls answers the name tapped.
        auto picked = pickCustomer(till.screen()->prompts(), till.theme, *till.services->db);
        QTRY_VERIFY_WITH_TIMEOUT(pickerLine(till, "Anh Ba").isValid(), kWait);
        shot(*till.root, "customer_picker_dark_720");
        tapPickerLine(till, "Anh Ba");
        QCOMPARE(await(std::move(picked)), "Anh Ba");

        // Without the catalogue options the form says it needs the server, and tries again.
        QVERIFY(sandbox.control(R"({"status":500,"only_path":"catalog-options"})"));
        till.click("view-2");
        till.click("addCustomer");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLabel>("quickAddNeedsServer"), kWait);
        shot(*till.root, "customer_form_needs_server_dark_720");
        QVERIFY(sandbox.control(R"({"reset":true})"));
        till.click("quickAddRetry");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("customerName"), kWait);
        till.click("quickAddCancel");
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("quickAddFrame"), kWait);

        shotsInBothPalettes(
            till, "customers", [&] { till.click("view-2"); }, [] {});
        shotsInBothPalettes(
            till, "customer_form",
            [&] {
                till.click("addCustomer");
                QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("customerName"), kWait);
            },
            [&] { till.click("quickAddCancel"); });
        shotsInBothPalettes(
            till, "customer_picker",
            [&] {
                // The pending pick is kept in a local so its value can be dropped unused; the
                // picker itself is closed through dialogClose in the close callback.
                [[maybe_unused]] auto t =
                    pickCustomer(till.screen()->prompts(), till.theme, *till.services->db);
                QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("customerPicker"), kWait);
            },
            [&] { till.click("dialogClose"); });
    }

    // Rebuilds the table layout as 12 tables in two named areas. The first save is refused while
    // table 30, outside those 12, is open. After the table is closed, the same edits save, reach
    // the server and reshape the tables screen.
    void changesTheLayoutAndTheScreenFollows() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        // The chain granted this account the table layout.
        till.services->session.savePermissions(QVariantList{"table_layout"},
                                               QVariantList{"thu_ngan"});
        // Table 30 opened, nothing ordered yet.
        clickTile(till, 30);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        till.click("openTableConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(core.state.book.isOpen(30), kWait);

        settingsEntry(till, "Edit table layout");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("tableLayoutEditor"), kWait);
        shot(*till.root, "layout_editor_default_dark_720");
        // The core's table count is kept, so the refused save can be shown to leave it untouched.
        const qint64 before = core.tableMap.tableCount;
        // grid stays null until twelveInTwoAreas looks it up, so addArea's tile taps are only
        // valid when it is called from there.
        TableMapGrid* grid = nullptr;
        const auto addArea = [&](const QString& typed, QList<qint64> tables) {
            till.click("addArea");
            QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("nameField"), kWait);
            typeText(till.find<QLineEdit>("nameField"), typed);
            QTest::keyClick(till.find<QLineEdit>("nameField"), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!till.find<QLineEdit>("nameField"), kWait);
            // The area just added is the current one, so each tap toggles that table in or out of
            // it.
            for (qint64 t : tables)
                QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(t).center());
        };
        // Down to 12 tables; the store's areas go, two named ones come.
        const auto twelveInTwoAreas = [&](QList<qint64> upstairs) {
            // Each countMinus click lowers the count by one, so the loop clicks until the label
            // reads 12.
            while (till.find<QLabel>("tableCount")->text() != "12")
                till.click("countMinus");
            // Always deleting area 0 works because the remaining areas shift down after each
            // confirmed delete; the loop stops once no area is left.
            while (till.find<QWidget>("deleteArea-0")) {
                till.click("deleteArea-0");
                QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("confirmDialog"), kWait);
                till.click("confirmOk");
                QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("confirmDialog"), kWait);
            }
            QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("tapHint")->text(),
                                      "No area yet — add one, then tap tables to assign them",
                                      kWait);
            // With no areas left, the hint counts every table as arealess.
            QCOMPARE(till.find<QLabel>("noAreaHint")->text(),
                     "12 tables have no area — still sellable, shown only under ALL");
            grid = till.find<TableMapGrid>("tableMapGrid");
            addArea("sân vườn", {1, 2, 3, 4, 5, 6});
            addArea("tầng 2", upstairs);
        };
        twelveInTwoAreas({7, 8, 9, 10, 11, 12, 3}); // 3 moves upstairs
        // The hint names the current area in upper case: "tầng 2" shows as TẦNG 2.
        QCOMPARE(till.find<QLabel>("tapHint")->text(), "Tap a table to add/remove it from TẦNG 2");
        // Tables 1–6 and 7–12 between them cover all 12 tables, so no table is left without an
        // area and the hint is empty.
        QCOMPARE(till.find<QLabel>("noAreaHint")->text(), "");
        shot(*till.root, "layout_editor_dark_720");

        // Table 30 is in use: refused, and the screen keeps its tables.
        till.click("layoutSave");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("infoDialog"), kWait);
        // The refusal comes as an info dialog. One of its labels must name table 30 and the
        // 12-table limit.
        QVERIFY(till.find<QWidget>("infoDialog")->findChild<QLabel*>("dialogTitle")->text() ==
                "Layout not saved");
        const auto shown = till.find<QWidget>("infoDialog")->findChildren<QLabel*>();
        QVERIFY(std::any_of(shown.begin(), shown.end(), [](QLabel* l) {
            return l->text().startsWith("Tables 30 are occupied but fall outside 12 tables.");
        }));
        shot(*till.root, "layout_refused_dark_720");
        till.click("dialogClose");
        // The editor is still open with the edits; nothing changed on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("infoDialog"), kWait);
        QCOMPARE(till.find<QLabel>("tableCount")->text(), "12");
        // The core still has its old count, so the refused layout never reached the screen.
        QCOMPARE(core.tableMap.tableCount, before);
        till.click("layoutClose");
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("tableLayoutEditor"), kWait);

        // Table 30 closed, the same layout again: saved, shared, and the screen follows.
        core.state.select(30);
        till.click("deleteButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("askDialog"), kWait);
        till.click("dialogOk");
        QTRY_VERIFY_WITH_TIMEOUT(!core.state.book.isOpen(30), kWait);
        settingsEntry(till, "Edit table layout");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("tableLayoutEditor"), kWait);
        // This time the second area does not take table 3, so the first area keeps 1–6.
        twelveInTwoAreas({7, 8, 9, 10, 11, 12});
        till.click("layoutSave");
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Layout saved: 12 tables · 2 areas", kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("tableLayoutEditor"), kWait);
        // The tabs are ALL followed by the area names in upper case, in the order the areas were
        // added.
        QCOMPARE(core.tableMap.tabNames(), (QStringList{"ALL", "SÂN VƯỜN", "TẦNG 2"}));
        // Tab index 2 is TẦNG 2, because index 0 is ALL.
        QCOMPARE(core.tableMap.tablesOfTab(2), (QList<qint64>{7, 8, 9, 10, 11, 12}));
        TableGrid* tiles = till.screen()->tablesView()->tableGrid();
        // The tables screen must show a tile for table 12 and none for table 13.
        QTRY_VERIFY_WITH_TIMEOUT(!tiles->tileRect(12).isEmpty() && tiles->tileRect(13).isEmpty(),
                                 kWait);
        // The layout stored on the server under the pos_so_do_ban setting must equal the core's
        // own JSON for the new layout.
        QTRY_COMPARE_WITH_TIMEOUT(
            serverRows(sandbox.dataDir(),
                       "SELECT value FROM store_settings WHERE key = 'pos_so_do_ban'")
                .value(0)
                .value(0),
            core.tableMap.toJson(), kWait);
        shot(*till.root, "layout_followed_dark_720");

        shotsInBothPalettes(
            till, "layout_editor",
            [&] {
                settingsEntry(till, "Edit table layout");
                QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("tableLayoutEditor"), kWait);
            },
            [&] {
                till.click("layoutClose");
                QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("tableLayoutEditor"), kWait);
            });
        shotsInBothPalettes(
            till, "layout_area_name",
            [&] {
                settingsEntry(till, "Edit table layout");
                till.click("addArea");
                QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("nameField"), kWait);
            },
            [&] {
                // The area-name dialog is cancelled before the editor is closed, so the editor is
                // not left with an unnamed area.
                till.click("dialogCancel");
                till.click("layoutClose");
                QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("tableLayoutEditor"), kWait);
            });
    }

    // Replaces the store's favourite groups with two new ones, reorders them, and saves. It then
    // checks the product bar, a sale from the second group, and the setting stored on the server.
    void pinsTwoFavouriteGroupsAndSellsFromThem() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        // Table 5 is opened so that a product tapped later has an order to land on.
        clickTile(till, 5);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        till.click("openTableConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(core.state.book.isOpen(5), kWait);

        settingsEntry(till, "Edit favourites");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("favouritesEditor"), kWait);
        // The store's groups go, one by one.
        while (till.find<QWidget>("deleteGroup-0")) {
            till.click("deleteGroup-0");
            QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("confirmDialog"), kWait);
            till.click("confirmOk");
            QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("confirmDialog"), kWait);
        }
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("createFromGroups"), kWait);
        QVERIFY(till.find<QLabel>("pickAGroup")->isVisible());
        shot(*till.root, "favourites_empty_dark_720");

        auto* list = till.find<QListView>("favouriteProducts");
        auto* picks = static_cast<PickModel*>(list->model());
        QStringList drinks, grill;
        // tick records the row's product id before clicking it, then waits until the model reports
        // the row ticked. The ids collected are compared later with the saved groups.
        const auto tick = [&](int row, QStringList& into) {
            into << picks->product(row).id;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(picks->index(row, 0)).center());
            QTRY_VERIFY_WITH_TIMEOUT(picks->ticked(row), kWait);
        };
        const auto addGroup = [&](const QString& typed) {
            till.click("addGroup");
            QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("nameField"), kWait);
            typeText(till.find<QLineEdit>("nameField"), typed);
            QTest::keyClick(till.find<QLineEdit>("nameField"), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!till.find<QLineEdit>("nameField"), kWait);
        };
        addGroup("drinks");
        // After addGroup the new group is the current one, as the heading names it, so the ticks
        // that follow go into it.
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("itemsHeading")->text(),
                                  "ITEMS IN \"DRINKS\"  ·  0 selected", kWait);
        tick(0, drinks);
        tick(1, drinks);
        addGroup("grill");
        tick(2, grill);
        // DRINKS holds rows 0 and 1 and GRILL holds row 2, which gives 2 groups and 3 items.
        QCOMPARE(till.find<QLabel>("favouriteTotals")->text(), "2 group(s) · 3 item(s) pinned");
        // Only the end of the warning is checked, because its leading count depends on the size of
        // the sandbox catalogue.
        QVERIFY(till.find<QLabel>("unpinnedWarning")
                    ->text()
                    .endsWith(" product(s) are in no group — they leave the sales grid. Still "
                              "sellable via search "
                              "and the Products tab."));
        // The search narrows the list; nothing found says so.
        typeText(till.find<QLineEdit>("favouriteSearch"), "zzz");
        // A search that matches nothing shows the no-matches label; clearing the field restores
        // the full list for later steps.
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLabel>("noProductMatches")->isVisible(), kWait);
        till.find<QLineEdit>("favouriteSearch")->clear();
        // Moving group 1 left puts GRILL at index 0. The first group then cannot move further
        // left, so moveLeft-0 is disabled.
        till.click("moveLeft-1"); // GRILL first on the bar
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QPushButton>("moveLeft-0")->isEnabled(), kWait);
        shot(*till.root, "favourites_editor_dark_720");
        till.click("favouritesSave");
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "2 group(s) · 3 item(s) pinned", kWait);
        QCOMPARE(core.favourites.groups.size(), 2);
        // The saved order follows the bar, GRILL then DRINKS, and each group keeps the ids ticked
        // for it.
        QCOMPARE(core.favourites.groups[0].itemIds, grill);
        QCOMPARE(core.favourites.groups[1].itemIds, drinks);

        // The product bar is the two groups; a product sold from the second.
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QPushButton>("category-0")->text(), "GRILL", kWait);
        QCOMPARE(till.find<QPushButton>("category-1")->text(), "DRINKS");
        QVERIFY(!till.find<QPushButton>("category-2"));
        till.click("category-1");
        // Choosing the second category shows the two DRINKS products in the product grid.
        QTRY_COMPARE_WITH_TIMEOUT(till.screen()->tablesView()->productGrid()->model()->rowCount(),
                                  2, kWait);
        clickProduct(till, 0);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(5).lines.size(), 1, kWait);
        // The line sold from that category must carry one of the ids recorded for DRINKS.
        QVERIFY(drinks.contains(core.state.peek(5).lines[0].variationId));
        // The favourites stored on the server under the pos_mon_yeu_thich setting must equal the
        // core's JSON.
        QTRY_COMPARE_WITH_TIMEOUT(
            serverRows(sandbox.dataDir(),
                       "SELECT value FROM store_settings WHERE key = 'pos_mon_yeu_thich'")
                .value(0)
                .value(0),
            core.favourites.toJson(), kWait);
        shot(*till.root, "favourites_on_bar_dark_720");

        shotsInBothPalettes(
            till, "favourites_editor",
            [&] {
                settingsEntry(till, "Edit favourites");
                QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("favouritesEditor"), kWait);
            },
            [&] {
                till.click("favouritesCancel");
                QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("favouritesEditor"), kWait);
            });
    }

    // Adds a product with a new category through the quick-access menu, sells it at once and
    // checks it on the server. It also opens the service and product-category forms.
    void addsADishWithANewCategoryAndSellsIt() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        clickTile(till, 8);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        till.click("openTableConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(core.state.book.isOpen(8), kWait);

        till.click("quickAccessButton");
        till.click("quick-Add Product");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("productName"), kWait);
        QVERIFY(till.find<QComboBox>("productUnit")->currentIndex() == 1); // the first unit
        shot(*till.root, "product_form_dark_720");
        // Letters never reach the price; a lone "." is no price.
        typeText(till.find<QLineEdit>("productName"), "Bún chả Hà Nội");
        // The price field drops the letters, so only "." remains. Saving then must give the price
        // warning rather than save.
        QTest::keyClicks(till.find<QLineEdit>("productPrice"), "ab.");
        QCOMPARE(till.find<QLineEdit>("productPrice")->text(), ".");
        till.click("quickAddSave");
        QTRY_COMPARE_WITH_TIMEOUT(till.find<QLabel>("quickAddStrip")->text(),
                                  "⚠  Enter a price — a number, for example 2.50.", kWait);
        // Typing 5 after the lone "." makes ".5", which is the 0.5 price checked on the order line
        // and on the server below.
        QTest::keyClicks(till.find<QLineEdit>("productPrice"), "5");
        till.click("toggleNewCategory");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("newCategory")->isVisible(), kWait);
        typeText(till.find<QLineEdit>("newCategory"), "Món Bắc");
        shot(*till.root, "product_form_new_category_dark_720");
        // The configuration tab must show the product-stopped box. The form goes back to the
        // information tab before Save is clicked.
        till.click("tabConfig");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QCheckBox>("productStopped")->isVisible(), kWait);
        shot(*till.root, "product_form_config_dark_720");
        till.click("tabInformation");
        till.click("quickAddSave");
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Saved item \"Bún chả Hà Nội\"", kWait);

        // Sold at once, found by the screen's search.
        QTRY_VERIFY_WITH_TIMEOUT(!core.catalogue.listed("bún chả hà").isEmpty(), kWait);
        typeText(till.find<QLineEdit>("searchBox"), "bún chả hà");
        QTRY_COMPARE_WITH_TIMEOUT(till.screen()->tablesView()->productGrid()->model()->rowCount(),
                                  1, kWait);
        clickProduct(till, 0);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(8).lines.size(), 1, kWait);
        QCOMPARE(core.state.peek(8).lines[0].name, "Bún chả Hà Nội");
        QCOMPARE(core.state.peek(8).lines[0].price, 0.5);
        QCOMPARE(core.state.peek(8).lines[0].category, "Món Bắc");
        // And on the server, in its new category.
        QCOMPARE(serverRows(sandbox.dataDir(),
                            "SELECT p.category_name, v.sell_price FROM products p JOIN variations "
                            "v ON v.product_id = p.id WHERE p.name = 'Bún chả Hà Nội'"),
                 (QList<QStringList>{{"Món Bắc", "0.5", "", "", "", "", "", ""}}));

        // A service has no unit and no printer.
        till.click("quickAccessButton");
        till.click("quick-Add Service");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("productName"), kWait);
        // The service form has no unit and no printer combo boxes.
        QVERIFY(!till.find<QComboBox>("productUnit"));
        QVERIFY(!till.find<QComboBox>("productPrinter"));
        shot(*till.root, "service_form_dark_720");
        till.click("quickAddCancel");
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("quickAddFrame"), kWait);

        // A product category on its own.
        till.click("quickAccessButton");
        // Saving a category on its own is confirmed only by the snack text.
        till.click("quick-Add Product Category");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("categoryName"), kWait);
        shot(*till.root, "category_form_dark_720");
        typeText(till.find<QLineEdit>("categoryName"), "Khai vị");
        till.click("quickAddSave");
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Saved category \"Khai vị\"", kWait);

        shotsInBothPalettes(
            till, "product_form",
            [&] {
                till.click("quickAccessButton");
                till.click("quick-Add Product");
                QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("productName"), kWait);
            },
            [&] {
                till.click("quickAddCancel");
                QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("quickAddFrame"), kWait);
            });
        // The customer-category form is opened from the same quick-access menu, and the shots
        // close it with Cancel.
        shotsInBothPalettes(
            till, "customer_category_form",
            [&] {
                till.click("quickAccessButton");
                till.click("quick-Add Customer Category");
                QTRY_VERIFY_WITH_TIMEOUT(till.find<QLineEdit>("categoryName"), kWait);
            },
            [&] {
                till.click("quickAddCancel");
                QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("quickAddFrame"), kWait);
            });
    }
};

KIVORA_WIDGET_TEST_MAIN(TestSetupScreens)
#include "tst_setup_screens.moc"
