/*
 * Runs whole payments through the till's real widgets against a sandbox server process and a
 * virtual bill printer, then reads the paid invoices back from the server's database. One test
 * walks three sales in order on tables 4, 5 and 6 (a split by items paid in dollars, riel and
 * both, an even split in four, and a bank transfer) and ends on the session's Z report, whose
 * counts depend on every sale before it. serverInvoices pushes the till's outbox and waits for the
 * server's rows, so the checks see what the server stored rather than the till's own state. Each
 * tap waits with QTRY on the core's state or a dialog's object name before the next.
 */
#include "pos_screen_driver.h"
#include "printer_process.h"
#include "shots.h"

#include "printing/printer_config.h"
#include "sync/store_settings.h"

#include <QListWidget>

using namespace kivora;
using namespace kivora::test;

namespace {

// Taps the line of the split dialog's list whose text starts with `units × name`.
void tapSplitLine(TillWindow& till, const char* list, int row) {
    // Waits until the list exists and holds the row, then clicks the centre of that row's
    // rectangle on the viewport, where the list takes its mouse events.
    auto* lines = till.find<QListWidget>(list);
    QTRY_VERIFY_WITH_TIMEOUT(lines && lines->count() > row, kWait);
    const QRect r = lines->visualItemRect(lines->item(row));
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, r.center());
}

// The invoices the server holds for `table`: their payloads.
QList<QJsonObject> serverInvoices(TillWindow& till, const SandboxProcess& sandbox, qint64 table,
                                  int expected) {
    const QByteArray sql =
        QStringLiteral("SELECT payload FROM invoices WHERE status = 'paid' AND table_no = %1")
            .arg(table)
            .toUtf8();
    const auto rows = [&] { return serverRows(sandbox.dataDir(), sql.constData()); };
    // A push already running is let finish first, then one more push sends what the sales just
    // queued; the results of both waits are ignored.
    [[maybe_unused]] const bool idle =
        QTest::qWaitFor([&] { return !till.services->sync->pushing(); }, kWait);
    await(till.services->sync->pushOutbox());
    [[maybe_unused]] const bool arrived =
        QTest::qWaitFor([&] { return rows().size() >= expected; }, 15000);
    QList<QJsonObject> out;
    for (const QStringList& r : rows())
        out << QJsonDocument::fromJson(r.value(0).toUtf8()).object();
    return out;
}

// Rounds with roundMoney, so a sum of floating shares with a tiny error still compares equal to
// the table's total.
double sumOfTotals(const QList<QJsonObject>& invoices) {
    double sum = 0;
    for (const QJsonObject& i : invoices)
        sum += i.value("final_total").toDouble();
    return roundMoney(sum);
}
} // namespace

// Split bills, dollars and riel in one payment, transfers and cards, through the real widgets
// against the sandbox and a virtual bill printer.
class TestPaying : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitMixAndTransfer() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        PrinterProcess bill;
        QVERIFY(bill.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        // The bill printer points at the virtual printer's port before any sale, so printed bills
        // reach it.
        await(PrinterConfig(*till.services->db)
                  .saveBill({{"ip", "127.0.0.1"}, {"port", bill.port()}, {"paper", "K80"}}));
        SellingCore& core = till.screen()->core();
        storeSettings(till, {{"pay_bank", "1"}});

        // Six dishes on table 4, split by items into three bills.
        arrangeTable(till, 4);
        if (QTest::currentTestFailed())
            return;
        for (int row = 0; row < 6; ++row)
            clickProduct(till, row);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(4).lines.size(), 6, kWait);
        // The table's total before splitting; the three paid bills must add up to it.
        const double whole = core.state.figuresOf(4).total;
        till.click("splitButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("splitDialog"), kWait);
        // Bill 1: two dishes; bill 2: two; bill 3: the last two. Each tap moves one unit, and
        // a moved line leaves the table's list, so the first row is always the next dish.
        for (int b = 0; b < 3; ++b) {
            if (b == 1)
                till.click("splitBill2"); // two bills are there to begin with
            if (b == 2)
                till.click("splitAddBill");
            tapSplitLine(till, "splitLines", 0);
            tapSplitLine(till, "splitLines", 0);
        }
        // Six taps moved all six dishes, so the table's list is empty.
        QCOMPARE(till.find<QListWidget>("splitLines")->count(), 0);
        QVERIFY(till.find<QLabel>("splitTotals")->text().contains("Bill 3: "));
        shot(*till.root, "dialog_split_dark");
        till.click("splitPay");

        // Bill 1 in dollars.
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLabel>("payPart"), kWait);
        QCOMPARE(till.find<QLabel>("payPart")->text(), "Bill 1 of 3");
        till.click("payConfirm");
        // Bill 2 in riel, with change.
        QTRY_COMPARE_WITH_TIMEOUT(
            till.find<QLabel>("payPart") ? till.find<QLabel>("payPart")->text() : QString(),
            "Bill 2 of 3", kWait);
        till.click("currencyKHR");
        // 100000 riel is entered for bill 2, and its change must be shown in riel.
        typeOnKeypad(till, "100000");
        QVERIFY(till.find<QLabel>("changeAmount")->text().endsWith(" KHR"));
        till.click("payConfirm");
        // Bill 3 with both: a few dollars, the rest in riel, change in riel.
        QTRY_COMPARE_WITH_TIMEOUT(
            till.find<QLabel>("payPart") ? till.find<QLabel>("payPart")->text() : QString(),
            "Bill 3 of 3", kWait);
        // One dollar first, then tenderKHR moves the keypad to riel for the rest of bill 3.
        typeOnKeypad(till, "1");
        till.click("tenderKHR");
        QVERIFY(till.find<QPushButton>("payConfirm")->isEnabled()); // the rest is suggested
        typeOnKeypad(till, "90000");
        // The change shown after 90000 riel more ends in 00 KHR.
        QVERIFY(till.find<QLabel>("changeAmount")->text().endsWith("00 KHR"));
        shot(*till.root, "dialog_payment_mixed_dark");
        till.click("payPrint");
        QTRY_VERIFY_WITH_TIMEOUT(!core.state.book.isOpen(4), kWait);
        // The printed bill must name the third part and both tenders.
        QTRY_VERIFY_WITH_TIMEOUT(bill.jobText(1).contains("Bill 3 of 3"), kWait);
        QVERIFY2(bill.jobText(1).contains("1.00 USD + 90000 KHR"), qPrintable(bill.jobText(1)));

        // Three invoices, one per bill, whose totals add up to the whole table.
        const QList<QJsonObject> split = serverInvoices(till, sandbox, 4, 3);
        QCOMPARE(split.size(), 3);
        QCOMPARE(sumOfTotals(split), whole);
        QStringList currencies;
        for (const QJsonObject& i : split) {
            QStringList c;
            for (const QJsonValue& p : i.value("payments").toArray())
                c << p.toObject().value("currency").toString();
            currencies << c.join('+');
        }
        currencies.sort();
        // Sorted so the order the server returns rows in does not matter: one bill paid in each of
        // USD, KHR and USD+KHR.
        QCOMPARE(currencies, (QStringList{"KHR", "USD", "USD+KHR"}));

        // An even split in four on table 5.
        arrangeTable(till, 5);
        if (QTest::currentTestFailed())
            return;
        clickProduct(till, 0);
        clickProduct(till, 1);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(5).lines.size(), 2, kWait);
        const double five = core.state.figuresOf(5).total;
        till.click("splitButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("splitDialog"), kWait);
        till.click("splitEvenly");
        till.click("splitMore");
        till.click("splitMore");
        // The shares label reads 4 after two splitMore taps following splitEvenly.
        QCOMPARE(till.find<QLabel>("splitShares")->text(), "4");
        shot(*till.root, "dialog_split_even_dark");
        till.click("splitPay");
        // Each of the four parts is confirmed at the amount it offers, once its own heading shows.
        for (int b = 1; b <= 4; ++b) {
            QTRY_COMPARE_WITH_TIMEOUT(
                till.find<QLabel>("payPart") ? till.find<QLabel>("payPart")->text() : QString(),
                QStringLiteral("Bill %1 of 4").arg(b), kWait);
            till.click("payConfirm");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!core.state.book.isOpen(5), kWait);
        // Four invoices whose totals add up to table 5's total before the split.
        const QList<QJsonObject> shares = serverInvoices(till, sandbox, 5, 4);
        QCOMPARE(shares.size(), 4);
        QCOMPARE(sumOfTotals(shares), five);

        // A bank transfer on table 6.
        arrangeTable(till, 6);
        if (QTest::currentTestFailed())
            return;
        clickProduct(till, 2);
        QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(6).lines.size(), 1, kWait);
        till.click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
        // methodTransfer turns the dialog into a transfer; the stored payment's method is then
        // checked on the server as bank_transfer.
        till.click("methodTransfer");
        QCOMPARE(till.find<QLabel>("payHeading")->text(), "Pay by transfer");
        shot(*till.root, "dialog_payment_transfer_dark");
        till.click("payConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(!core.state.book.isOpen(6), kWait);
        const QList<QJsonObject> transfer = serverInvoices(till, sandbox, 6, 1);
        QCOMPARE(transfer.size(), 1);
        QCOMPARE(transfer.first()
                     .value("payments")
                     .toArray()
                     .first()
                     .toObject()
                     .value("method")
                     .toString(),
                 "bank_transfer");

        // The Z report: takings by method and currency, the split bills, the rounding.
        till.click("settingsButton");
        till.click("menu-session");
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("endSessionDialog"), kWait);
        // 8 orders are the 3 + 4 + 1 invoices of tables 4, 5 and 6; the 7 split bills are the 3 +
        // 4 from the two split tables.
        QCOMPARE(till.find<QLabel>("zOrders")->text(), "8");
        QCOMPARE(till.find<QLabel>("zSplitBills")->text(), "7");
        QVERIFY(till.find<QLabel>("zCashRiel"));
        QVERIFY(till.find<QLabel>("expectedRiel"));
        QVERIFY(till.find<QLabel>("zTransfer")->text() != "0.00");
        shot(*till.root, "dialog_end_session_mixed_dark");
        // Cancelled, so the session stays open.
        till.click("endCancel");
    }
};

KIVORA_WIDGET_TEST_MAIN(TestPaying)
#include "tst_paying.moc"
