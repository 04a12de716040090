/*
 * Drives the printer settings page, the kitchen printer dialog, the printer sharing dialog, the
 * peripherals dialog and the bill designer through their widgets, and checks what lands in a store
 * database, a virtual printer, a relay socket or a pseudo-terminal. The helpers in the anonymous
 * namespace find visible widgets by object name, tap or retype them and read the page's notices.
 * Host gives each test a themed, shown parent window, and Store gives it a database with a fixed
 * clock and a PrinterConfig over that database. Most tests open a page as a coroutine task kept in
 * a local optional, wait with QTRY macros until the page shows, act on it, then read the database
 * back with await. Two tests run against the sandbox server through a TillWindow, and the
 * screenshots test runs only when KIVORA_SHOTS_DIR is set.
 */
#include "pos_screen_driver.h"
#include "printer_process.h"
#include "pseudo_terminal.h"
#include "shots.h"

#include "db/app_db.h"
#include "printing/bill_designer_page.h"
#include "printing/bill_preview.h"
#include "printing/peripherals_dialog.h"
#include "printing/pole_display.h"
#include "printing/printer_config.h"
#include "printing/printer_relay.h"
#include "printing/printer_setting_screen.h"
#include "printing/printer_sharing_dialog.h"
#include "printing/receipt_sample.h"
#include "selling/bill_designer.h"
#include "shell/overlays.h"
#include "shell/page_frame.h"
#include "shell/tap_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpSocket>

using namespace kivora;
using namespace kivora::test;

namespace {
// Returns the first child of type T with this object name that is visible, or nullptr when none is
// shown, so `!named(...)` asserts that something is off screen. A null name matches every object
// name, which the store picker lookup below relies on.
template <typename T = QWidget> T* named(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// A null widget fails the test and returns before any click, but the caller keeps running. The
// click lands on the centre of the widget's own rect.
void tap(QWidget* w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Taps the named widget once it is shown and can be pressed.
void tapNamed(QWidget* root, const QString& name) {
    // The widget is looked up again on every poll because it may appear only later; a tap on a
    // disabled button would do nothing, so the wait covers both conditions.
    QTRY_VERIFY2_WITH_TIMEOUT(named(root, name) && named(root, name)->isEnabled(),
                              qPrintable(name + " cannot be pressed"), kWait);
    tap(named(root, name));
}

// A page header button, found by the role it was given.
QPushButton* headerButton(QWidget* root, const QString& role) {
    // Header buttons are matched by their "role" dynamic property instead of an object name. Only
    // visible ones count, so a header left by a closed page is skipped.
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->property("role").toString() == role && b->isVisible())
            return b;
    return nullptr;
}

// Focus comes first so the key events reach this field. Select-all followed by one Backspace
// empties whatever the field held, so the typed text replaces the old value instead of being
// appended to it.
void retype(QLineEdit* field, const QString& text) {
    QVERIFY(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The text of a label that is shown; empty while it is hidden.
QString shownText(QWidget* root, const QString& name) {
    // findChild returns the first match whatever its visibility, so a hidden label is read as
    // empty here, just as a missing one is.
    auto* l = root->findChild<QLabel*>(name);
    return l && l->isVisible() ? l->text() : QString();
}

// Empty while the notice is hidden or absent, so a QTRY on `!noticeText(...).isEmpty()` waits for
// the page's next message.
QString noticeText(QWidget* root) {
    auto* n = root->findChild<QLabel*>("pageNotice");
    return n && n->isVisible() ? n->text() : QString();
}

// A window the pages and dialogs open over, in the palette's colours.
struct Host {
    QWidget window;
    // The size defaults to the smaller of the two window sizes that the screenshots use.
    explicit Host(const Theme& theme, QSize size = {1280, 720}) {
        window.setObjectName("root");
        // Without this attribute a plain QWidget does not paint the style sheet's background.
        window.setAttribute(Qt::WA_StyledBackground);
        window.setPalette(theme.qtPalette());
        window.setStyleSheet(theme.styleSheet());
        window.resize(size);
        // Shown at once so that children report isVisible(), which named() and every wait built on
        // it depend on.
        window.show();
    }
};

// A store database of its own, as a till has for each store.
struct Store {
    // Members are built in declaration order: paths and clock before db, which uses both, and db
    // before printers, which is built over it.
    TempPaths paths;
    // A fixed clock makes stored times and the page's notion of "now" the same on every run.
    FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(14, 30)).toMSecsSinceEpoch()};
    AppDb db{paths, clock, 12, 3};
    PrinterConfig printers{db};
};

// The three group names are the ones the kitchen printer dialog offers as chips, such as
// chip-Food. The clock lambda captures the store by reference, so the Store must outlive the page.
PrinterSettingScreen::Deps settingDeps(Store& store) {
    return {store.db, nullptr, {"Food", "Drink", "Dessert"},
            {},       {},      [&store] { return store.clock.now(); }};
}

// Opens the printer page and waits until it shows what is stored.
PrinterSettingScreen* openSettings(Host& host, Store& store, const Theme& theme,
                                   std::optional<QCoro::Task<>>& task) {
    // The task is placed in the caller's optional, so the page's coroutine stays alive for as long
    // as that variable is in scope.
    task.emplace(openPrinterSetting(&host.window, settingDeps(store), theme));
    PrinterSettingScreen* screen = nullptr;
    // QTRY macros return from the enclosing function on failure, and that only compiles in a void
    // function. The lambda called at once gives them one, and screen stays null if the tabs never
    // appear.
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(named(&host.window, "printerTabs"), kWait);
        screen = host.window.findChild<PrinterSettingScreen*>();
    }();
    return screen;
}

void showTab(QWidget* root, int index) {
    auto* tabs = named<QTabWidget>(root, "printerTabs");
    QVERIFY(tabs);
    QTabBar* bar = tabs->tabBar();
    // The click goes to the tab's rect on the bar, as a finger would, instead of a call to
    // setCurrentIndex, so the bar's own handling runs. The compare then confirms the switch took
    // effect.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

// A line of the virtual printer's text rendering: the paper's columns, then the marks.
struct RenderedLine {
    // The printed columns, with trailing spaces dropped.
    QString text;
    // The words inside the bracket that follows the columns, such as bold or 2x2.
    QStringList marks;
    bool cut = false;
};
// Each non-empty job line becomes one RenderedLine. The first columns + 2 characters are the text
// (44 characters for 42-column paper), and whatever follows is split into marks when it sits in
// square brackets.
QList<RenderedLine> rendered(const QString& jobText, int columns) {
    QList<RenderedLine> out;
    for (const QString& line : jobText.split('\n', Qt::SkipEmptyParts)) {
        // Skipping these lines keeps the indexes aligned with the drawn sample's lines.
        if (line.startsWith("! "))
            continue; // a problem: checked on its own
        RenderedLine r;
        // The cut flag comes from the end of the whole line, so the cut is recorded even when no
        // other mark is present.
        r.cut = line.endsWith("[cut]");
        r.text = line.left(columns + 2);
        while (r.text.endsWith(' '))
            r.text.chop(1);
        const QString rest = line.mid(columns + 2).trimmed();
        if (rest.startsWith('[') && rest.endsWith(']'))
            r.marks = rest.mid(1, rest.size() - 2).split(' ');
        out << r;
    }
    return out;
}
} // namespace

// The printer and device screens, driven through their widgets against real printers, a real
// relay client, a pseudo-terminal and the sandbox server.
class TestPrintingScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A fresh store has no bill printer set, so the form shows an empty address, port 9100, K80
    // paper and the amount discount.
    void billPrinterPageStartsFromWhatIsStored() {
        Store store;
        Theme theme;
        Host host(theme);
        std::optional<QCoro::Task<>> page;
        PrinterSettingScreen* screen = openSettings(host, store, theme, page);
        QVERIFY(screen);
        QCOMPARE(named<QLineEdit>(screen, "billIp")->text(), QString());
        QCOMPARE(named<QLineEdit>(screen, "billPort")->text(), "9100");
        QCOMPARE(named<QComboBox>(screen, "billPaper")->currentText(), "K80");
        QVERIFY(named<QRadioButton>(screen, "discountAmount")->isChecked());
        // With no address typed, the notice is checked without a wait, so the page must set it
        // before the tap returns.
        tap(named(screen, "testPrint"));
        QCOMPARE(noticeText(screen), "Enter the bill printer IP first");
        showTab(screen, 1);
        QCOMPARE(named<QLabel>(screen, "noKitchenPrinter")->text(),
                 "No kitchen printer yet — press \"Add printer\".");
        QVERIFY(named<QLabel>(screen, "productMapStrip")->text().contains("No product is mapped"));
    }

    // Each row types a port and names the port that should be stored; 0 means the save is refused.
    void savingTheBillPrinter_data() {
        QTest::addColumn<QString>("typedPort");
        QTest::addColumn<int>("storedPort"); // 0: refused, nothing stored
        QTest::newRow("a port") << "9101" << 9101;
        // Letters are saved as the default port 9100 rather than refused; only a number outside 1
        // to 65535 is refused.
        QTest::newRow("letters") << "abc" << 9100;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("past the last port") << "70000" << 0;
    }
    void savingTheBillPrinter() {
        QFETCH(QString, typedPort);
        QFETCH(int, storedPort);
        Store store;
        Theme theme;
        Host host(theme);
        std::optional<QCoro::Task<>> page;
        PrinterSettingScreen* screen = openSettings(host, store, theme, page);
        QVERIFY(screen);
        // The spaces around the address must be gone from the stored value, as checked further
        // down.
        retype(named<QLineEdit>(screen, "billIp"), " 10.0.0.5 ");
        retype(named<QLineEdit>(screen, "billPort"), typedPort);
        tap(named(screen, "discountPercent"));
        named<QComboBox>(screen, "billPaper")->setCurrentText("K58");
        tap(headerButton(&host.window, "printerSave"));
        QTRY_VERIFY_WITH_TIMEOUT(!noticeText(screen).isEmpty(), kWait);
        const QJsonObject stored = await(store.printers.loadBill());
        if (storedPort == 0) {
            QCOMPARE(noticeText(screen), "Port must be a number from 1 to 65535");
            // A refused save stores nothing: the stored bill is still exactly the defaults.
            QCOMPARE(stored, PrinterConfig::defaultBill());
            // Nothing typed is lost.
            QCOMPARE(named<QLineEdit>(screen, "billPort")->text(), typedPort);
            return;
        }
        QCOMPARE(noticeText(screen), "Printer setup saved");
        QCOMPARE(stored.value("ip").toString(), "10.0.0.5");
        QCOMPARE(stored.value("port").toInt(), storedPort);
        QCOMPARE(stored.value("paper").toString(), "K58");
        QCOMPARE(stored.value("discount").toString(), "percent");
    }

    // What the staff see beside the form is what the printer prints, line for line.
    void testPrintMatchesTheSample_data() {
        // The paper name picked on the page, the width argument given to the virtual printer, and
        // the column count its rendering uses.
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("printerMm");
        QTest::addColumn<int>("columns");
        QTest::newRow("80 mm") << "K80"
                               << "80" << 42;
        QTest::newRow("58 mm") << "K58"
                               << "58" << 32;
    }
    void testPrintMatchesTheSample() {
        QFETCH(QString, paper);
        QFETCH(QString, printerMm);
        QFETCH(int, columns);
        Store store;
        Theme theme;
        Host host(theme);
        // The virtual printer renders at the paper width it is given, so its text lines can be cut
        // at the same column count as the sample.
        PrinterProcess printer({"--paper", printerMm});
        QVERIFY(printer.started());
        std::optional<QCoro::Task<>> page;
        PrinterSettingScreen* screen = openSettings(host, store, theme, page);
        QVERIFY(screen);
        named<QComboBox>(screen, "billPaper")->setCurrentText(paper);
        retype(named<QLineEdit>(screen, "billIp"), "127.0.0.1");
        retype(named<QLineEdit>(screen, "billPort"), QString::number(printer.port()));
        tap(named(screen, "testPrint"));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(screen), "Test print OK ✓", kWait);

        // The sample's job bytes and the printed bytes must be identical before the line-by-line
        // check begins.
        QCOMPARE(printer.job(1), screen->sample()->job());
        const QString text = printer.jobText(1);
        // A line starting with "! " is one the printer refused; rendered() drops such lines, so
        // they are caught here.
        QVERIFY2(!text.contains("\n! "), qPrintable(text)); // no command the printer refused
        const QList<RenderedLine> paperLines = rendered(text, columns);
        const QList<ReceiptLine>& drawn = screen->sample()->lines();
        // Equal counts let index i pair each drawn line with its printed line.
        QCOMPARE(drawn.size(), paperLines.size());
        for (int i = 0; i < drawn.size(); ++i) {
            const ReceiptLine& d = drawn[i];
            const RenderedLine& p = paperLines[i];
            const QString where = QString("line %1:\n%2").arg(i + 1).arg(text);
            QVERIFY2(d.cut == p.cut, qPrintable(where));
            // A cut line has no text or style to compare.
            if (d.cut)
                continue;
            QString drawnText = d.columns();
            while (drawnText.endsWith(' '))
                drawnText.chop(1);
            QVERIFY2(drawnText == p.text, qPrintable(where));
            // Marks are compared only on lines that have characters, since a blank line carries no
            // style.
            if (!d.chars.isEmpty()) {
                QVERIFY2(d.bold == p.marks.contains("bold"), qPrintable(where));
                QVERIFY2((d.widthMul == 2) == p.marks.contains("2x2"), qPrintable(where));
            }
        }
        // The double-size store name is centred on the paper as drawn.
        QCOMPARE(drawn.first().chars, "KIVORA POS");
        QCOMPARE(drawn.first().widthMul, 2);

        // Printed from the typed address, never saved: closing leaves the setting as it was.
        tap(host.window.findChild<PageFrame*>()->closeButton());
        QTRY_VERIFY_WITH_TIMEOUT(!host.window.findChild<PrinterSettingScreen*>(), kWait);
        // The test print used the typed address without saving it, so the stored bill is still the
        // defaults after the page closes.
        QCOMPARE(await(store.printers.loadBill()), PrinterConfig::defaultBill());
    }

    void kitchenPrintersAndTheirGroups() {
        Store store;
        // The stored printer has the groups Drink and Beer. Beer is not among the page's groups,
        // yet it has to survive the edit.
        await(store.printers.saveKitchen({{"BAR", "10.0.0.9", 9100, {"Drink", "Beer"}, true}}));
        Theme theme;
        Host host(theme);
        std::optional<QCoro::Task<>> page;
        PrinterSettingScreen* screen = openSettings(host, store, theme, page);
        QVERIFY(screen);
        showTab(screen, 1);
        auto* table = named<QTableWidget>(screen, "kitchenPrinters");
        QVERIFY(table);
        // Column 4 joins the printer's groups with ", " in their stored order.
        QCOMPARE(table->item(0, 4)->text(), "Drink, Beer");

        // The printer's own groups first, in their order (a group no longer offered stays),
        // then the new ones in the order tapped; one untapped and tapped again keeps its place.
        tap(named(screen, "printerEdit-0"));
        QTRY_VERIFY_WITH_TIMEOUT(named(&host.window, "kitchenPrinterDialog"), kWait);
        QWidget* dialog = named(&host.window, "kitchenPrinterDialog");
        QCOMPARE(named<QLabel>(dialog, "dialogTitle")->text(), "Edit printer");
        QVERIFY(named<QPushButton>(dialog, "chip-Drink")->isChecked());
        QVERIFY(!named<QPushButton>(dialog, "chip-Food")->isChecked());
        // Traced: Dessert and Food are added after Drink and Beer, and Drink is untapped and then
        // tapped again, so it keeps its first place. The result is Drink, Beer, Dessert, Food.
        for (const char* chip : {"chip-Dessert", "chip-Food", "chip-Drink", "chip-Drink"})
            tap(named(dialog, chip));
        // The surrounding spaces are trimmed before the address reaches the table.
        retype(named<QLineEdit>(dialog, "printerIp"), " 10.0.0.10 ");
        tap(named(dialog, "printerSave"));
        QTRY_VERIFY_WITH_TIMEOUT(!named(&host.window, "kitchenPrinterDialog"), kWait);
        QCOMPARE(table->item(0, 4)->text(), "Drink, Beer, Dessert, Food");
        QCOMPARE(table->item(0, 2)->text(), "10.0.0.10");

        // A blank name adds nothing.
        tap(named(screen, "addPrinter"));
        QTRY_VERIFY_WITH_TIMEOUT(named(&host.window, "kitchenPrinterDialog"), kWait);
        dialog = named(&host.window, "kitchenPrinterDialog");
        QCOMPARE(named<QLabel>(dialog, "dialogTitle")->text(), "Add kitchen printer");
        // Only the address is typed and the name is left blank, so Save closes the dialog without
        // adding a row.
        retype(named<QLineEdit>(dialog, "printerIp"), "10.0.0.11");
        tap(named(dialog, "printerSave"));
        QTRY_VERIFY_WITH_TIMEOUT(!named(&host.window, "kitchenPrinterDialog"), kWait);
        QCOMPARE(table->rowCount(), 1);

        // A port no printer can have is refused in the dialog, which keeps what was typed.
        tap(named(screen, "addPrinter"));
        QTRY_VERIFY_WITH_TIMEOUT(named(&host.window, "kitchenPrinterDialog"), kWait);
        dialog = named(&host.window, "kitchenPrinterDialog");
        retype(named<QLineEdit>(dialog, "printerName"), " KITCHEN ");
        // 99999 is above 65535, so the dialog shows its error and stays open.
        retype(named<QLineEdit>(dialog, "printerPort"), "99999");
        tap(named(dialog, "chip-Food"));
        tap(named(dialog, "printerSave"));
        QTRY_VERIFY_WITH_TIMEOUT(named<QLabel>(dialog, "printerError"), kWait);
        QCOMPARE(named<QLabel>(dialog, "printerError")->text(),
                 "Port must be a number from 1 to 65535");
        // "x" is accepted: the expected list below has this printer on port 9100 with no address.
        retype(named<QLineEdit>(dialog, "printerPort"), "x");
        tap(named(dialog, "printerSave"));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, kWait);

        // Off, saved: the printer keeps its place and receives nothing until switched on. The
        // switch says which it is in words as well as by its box.
        auto* on = named<QCheckBox>(screen, "printerOn-0");
        QCOMPARE(on->text(), "On");
        // The drawing before the tap, used to prove that the box changes as well as the word.
        const QImage drawnOn = on->grab().toImage();
        tap(on);
        QCOMPARE(on->text(), "Off");
        QVERIFY(on->grab().toImage() != drawnOn);
        tap(headerButton(&host.window, "printerSave"));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(screen), "Printer setup saved", kWait);
        // BAR is kept switched off, and the new printer's name is stored trimmed.
        const QList<KitchenPrinter> want{
            {"BAR", "10.0.0.10", 9100, {"Drink", "Beer", "Dessert", "Food"}, false},
            {"KITCHEN", "", 9100, {"Food"}, true}};
        QCOMPARE(await(store.printers.loadKitchen()), want);

        // Delete takes the row from the page at once; only Save stores it.
        tap(named(screen, "printerDelete-1"));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kWait);
        // The delete changed only the page, so storage still holds both printers.
        QCOMPARE(await(store.printers.loadKitchen()), want);
    }

    void printerSharingWithARealClient() {
        // The sharing address shown by the dialog is this lookup's result, so the test cannot run
        // without one.
        if (!PrinterRelay::findLanAddress())
            QSKIP("this machine has no network address to share a printer on");
        Store store;
        Theme theme;
        Host host(theme);
        PrinterProcess printer;
        QVERIFY(printer.started());
        PrinterRelay relay([&] { return &store.db; }, 0, QHostAddress::LocalHost);
        auto* dialog = new PrinterSharingDialog(relay, theme);
        // The load task and the value returned by showDialog are kept in locals so that neither
        // ends while the test is still using the dialog.
        auto loading = dialog->load();
        auto shown = showDialog(&host.window, dialog);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(dialog, "sharingAddress"),
                                  *PrinterRelay::findLanAddress(), kWait);
        QCOMPARE(shownText(dialog, "sharingStatus"), "Printer sharing inactive");
        // Stop stays disabled while the relay is not running.
        QVERIFY(!named(dialog, "sharingStop")->isEnabled());

        // No bill printer yet: Start fails and says why.
        tapNamed(dialog, "sharingStart");
        QTRY_COMPARE_WITH_TIMEOUT(shownText(dialog, "sharingError"),
                                  "Set the receipt printer first, under Printer setup.", kWait);
        QVERIFY(!relay.running());

        // The bill printer is saved straight to the store while the dialog is open, and the next
        // Start picks it up.
        await(store.printers.saveBill({{"ip", "127.0.0.1"}, {"port", printer.port()}}));
        tapNamed(dialog, "sharingStart");
        QTRY_VERIFY_WITH_TIMEOUT(relay.running(), kWait);
        const QString active = QString("Printer sharing active on %1:%2")
                                   .arg(*relay.lanAddress())
                                   .arg(relay.listeningPort());
        QTRY_COMPARE_WITH_TIMEOUT(shownText(dialog, "sharingStatus"), active, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(named(dialog, "sharingStop")->isEnabled(), kWait);
        QVERIFY(!named(dialog, "sharingStart")->isEnabled());
        // named() finds no visible error label once Start has succeeded.
        QVERIFY(!named(dialog, "sharingError"));

        // A tablet's job, sent in pieces, reaches the printer whole; the dialog counts it.
        const QByteArray job = QByteArray("\x1b@", 2) + "TABLET RECEIPT\n" + QByteArray(300, 'x');
        QTcpSocket tablet;
        tablet.connectToHost(QHostAddress::LocalHost, relay.listeningPort());
        QVERIFY(tablet.waitForConnected(kWait));
        // It goes out in two writes of 100 and 217 bytes, which the relay must deliver to the
        // printer as a single job.
        tablet.write(job.left(100));
        tablet.write(job.mid(100));
        QVERIFY(tablet.waitForBytesWritten(kWait));
        // The job counts as relayed only after the tablet disconnects; relayed() is polled until
        // it reaches 1.
        tablet.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(relay.relayed(), 1, kWait);
        QCOMPARE(printer.job(1, kWait), job);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(dialog, "sharingStatus"),
                                  active + "  —  1 receipt(s) relayed", kWait);

        shot(host.window, "printer_sharing_running_dark");
        tapNamed(dialog, "sharingStop");
        QTRY_COMPARE_WITH_TIMEOUT(shownText(dialog, "sharingStatus"), "Printer sharing inactive",
                                  kWait);
        QVERIFY(!relay.running());

        // The auto-start choice is read back from the relay until it reports true.
        tap(named(dialog, "sharingAuto"));
        QTRY_VERIFY_WITH_TIMEOUT(await(relay.autoStart()), kWait);
        tapNamed(dialog, "sharingClose");
        QTRY_VERIFY_WITH_TIMEOUT(!host.window.findChild<PrinterSharingDialog*>(), kWait);
    }

    void poleDisplayThroughASerialLine() {
        Pty pty;
#ifdef Q_OS_WIN
        // On Windows an empty path skips the test; on other systems an empty path fails the check
        // that follows.
        if (pty.path.isEmpty())
            QSKIP("Windows itself has no pseudo-terminal to stand in for a serial port");
#endif
        QVERIFY(!pty.path.isEmpty());
        Store store;
        Theme theme;
        Host host(theme);
        PoleDisplay pole([&] { return &store.db; });
        // The lister is replaced so that the only port the dialog can offer is the
        // pseudo-terminal.
        pole.setPortLister([&] { return QStringList{pty.path}; });
        auto* dialog = new PeripheralsDialog(pole, theme);
        auto loading = dialog->load();
        auto shown = showDialog(&host.window, dialog);
        QTRY_VERIFY_WITH_TIMEOUT(named(dialog, "periphSave")->isEnabled(), kWait);
        auto* ports = named<QComboBox>(dialog, "portBox");
        QCOMPARE(ports->count(), 1);
        // No port is picked at first, even though exactly one is offered.
        QCOMPARE(ports->currentIndex(), -1);

        tap(named(dialog, "portTest"));
        // Testing without a port answers at once, and nothing reaches the terminal.
        QCOMPARE(named<QLabel>(dialog, "testResult")->text(), "Pick a port first.");
        QCOMPARE(pty.received(), QByteArray());

        ports->setCurrentIndex(0);
        tap(named(dialog, "portTest"));
        QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>(dialog, "testResult")->text(),
                                  "Sent a test line to " + pty.path + ".", kWait);
        // The result label's style sheet must carry this colour after a successful test.
        QVERIFY(named<QLabel>(dialog, "testResult")->styleSheet().contains("#6ee7b7"));
        // The write is done when the test answers (under Wine the bytes still cross a bridge).
        QTRY_COMPARE_WITH_TIMEOUT(
            pty.received(),
            QByteArray("\x0cTEST") + QByteArray(16, ' ') + "123.45" + QByteArray(14, ' '), kWait);

        // "Use default" takes the first port found and locks the list.
        tap(named(dialog, "useDefault"));
        // While "Use default" is on, the port list cannot be changed; a second tap unlocks it
        // again.
        QVERIFY(!ports->isEnabled());
        QCOMPARE(named<QLabel>(dialog, "defaultHint")->text(),
                 "Use default: the first COM port (" + pty.path + ").");
        shot(host.window, "peripherals_dark");
        tap(named(dialog, "useDefault"));
        QVERIFY(ports->isEnabled());

        // Saved from the keyboard.
        named(dialog, "periphSave")->setFocus();
        // Return on the focused Save button must save the dialog just as a tap would.
        QTest::keyClick(named(dialog, "periphSave"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!host.window.findChild<PeripheralsDialog*>(), kWait);
        QCOMPARE(await(pole.savedPort()), pty.path);
        // The default was switched off again before saving, so the stored choice is the explicit
        // port.
        QCOMPARE(await(pole.usesDefault()), false);
        QCOMPARE(pole.port(), pty.path);
    }

    // The selling screen opens the printer page from quick access; the kitchen printers come
    // from the sandbox; the device dialogs open from the same menu.
    void pullKitchenPrintersFromTheServer() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        PrinterConfig printers(*till.services->db);
        // Whatever sign-in pulled is dropped: the page starts with no kitchen printer.
        QTRY_VERIFY_WITH_TIMEOUT(!await(printers.loadKitchen()).isEmpty(), kWait);
        await(printers.saveKitchen({}));
        await(printers.saveProductMap({}));

        till.click("quickAccessButton");
        // Quick access entries are clicked by object name, which carries the entry's label.
        till.click("quick-Printer setup");
        QTRY_VERIFY_WITH_TIMEOUT(named(till.root->window(), "printerTabs"), kWait);
        QWidget* screen = till.find<PrinterSettingScreen>("printerSettingScreen");
        showTab(screen, 1);
        QTRY_VERIFY_WITH_TIMEOUT(named(screen, "noKitchenPrinter"), kWait);
        tapNamed(screen, "pullFromWeb");
        // The pull ends with a notice that starts with "Pulled"; its counts are checked against
        // storage below.
        QTRY_VERIFY_WITH_TIMEOUT(noticeText(screen).startsWith("Pulled"), kWait);
        const QList<KitchenPrinter> pulled = await(printers.loadKitchen());
        const QMap<QString, QString> map = await(printers.loadProductMap());
        QVERIFY(!pulled.isEmpty());
        QCOMPARE(
            noticeText(screen),
            QString("Pulled %1 printers, %2 products mapped ✓").arg(pulled.size()).arg(map.size()));
        auto* table = named<QTableWidget>(screen, "kitchenPrinters");
        QCOMPARE(table->rowCount(), pulled.size());
        // Column 1 lists the printer names in the order they were stored.
        for (int row = 0; row < pulled.size(); ++row)
            QCOMPARE(table->item(row, 1)->text(), pulled[row].name);
        // The server may send no product map; the strip's count is only checked when some products
        // are mapped.
        if (!map.isEmpty())
            QVERIFY(named<QLabel>(screen, "productMapStrip")
                        ->text()
                        .contains(QString("%1 products are mapped").arg(map.size())));
        tap(till.root->window()->findChild<PageFrame*>()->closeButton());
        QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>("printerTabs"), kWait);

        // Each tuple holds the quick access entry, the dialog's object name and that dialog's
        // close button.
        for (const auto& [entry, dialog, close] :
             {std::tuple{"quick-Printer sharing", "printerSharing", "sharingClose"},
              std::tuple{"quick-Peripherals", "peripherals", "periphClose"}}) {
            till.click("quickAccessButton");
            till.click(entry);
            QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>(dialog), kWait);
            till.click(close);
            QTRY_VERIFY_WITH_TIMEOUT(!till.find<QWidget>(dialog), kWait);
        }
    }

    // A template designed on screen and saved is the one the next bill is printed with.
    void designedTemplatePrintsTheNextBill() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        PrinterProcess billPrinter({"--paper", "58"});
        QVERIFY(billPrinter.started());
        TillWindow till(sandbox.address());
        // The cashier may not design the bill: the manager signs in. The device is linked to no
        // store yet, so the store picker asks which one first.
        till.signIn("1234", "quanly");
        // The store picker's list has no object name, so the first visible QListWidget of any name
        // is taken once it holds an item.
        QTRY_VERIFY_WITH_TIMEOUT(named<QListWidget>(till.root->window(), QString()) &&
                                     named<QListWidget>(till.root->window(), QString())->count(),
                                 kWait);
        auto* stores = named<QListWidget>(till.root->window(), QString());
        // The first store is clicked in viewport coordinates, where the item rects are.
        QTest::mouseClick(stores->viewport(), Qt::LeftButton, {},
                          stores->visualItemRect(stores->item(0)).center());
        waitForSellingScreen(till);
        if (QTest::currentTestFailed())
            return;
        SellingCore& core = till.screen()->core();
        // The bill printer is set to the virtual printer only once the selling screen is up.
        await(PrinterConfig(*till.services->db)
                  .saveBill({{"ip", "127.0.0.1"}, {"port", billPrinter.port()}}));

        // The store's own template, as the server sent it.
        const BillTemplate before = core.state.billTemplate;
        till.click("settingsButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("quickMenu"), kWait);
        QLabel* entry = nullptr;
        // Menu entries are matched by their label's text, and the tap goes to the label's parent
        // widget.
        for (QLabel* l : till.find<QWidget>("quickMenu")->findChildren<QLabel*>())
            if (l->text() == "Design invoice template")
                entry = l;
        QVERIFY(entry);
        tap(entry->parentWidget());
        QTRY_VERIFY_WITH_TIMEOUT(till.find<BillDesignerPage>("billDesigner"), kWait);
        auto* designer = till.find<BillDesignerPage>("billDesigner");

        designer->findChild<QComboBox*>("designerPaper")->setCurrentText("K58");
        // On K58 paper a line holds 32 characters, and a double-width line holds half of that, 16.
        QCOMPARE(named<QLabel>(designer, "charsHint")->text(), "32 chars / line");
        QCOMPARE(named(designer, "large-store")->toolTip(), "Double height (fits only 16 chars)");
        // Each control is set from what the store's template holds now.
        const auto setShown = [&](const QString& key, bool on) {
            auto* box = named<QCheckBox>(designer, "show-" + key);
            // The box is tapped only when its state differs, so the helper works whatever the
            // current template holds.
            if (box->isChecked() != on)
                tap(box);
            QCOMPARE(box->isChecked(), on);
        };
        const auto setLarge = [&](const QString& key) {
            QWidget* b = named(designer, "large-" + key);
            // Large buttons report their state through the "on" property, not a checked state.
            if (!b->property("on").toBool())
                tap(b);
            QVERIFY(b->property("on").toBool());
        };
        for (const char* hidden : {"date", "staff", "invoice_no"})
            setShown(hidden, false);
        setShown("address", true);
        retype(named<QLineEdit>(designer, "text-address"), "12 Le Loi");
        setShown("product_amount", true);
        setLarge("product_amount");
        // Each tap moves to the next alignment, and the loop stops when the button shows the
        // target glyph.
        while (named<QPushButton>(designer, "align-thanks")->text() != "⇥")
            tap(named(designer, "align-thanks"));
        // The store line's glyph before the three taps; three taps complete its cycle and bring
        // the same glyph back.
        const QString storeAlign = named<QPushButton>(designer, "align-store")->text();
        for (int i = 0; i < 3; ++i)
            tap(named(designer, "align-store")); // left -> centre -> right -> left
        QCOMPARE(named<QPushButton>(designer, "align-store")->text(), storeAlign);
        // The feed count is brought to 1 from either side: 3 takes two minus taps, and 0 takes one
        // plus tap.
        const int feed = before.feedLines;
        for (int i = feed; i > 1; --i)
            tap(named(designer, "feedMinus"));
        for (int i = feed; i < 1; ++i)
            tap(named(designer, "feedPlus"));
        QCOMPARE(named<QLabel>(designer, "feedValue")->text(), "1");
        // The items line has a lock in place of a show box.
        QVERIFY(!named(designer, "show-items") && named(designer, "lock-items"));

        // The expected template applies the same edits to the copy taken earlier; "phai" is the
        // alignment value the template holds for the state the thanks button was tapped to.
        BillTemplate want = before;
        want.paper = "K58";
        want.feedLines = 1;
        for (TemplateLine& d : want.lines) {
            if (d.key == "date" || d.key == "staff" || d.key == "invoice_no")
                d.shown = false;
            if (d.key == "address")
                d.shown = true, d.text = "12 Le Loi";
            if (d.key == "product_amount")
                d.shown = true, d.large = true;
            if (d.key == "thanks")
                d.align = "phai";
        }
        // Line by line first, so a failure names the line that differs before the whole template
        // is compared.
        for (int i = 0; i < want.lines.size(); ++i) {
            const TemplateLine& got = designer->edited().lines[i];
            QVERIFY2(got == want.lines[i],
                     qPrintable(QString("%1: shown %2, text \"%3\", %4, bold %5, large %6")
                                    .arg(got.key)
                                    .arg(got.shown)
                                    .arg(got.text, got.align)
                                    .arg(got.bold)
                                    .arg(got.large)));
        }
        QCOMPARE(designer->edited(), want);
        // The preview is the layout that prints, at 32 columns.
        const QList<PrintLine> preview = designer->preview()->lines();
        QVERIFY(std::any_of(preview.begin(), preview.end(), [](const PrintLine& l) {
            // The 8-character label, 15 spaces and the 9-character text fill exactly 32 columns.
            return l.text == "Address:" + QString(32 - 8 - 9, ' ') + "12 Le Loi";
        }));
        QVERIFY(std::none_of(preview.begin(), preview.end(),
                             [](const PrintLine& l) { return l.text.startsWith("Date:"); }));

        // Print test sends the edited template; the stored one does not change yet.
        tap(headerButton(till.root->window(), "designerPrintTest"));
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Test print done ✓", kWait);
        shot(*till.root->window(), "designer_in_till_dark");
        QVERIFY(billPrinter.jobText(1).contains("12 Le Loi"));
        // The test print used the edited copy, while the screen's own template is unchanged.
        QCOMPARE(core.state.billTemplate, before);

        tap(headerButton(till.root->window(), "designerSave"));
        // The saved notice names the paper of the template that was saved.
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Invoice template saved (K58)", kWait);
        QCOMPARE(core.state.billTemplate, want);
        // The setting read back parses to the same template that the selling screen now holds.
        const auto stored = await(till.services->db->getSetting("mau_hoa_don"));
        QCOMPARE(BillTemplate::fromJson(stored.value_or(QString())), want);

        // The next bill of the selling screen follows it.
        clickTile(till, 7);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
        // The keypad field is cleared before the guest count is typed.
        till.click("key-C");
        typeOnKeypad(till, "2");
        till.click("openTableConfirm");
        QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), 7, kWait);
        // Product 0 twice and product 1 once give two lines, the first with a quantity of 2.
        clickProduct(till, 0);
        clickProduct(till, 0);
        clickProduct(till, 1);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(7).lines.size(), 2, kWait);
        till.click("printButton");
        // Stores that ask before printing show a dialog first; otherwise the print starts straight
        // away.
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("askDialog") ||
                                     core.print.billState() != PrintBtnState::idle,
                                 kWait);
        if (till.find<QWidget>("askDialog"))
            till.click("dialogOk");
        QTRY_COMPARE_WITH_TIMEOUT(core.print.billState(), PrintBtnState::ok, kWait);
        // Job 2 is the bill itself, because job 1 was the designer's test print.
        const QByteArray bill = billPrinter.job(2);
        QVERIFY2(!billPrinter.jobText(2).contains("\n! "), qPrintable(billPrinter.jobText(2)));
        qInfo().noquote() << "bill printed after the design:\n" << billPrinter.jobText(2);
        // The printed bytes must match the stored reference file byte for byte.
        compareGolden(bill, "designed_bill_K58.bin");
    }

    // The designer's own controls: the copy changes, the preview follows, Close keeps nothing.
    void designerControls() {
        Theme theme;
        Host host(theme);
        QList<BillTemplate> printed;
        const BillTemplate start = BillTemplate::defaults();
        std::optional<BillTemplate> result;
        bool closed = false;
        // The coroutine sets result when the designer finishes, then sets closed. The print
        // callback only collects the templates it is given.
        auto run = [&]() -> QCoro::Task<> {
            result = co_await showBillDesigner(
                &host.window, {{"grand_total", "8.00 USD"}}, start,
                [&](BillTemplate m) -> QCoro::Task<> {
                    printed << m;
                    co_return;
                },
                theme);
            closed = true;
        };
        // The task is kept alive here; the designer runs inside it until Close.
        auto task = run();
        QTRY_VERIFY_WITH_TIMEOUT(named(&host.window, "billDesigner"), kWait);
        auto* designer = host.window.findChild<BillDesignerPage*>();

        // Twelve taps go past the limit: the count stops at 10 and, after twelve minus taps, at 0.
        for (int i = 0; i < 12; ++i)
            tap(named(designer, "feedPlus"));
        QCOMPARE(named<QLabel>(designer, "feedValue")->text(), "10");
        for (int i = 0; i < 12; ++i)
            tap(named(designer, "feedMinus"));
        QCOMPARE(designer->edited().feedLines, 0);

        // The default paper gives 42 characters a line; K58 gives 32.
        QCOMPARE(named<QLabel>(designer, "charsHint")->text(), "42 chars / line");
        designer->findChild<QComboBox*>("designerPaper")->setCurrentText("K58");
        QCOMPARE(named<QLabel>(designer, "charsHint")->text(), "32 chars / line");
        QCOMPARE(named(designer, "large-title")->toolTip(), "Double height (fits only 16 chars)");
        QCOMPARE(named<QPushButton>(designer, "templateEntry")->text(), "Sales invoice (K58)");
        const QList<PrintLine> lines = designer->preview()->lines();
        // After the switch to K58, every preview line fits in 32 columns.
        QVERIFY(std::all_of(lines.begin(), lines.end(),
                            [](const PrintLine& l) { return l.text.size() <= 32; }));

        // The font size is the preview's alone.
        const QSize small = designer->preview()->sizeHint();
        designer->findChild<QComboBox*>("designerFont")->setCurrentText("Large");
        QVERIFY(designer->preview()->sizeHint().height() > small.height());
        // Changing the font size leaves the printed lines unchanged; only the preview's size
        // grows.
        QCOMPARE(designer->preview()->lines(), lines);

        // Only the lines that stand alone are aligned; the required ones cannot be hidden.
        QVERIFY(named(designer, "align-title") && !named(designer, "align-date"));
        for (const char* key : {"items", "grand_total"}) {
            QVERIFY(!named(designer, QString("show-") + key));
            QCOMPARE(named(designer, QString("lock-") + key)->toolTip(),
                     "Required line, cannot be hidden");
        }
        // The relabelled total must still be drawn large in the preview.
        retype(named<QLineEdit>(designer, "label-grand_total"), "TOTAL:");
        QVERIFY(
            std::any_of(designer->preview()->lines().begin(), designer->preview()->lines().end(),
                        [](const PrintLine& l) { return l.text.startsWith("TOTAL:") && l.large; }));

        tap(headerButton(&host.window, "designerPrintTest"));
        // The callback has already run when the tap returns, with the edited template.
        QCOMPARE(printed.size(), 1);
        QCOMPARE(printed.first(), designer->edited());
        tap(host.window.findChild<PageFrame*>()->closeButton());
        QTRY_VERIFY_WITH_TIMEOUT(closed, kWait);
        // Close ends the designer with no template to keep.
        QCOMPARE(result, std::nullopt);
    }

    // The four screens in both palettes at the two window sizes, to be looked at.
    void screenshots() {
        if (qEnvironmentVariableIsEmpty("KIVORA_SHOTS_DIR"))
            QSKIP("KIVORA_SHOTS_DIR is not set");
        // A single pseudo-terminal serves all four palette and size runs.
        Pty pty;
        for (const bool light : {false, true}) {
            for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
                const QString tag = QString("%1_%2x%3")
                                        .arg(light ? "light" : "dark")
                                        .arg(size.width())
                                        .arg(size.height());
                // Each of the four runs builds its own theme, store and host window, so no state
                // carries over between shots.
                Theme theme;
                if (light)
                    theme.setPalette(Palette::lightBlue());
                Store store;
                // The stored printers fill the form, so the first picture shows a configured page.
                await(store.printers.saveBill({{"ip", "192.168.2.100"}, {"port", 9100}}));
                await(store.printers.saveKitchen(
                    {{"KITCHEN", "192.168.2.101", 9100, {"Food", "Dessert"}, true},
                     {"BAR", "192.168.2.102", 9100, {"Drink"}, false}}));
                await(store.printers.saveProductMap({{"12", "BAR"}, {"14", "KITCHEN"}}));
                Host host(theme, size);

                std::optional<QCoro::Task<>> page;
                PrinterSettingScreen* screen = openSettings(host, store, theme, page);
                QVERIFY(screen);
                shot(host.window, "printer_bill_" + tag);
                tap(headerButton(&host.window, "printerSave"));
                QTRY_COMPARE_WITH_TIMEOUT(noticeText(screen), "Printer setup saved", kWait);
                shot(host.window, "printer_saved_" + tag);
                showTab(screen, 1);
                shot(host.window, "printer_kitchen_" + tag);
                tap(named(screen, "printerEdit-0"));
                QTRY_VERIFY_WITH_TIMEOUT(named(&host.window, "kitchenPrinterDialog"), kWait);
                shot(host.window, "printer_edit_" + tag);
                // Cancel closes the dialog, and then the page itself is closed before the designer
                // opens.
                tap(named(&host.window, "printerCancel"));
                tap(host.window.findChild<PageFrame*>()->closeButton());
                QTRY_VERIFY_WITH_TIMEOUT(!host.window.findChild<PageFrame*>(), kWait);

                // The values that fill the designer's preview lines for the picture.
                QHash<QString, QString> values{{"date", "05/03/2026 14:30"},
                                               {"staff", "Lan"},
                                               {"invoice_no", bill_designer::kPreviewInvoiceNo},
                                               {"table", "Table 7"},
                                               {"total_qty", "4"},
                                               {"product_amount", "8.00"},
                                               {"grand_total", "8.00 USD"}};
                BillTemplate billTemplate = BillTemplate::defaults();
                billTemplate.lines[2].shown = false;
                auto designer = showBillDesigner(&host.window, values, billTemplate, {}, theme);
                QTRY_VERIFY_WITH_TIMEOUT(named(&host.window, "billDesigner"), kWait);
                shot(host.window, "designer_" + tag);
                tap(host.window.findChild<PageFrame*>()->closeButton());
                QTRY_VERIFY_WITH_TIMEOUT(!host.window.findChild<PageFrame*>(), kWait);

                // A relay is built for each run and stopped after its dialog closes, so the next
                // run starts without one running.
                PrinterRelay relay([&] { return &store.db; }, 0, QHostAddress::LocalHost);
                auto* sharing = new PrinterSharingDialog(relay, theme);
                auto sharingLoad = sharing->load();
                auto sharingShown = showDialog(&host.window, sharing);
                tapNamed(sharing, "sharingStart");
                QTRY_VERIFY_WITH_TIMEOUT(relay.running(), kWait);
                shot(host.window, "sharing_" + tag);
                tapNamed(sharing, "sharingClose");
                QTRY_VERIFY_WITH_TIMEOUT(!host.window.findChild<PrinterSharingDialog*>(), kWait);
                relay.stop();

                PoleDisplay pole([&] { return &store.db; });
                // Two ports are offered, so the peripherals picture shows a list with more than
                // one entry.
                pole.setPortLister([&] { return QStringList{"COM3", pty.path}; });
                auto* devices = new PeripheralsDialog(pole, theme);
                auto devicesLoad = devices->load();
                auto devicesShown = showDialog(&host.window, devices);
                QTRY_VERIFY_WITH_TIMEOUT(named(devices, "periphSave")->isEnabled(), kWait);
                tap(named(devices, "portTest"));
                shot(host.window, "peripherals_" + tag);
                tapNamed(devices, "periphClose");
                QTRY_VERIFY_WITH_TIMEOUT(!host.window.findChild<PeripheralsDialog*>(), kWait);
            }
        }
    }
};

KIVORA_WIDGET_TEST_MAIN(TestPrintingScreens)
#include "tst_printing_screens.moc"
