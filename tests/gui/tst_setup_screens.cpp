#include "printer_process.h"
#include "setup_driver.h"

#include "setup/invoice_rows.h"

#include <QCalendarWidget>
#include <QListView>
#include <QTableView>

using namespace kivora;
using namespace kivora::test;

namespace {
// Picks `date` on the calendar the date button `button` opens.
void pickDate(TillWindow& till, const QString& button, QDate date) {
    till.click(button);
    QTRY_VERIFY_WITH_TIMEOUT(till.find<QCalendarWidget>("datePicker"), kWait);
    auto* calendar = till.find<QCalendarWidget>("datePicker");
    calendar->setSelectedDate(date);
    QTest::keyClick(calendar->findChild<QTableView*>(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!till.find<QCalendarWidget>("datePicker"), kWait);
}

InvoiceModel* invoices(TillWindow& till) {
    return static_cast<InvoiceModel*>(till.find<QListView>("invoiceList")->model());
}
} // namespace

// The store set-up and lookup screens driven through their widgets against the sandbox and a
// virtual printer.
class TestSetupScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reprintsAnInvoiceFoundByNumberAndByDates() {
        SandboxProcess sandbox;
        PrinterProcess bill;
        QVERIFY(sandbox.started() && bill.started());
        TillWindow till(sandbox.address());
        openTill(till);
        if (QTest::currentTestFailed())
            return;
        useBillPrinter(till, bill.port());
        sellOneAndPay(till, 7);
        if (QTest::currentTestFailed())
            return;
        await(till.services->sync->pushOutbox());
        QTRY_COMPARE_WITH_TIMEOUT(
            serverRows(sandbox.dataDir(), "SELECT invoice_code FROM invoices").size(), 1, kWait);
        const QString invoiceNo =
            serverRows(sandbox.dataDir(), "SELECT invoice_code FROM invoices")[0][0];

        // The view searches today's invoices once it is first shown.
        till.click("view-4");
        QTRY_COMPARE_WITH_TIMEOUT(invoices(till)->rowCount(), 1, kWait);
        QCOMPARE(till.find<QLabel>("invoiceCount")->text(), "1 invoice(s)");

        // By its number, with Enter in the search field; a tap on the row reprints it.
        auto* field = till.find<QLineEdit>("invoiceSearch");
        field->setText("no-such-invoice");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLabel>("invoiceEmpty")->isVisible(), kWait);
        field->setText(invoiceNo);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(invoices(till)->rowCount(), 1, kWait);
        QCOMPARE(invoices(till)->row(0).invoiceNo, invoiceNo);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QListView>("invoiceList")->isVisible(), kWait);
        const int before = jobCount(bill.outDir());
        auto* list = till.find<QListView>("invoiceList");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QTRY_COMPARE_WITH_TIMEOUT(till.snack(), "Reprinted " + invoiceNo + " ✓", kWait);
        QVERIFY2(bill.jobText(before + 1).contains(invoiceNo),
                 qPrintable(bill.jobText(before + 1)));

        // By dates: a range that ends yesterday has nothing; one that ends today has it.
        const QDate today = QDate::currentDate();
        field->clear();
        pickDate(till, "invoiceFrom", today.addDays(-3));
        pickDate(till, "invoiceTo", today.addDays(-1));
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QLabel>("invoiceEmpty")->isVisible(), kWait);
        QCOMPARE(till.find<QPushButton>("invoiceTo")->text(),
                 "📅  " + today.addDays(-1).toString("dd/MM/yyyy"));
        pickDate(till, "invoiceTo", today);
        QTRY_COMPARE_WITH_TIMEOUT(invoices(till)->rowCount(), 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(till.find<QListView>("invoiceList")->isVisible(), kWait);
        list = till.find<QListView>("invoiceList");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(jobCount(bill.outDir()) == before + 2, kWait);
        QVERIFY(bill.jobText(before + 2).contains(invoiceNo));

        shotsInBothPalettes(
            till, "find_invoice", [&] { till.click("view-4"); }, [] {});
        shotsInBothPalettes(
            till, "date_picker", [&] { till.click("invoiceFrom"); },
            [&] { QTest::keyClick(till.find<QCalendarWidget>("datePicker"), Qt::Key_Escape); });
    }
};

KIVORA_WIDGET_TEST_MAIN(TestSetupScreens)
#include "tst_setup_screens.moc"
