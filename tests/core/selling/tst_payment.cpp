/*
 * Drives the payment flow end to end against a test shop. It covers the cash pad's arithmetic and
 * keys, the invoice and its log written to the sync queue and journal, freeing the table, bills,
 * kitchen tickets and the Z report sent to a local fake printer, and the shift's takings across
 * screens. Till extends the shared Shop with an InvoiceJournal, PrintActions and a Payment
 * controller. Each test queues scripted answers on the port (payments, dialogs, numbers) before
 * the call. Several tests hook SellingState::redraw or port callbacks to act at an exact moment
 * inside an awaited payment or print.
 */
#include "selling_fixture.h"

#include "db_faults.h"

#include "db/invoice_journal.h"
#include "db/sqlite.h"
#include "printer_process.h"
#include "printing/kitchen.h"
#include "printing/printer_config.h"
#include "selling/open_table_sync.h"
#include "selling/payment.h"
#include "selling/payment_pad.h"
#include "selling/print_actions.h"
#include "selling/selling_core.h"
#include "selling/session_actions.h"

using namespace kivora;
using namespace kivora::test;

namespace {
// A shop that can take payments: the journal, the print actions and the payment controller.
struct Till : Shop {
    InvoiceJournal journal{paths};
    PrintActions print{s};
    // Members are built in declaration order after the Shop base, so print exists before payment
    // takes it. The constructor then points the selling state at this journal.
    Payment payment{s, shift, print};
    explicit Till(QHash<QString, QString> settings = {}) : Shop(false, std::move(settings)) {
        s.journal = &journal;
    }
    // Parses invoice payloads from the first 1000 queued sync entries and skips other types such
    // as order logs. The queue is only read, so later calls still return earlier invoices plus new
    // ones.
    QList<QJsonObject> invoices() {
        QList<QJsonObject> out;
        for (const SyncQueueData& d : await(db.pendingBatch(1000)))
            if (d.syncType == QLatin1String("invoice"))
                out << QJsonDocument::fromJson(d.payload.toUtf8()).object();
        return out;
    }
};

// Open orders on disk, read straight from the file (no wait on the database worker).
qint64 storedTables(const QString& file) {
    // Opens its own connection on the database file, so a lock callback can count rows at once. -1
    // means the count query returned no row.
    auto c = Connection::open(file, true);
    Query q = c->prepare("SELECT COUNT(*) FROM open_orders");
    return q->step() ? q->int64(0) : -1;
}

// Returns a pad for the total and currency after pressing each key in turn.
PaymentPad typed(double total, const QString& currency, const QStringList& keys) {
    PaymentPad d(total, currency);
    for (const QString& k : keys)
        d.press(k);
    return d;
}
} // namespace

class TestPayment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { isolateEnvironment(); }
    void cleanup() { verifyScriptsUsed(); }

    // The amount due is the amount shown, so the prefilled cash always pays it exactly.
    void dueIsTheShownAmount_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("due");
        QTest::addColumn<QString>("prefill");
        // Dollar dues round once to cents, with halves away from zero: 9.891 gives 9.89 and 12.345
        // gives 12.35. 9.8949 gives 9.89, not the 9.90 that rounding first through 9.895 would
        // give.
        QTest::newRow("10 % off 10.99") << 9.891 << "USD" << 9.89 << "9.89";
        QTest::newRow("half a cent, away from zero") << 12.345 << "USD" << 12.35 << "12.35";
        QTest::newRow("just under half a cent") << 9.8949 << "USD" << 9.89 << "9.89";
        QTest::newRow("whole cents") << 10.0 << "USD" << 10.0 << "10.00";
        // Riel dues are the total × 4000 rounded to whole riel: 9.891 gives 39564, and 1.2346
        // gives 4938.4, so 4938.
        QTest::newRow("riel of 10 % off 10.99") << 9.891 << "KHR" << 39564.0 << "39564";
        QTest::newRow("riel with a fraction") << 1.2346 << "KHR" << 4938.0 << "4938";
        QTest::newRow("riel of 2.50") << 2.5 << "KHR" << 10000.0 << "10000";
    }
    void dueIsTheShownAmount() {
        QFETCH(double, total);
        QFETCH(QString, currency);
        QFETCH(double, due);
        QFETCH(QString, prefill);
        // The pad starts in dollars and then switches, so the riel rows check that setCurrency
        // recomputes both due and prefill.
        PaymentPad d(total, "USD");
        d.setCurrency(currency);
        QCOMPARE(d.due(), due);
        QCOMPARE(d.cashText(), prefill);
        // replacing means the prefill is still untouched, so the next key starts a new amount.
        // That is why typing the prefill's characters below rebuilds it exactly.
        QVERIFY(d.replacing());
        QVERIFY(d.enough());
        QCOMPARE(d.shortLine(), QString());
        QCOMPARE(d.change(), 0.0);
        QVERIFY(d.answer(true).has_value());
        // Typed by hand, the shown amount pays too.
        PaymentPad byHand(total, "USD");
        byHand.setCurrency(currency);
        for (const QChar c : prefill)
            byHand.press(QString(c));
        QCOMPARE(byHand.cashText(), prefill);
        QVERIFY(byHand.enough());
    }

    void dialogArithmetic() {
        // Due 12.345 shows as 12.35. The first key replaces the prefill, so typing 2 then 0 gives
        // 20 and change of 20 - 12.35 = 7.65.
        PaymentPad d(12.345, "USD");
        QCOMPARE(d.heading(), "Pay by cash");
        d.press("2");
        d.press("0");
        QCOMPARE(d.change(), 7.65);

        PaymentPad khr(2.5, "USD");
        khr.setCurrency("KHR");
        khr.press("5");
        khr.press(".");
        QCOMPARE(khr.cashText(), "5"); // no point in riel

        // 9.99 against 10 is short by 0.01, and answer(false) returns nothing for a short amount.
        const PaymentPad shortBy = typed(10, "USD", {"9", ".", "9", "9"});
        QVERIFY(!shortBy.enough());
        QCOMPARE(shortBy.shortBy(), 0.01);
        QCOMPARE(shortBy.shortLine(), "Short by 0.01 — accepting less creates an unpaid invoice");
        QCOMPARE(shortBy.answer(false), std::nullopt);
    }

    void dialogKeys_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        // The total 3 prefills "3.00", which the first key replaces or, for ⌫, clears.
        QTest::newRow("first key replaces") << QStringList{"7"} << "7";
        QTest::newRow("backspace first empties") << QStringList{"⌫"} << "";
        QTest::newRow("then deletes") << QStringList{"1", "2", "⌫"} << "1";
        QTest::newRow("lone zero replaced") << QStringList{"0", "5"} << "5";
        QTest::newRow("point on empty") << QStringList{"."} << "0.";
        QTest::newRow("one point only") << QStringList{"1", ".", "5", "."} << "1.5";
        // At most two digits follow the point, so the third 9 is dropped.
        QTest::newRow("cents at most") << QStringList{"9", ".", "9", "9", "9"} << "9.99";
        QTest::newRow("000") << QStringList{"2", "000"} << "2000";
        // The text is capped at 12 characters, so the 13th key is ignored.
        QTest::newRow("13th character refused")
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1", "2", "3"}
            << "123456789012";
        // A 000 that would take ten characters to 13 is refused whole, not cut to fit.
        QTest::newRow("000 past 12 refused")
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "000"} << "1234567890";
    }
    void dialogKeys() {
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        QCOMPARE(typed(3, "USD", keys).cashText(), text);
    }

    void payingWritesTheInvoice() {
        // Store VAT of 10 % applies because the order sets no VAT of its own.
        Till till({{"vat_on", "1"}, {"vat_value", "10"}});
        TableOrder& o = till.openTable(4, {line("Pho", 3.5, 2), line("Tea", 1)});
        o.lines[0].productId = "1001";
        o.lines[0].variationId = "v-x";
        o.customer = "An";
        o.surcharge = 1;
        o.disc = 10;
        // The edited order is also stored as an open order, so the later check that openOrders is
        // empty proves that paying deletes the stored copy.
        await(till.db.saveOpenOrder(4, QString::fromUtf8(toDocument(o))));
        const BillFigures f = till.s.figures();
        // Cash in riel: 40000 tendered, and change of 40000 - 9.02 × 4000 = 40000 - 36080 = 3920.
        till.port.payments.push_back(
            PaymentAnswer{"cash", "KHR", 40000, 40000 - roundMoney(f.total * 4000), false});

        await(till.payment.pay());
        QCOMPARE(till.port.asked.first(), QStringLiteral("pay: %1 USD").arg(f.total));
        const QList<QJsonObject> inv = till.invoices();
        QCOMPARE(inv.size(), 1);
        const QJsonObject r = inv.first();
        // The invoice record has exactly 14 keys, so adding or dropping a field fails here.
        QCOMPARE(r.keys().size(), 14);
        QCOMPARE(r.value("invoice_code").toString(), "BL.250314.3.2.00001");
        QCOMPARE(r.value("location_id").toInt(), 40);
        QCOMPARE(r.value("status").toString(), "final");
        QCOMPARE(r.value("order_code").toString(), "DH.250314.3.2.00001");
        QCOMPARE(r.value("transaction_date").toString(), "2025-03-14 12:00:00");
        QCOMPARE(r.value("table_name").toString(), "Table 4");
        QCOMPARE(r.value("customer_name").toString(), "An");
        QVERIFY(r.value("order_note").isNull());
        QCOMPARE(r.value("surcharge").toDouble(), 1.0);
        // 8.00 less 10 % = 7.20, + 1.00 = 8.20, VAT 0.82
        QCOMPARE(r.value("total_before_tax").toDouble(), 8.2);
        QCOMPARE(r.value("tax_amount").toDouble(), 0.82);
        QCOMPARE(r.value("final_total").toDouble(), 9.02);
        const QJsonObject item = r.value("items").toArray().first().toObject();
        QCOMPARE(item.value("product_id").toInt(), 1001); // integer when it is one
        // A variation id that is not an integer stays a string.
        QCOMPARE(item.value("variation_id").toString(), "v-x");
        QCOMPARE(item.value("quantity").toInt(), 2);
        QVERIFY(item.value("tax_id").isNull());
        const QJsonObject pay = r.value("payments").toArray().first().toObject();
        QCOMPARE(pay.value("currency").toString(), "KHR");
        QCOMPARE(pay.value("amount").toDouble(), 36080.0); // riel, totals stay in dollars
        QCOMPARE(till.journal.lineCount(), 1);

        // The table is free, in memory and on disk; the takings have the sale.
        QVERIFY(!till.s.book.isOpen(4));
        // peek on a freed table yields an order with no uuid.
        QCOMPARE(till.s.peek(4).uuid, std::nullopt);
        QVERIFY(await(till.db.openOrders()).isEmpty());
        QCOMPARE(till.shift.saleCount(), 1);
        QCOMPARE(till.shift.lastSale().value("code").toString(), "BL.250314.3.2.00001");
        const QJsonObject log = till.logs().last();
        QCOMPARE(log.value("action").toString(), "payment");
        // new_value shows tendered and change in the paid currency with two decimals, while amount
        // holds the dollar total.
        QCOMPARE(log.value("new_value").toString(),
                 QStringLiteral("tendered 40000.00 KHR · change %1 KHR").arg(m2(40000 - 36080.0)));
        QCOMPARE(log.value("amount").toDouble(), 9.02);
        QCOMPARE(log.value("order_code").toString(), "DH.250314.3.2.00001");
        QCOMPARE(log.value("table_name").toString(), "Table 4");
        QCOMPARE(log.value("user_name").toString(), "Lan");
        QCOMPARE(log.value("acted_at").toString(), "2025-03-14 12:00:00");
        // The log is queued right behind its invoice, and the journal line carries both, so
        // that an invoice brought back after a crash has its log.
        const auto queued = await(till.db.pendingBatch(10));
        QCOMPARE(queued.size(), 2);
        QCOMPARE(queued[0].syncType, "invoice");
        QCOMPARE(queued[1].syncType, "order_log");
        // The journal's last line carries the queued log under order_log, with the same uuid and
        // the same payload.
        const QJsonObject journaled = QJsonDocument::fromJson(till.journal.lastLines().last())
                                          .object()
                                          .value("order_log")
                                          .toObject();
        QCOMPARE(journaled.value("uuid").toString(), queued[1].uuid);
        QCOMPARE(journaled.value("payload").toObject(), log);

        // The next invoice of the day takes the next number; the next day starts again.
        till.openTable(4, {line("Tea", 1)});
        // The second sale is paid by vietqr, which the invoice records as bank_transfer.
        till.port.payments.push_back(PaymentAnswer{"vietqr", "USD", 1, 0, false});
        await(till.payment.pay());
        QCOMPARE(till.invoices().last().value("invoice_code").toString(), "BL.250314.3.2.00002");
        QCOMPARE(till.invoices()
                     .last()
                     .value("payments")
                     .toArray()
                     .first()
                     .toObject()
                     .value("method")
                     .toString(),
                 "bank_transfer");
        // Advancing the clock one day resets the invoice counter to 00001 in the new day's code.
        till.clock.advance(24 * 3600 * 1000);
        till.openTable(4, {line("Tea", 1)});
        till.port.payments.push_back(PaymentAnswer{"cash", "USD", 1, 0, false});
        await(till.payment.pay());
        QCOMPARE(till.invoices().last().value("invoice_code").toString(), "BL.250315.3.2.00001");
    }

    // What the staff can do while a payment is still being stored or its bill prints: the paid
    // order is off the table from the moment the invoice is stored, so a second PAY finds
    // nothing to pay, new guests' lines stay, and Lock saves no paid order.
    void paidTableIsFreeAtOnce_data() {
        QTest::addColumn<bool>("whilePrinting"); // else while the invoice is being stored
        QTest::addColumn<QString>("meanwhile");
        // Each of the three actions runs at one of two moments: right after pay starts and waits
        // on the database, or when a redraw shows the bill printer busy.
        for (const bool printing : {false, true}) {
            const char* when = printing ? "while the bill prints" : "while storing";
            QTest::addRow("second PAY %s", when) << printing << "pay";
            QTest::addRow("new guests' line %s", when) << printing << "add";
            QTest::addRow("Lock %s", when) << printing << "lock";
        }
    }
    void paidTableIsFreeAtOnce() {
        QFETCH(bool, whilePrinting);
        QFETCH(QString, meanwhile);
        PrinterProcess printer;
        QVERIFY(printer.started());
        Till till({{"seller_provisional", "0"}});
        await(PrinterConfig(till.db).saveBill({{"ip", "127.0.0.1"}, {"port", printer.port()}}));
        OpenTableSync sync(till.s, till.session);
        SessionActions actions(till.s, sync, {});
        const TableOrder& paid = till.openTable(3, {line("Pho", 3.5, 2)});
        // Storing the order on disk lets the Lock case check that the paid table is gone from
        // open_orders when lockTill runs.
        await(till.db.saveOpenOrder(3, QString::fromUtf8(toDocument(paid))));
        // One answer: a second PAY meanwhile finds the table paid and asks nothing.
        till.port.payments = {PaymentAnswer{"cash", "USD", 10, 3, true}};
        qint64 storedAtLock = -1;
        // lockTill is replaced so that it records the stored table count at that moment.
        till.s.lockTill = [&] { storedAtLock = storedTables(till.db.path()); };

        std::optional<QCoro::Task<>> other;
        bool tableWasFree = false;
        const auto act = [&] {
            // Recorded before acting: in either phase, the paid order must already be off table 3.
            tableWasFree = !till.s.book.isOpen(3);
            if (meanwhile == "pay") {
                other.emplace(till.payment.pay());
            } else if (meanwhile == "add") {
                // book.order(3) starts a fresh order on the freed table, and changed(3) reports
                // the edit to the selling state.
                TableOrder& next = till.s.book.order(3);
                next.openedAt = till.clock.now();
                next.lines.append(line("Tea", 1));
                till.s.changed(3);
            } else {
                other.emplace(actions.lockTill());
            }
        };
        bool acted = false;
        // The hook acts once, on the first redraw that shows the bill printing, and only in the
        // printing rows.
        QObject::connect(&till.s, &SellingState::redraw, [&] {
            if (whilePrinting && !acted && till.print.billState() == PrintBtnState::printing) {
                acted = true;
                act();
            }
        });
        auto payment = till.payment.pay(); // waits for the database now
        // In the storing rows, act runs while the payment task is suspended on the database.
        if (!whilePrinting) {
            acted = true;
            act();
        }
        // Both tasks are awaited, so the second PAY or the lock has finished before the checks.
        await(std::move(payment));
        if (other)
            await(std::move(*other));
        QVERIFY(acted);
        QVERIFY(tableWasFree);

        QCOMPARE(till.invoices().size(), 1);
        QCOMPARE(till.shift.saleCount(), 1);
        // Print job 1 is the paid order's bill and must not pick up the Tea line added meanwhile.
        QVERIFY(printer.jobText(1).contains("Pho")); // the paid order's bill
        QVERIFY(!printer.jobText(1).contains("Tea"));
        if (meanwhile == "pay")
            QCOMPARE(till.port.asked.filter(QStringLiteral("pay:")).size(), 1); // no 2nd dialog
        if (meanwhile == "add") {
            // The new guests' order keeps only its own line and does not inherit the paid order's
            // bill-printed mark.
            QCOMPARE(till.s.peek(3).lines, QList<CartLine>{line("Tea", 1)});
            QVERIFY(!till.s.book.billPrinted.contains(3));
        } else {
            QVERIFY(!till.s.book.isOpen(3));
        }
        // Zero rows on disk at lock time means Lock did not save the paid order back.
        if (meanwhile == "lock")
            QCOMPARE(storedAtLock, 0);
    }

    // A second PAY, or a double tap, while the payment dialog of the table is open is refused
    // by the payment itself, whatever the dialog does: one dialog, one invoice.
    void secondPayWhileTheDialogIsOpen() {
        Till till;
        till.openTable(3, {line("Pho", 3.5, 2)});
        till.port.payments = {PaymentAnswer{"cash", "USD", 10, 3, false}};
        std::optional<QCoro::Task<>> second;
        bool pressed = false;
        // whilePaying runs while the first payment's dialog is open. The pressed guard limits it
        // to one second PAY.
        till.port.whilePaying = [&] {
            if (pressed)
                return;
            pressed = true;
            second.emplace(till.payment.pay());
        };
        await(till.payment.pay());
        // The second task must have been started from inside the first payment's dialog.
        QVERIFY(second);
        await(std::move(*second));
        QCOMPARE(till.port.asked.filter(QStringLiteral("pay:")).size(), 1);
        QVERIFY(till.port.snacks.contains("Table 3 is already being paid"));
        QCOMPARE(till.invoices().size(), 1);
        QVERIFY(!till.s.book.isOpen(3));
    }

    // A payment the database could not store leaves the order on its table, says so, and
    // leaves nothing that a restart would turn into a sale; paying again takes the same number.
    void failedStoreKeepsTheOrder_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("queue insert fails") << "insert";
        QTest::newRow("commit fails") << "commit";
    }
    void failedStoreKeepsTheOrder() {
        QFETCH(QString, fault);
        Till till;
        const TableOrder before = till.openTable(3, {line("Pho", 3.5, 2)});
        // The bill-printed mark is set first, so the state check below shows that a failed store
        // keeps it.
        till.s.book.billPrinted.insert(3);
        // setPaymentFault makes either the queue insert or the commit fail while the payment is
        // stored.
        await(setPaymentFault(till.db, fault));
        till.port.payments = {PaymentAnswer{"cash", "USD", 10, 3, false}};
        await(till.payment.pay());
        // The order compares equal to the copy taken before paying, field for field.
        QCOMPARE(till.s.peek(3), before);
        QCOMPARE(till.s.book.stateOf(3), TableState::billPrinted);
        QVERIFY(till.invoices().isEmpty());
        QVERIFY(till.shift.saleCount() == 0);
        QVERIFY(till.port.snacks.last().startsWith("Payment not saved"));

        // With the fault cleared, the retry still gets invoice 00001, so the failed attempt used
        // no number.
        await(setPaymentFault(till.db, "none"));
        till.port.payments = {PaymentAnswer{"cash", "USD", 10, 3, false}};
        await(till.payment.pay());
        QCOMPARE(till.invoices().size(), 1);
        QCOMPARE(till.invoices().first().value("invoice_code").toString(), "BL.250314.3.2.00001");
        QVERIFY(!till.s.book.isOpen(3));
        // A result of 0 shows the journal holds nothing that a restart would add as a sale.
        QCOMPARE(await(till.db.restoreFromJournal(till.journal, 40)), 0); // nothing to bring back
    }

    void closedDialogOrNoItemsChangeNothing() {
        Till till;
        // Table 2 is current but has no order, so pay shows only the No items snack and asks
        // nothing else.
        till.s.book.current = 2;
        await(till.payment.pay());
        QCOMPARE(till.port.asked, QStringList{"snack: No items"});
        till.openTable(2, {line("Pho", 3)});
        // A nullopt answer is a dialog closed without paying: the table stays open and no invoice
        // is written.
        till.port.payments.push_back(std::nullopt);
        await(till.payment.pay()); // closed without paying
        QVERIFY(till.s.book.isOpen(2));
        QVERIFY(till.invoices().isEmpty());
    }

    // A bill prints after payment when the answer asks for it (payAndPrint) or when
    // print_sell_invoice is on. Either way, a print_provisional action is also logged.
    void printingAfterPayment_data() {
        QTest::addColumn<bool>("always");
        QTest::addColumn<bool>("payAndPrint");
        QTest::addColumn<bool>("printed");
        QTest::newRow("Pay") << false << false << false;
        QTest::newRow("Pay + Print") << false << true << true;
        QTest::newRow("Pay, store prints every sale") << true << false << true;
    }
    void printingAfterPayment() {
        QFETCH(bool, always);
        QFETCH(bool, payAndPrint);
        QFETCH(bool, printed);
        PrinterProcess printer;
        QVERIFY(printer.started());
        Till till({{"print_sell_invoice", always ? "1" : "0"}, {"seller_provisional", "0"}});
        await(PrinterConfig(till.db).saveBill(
            {{"ip", "127.0.0.1"}, {"port", printer.port()}, {"paper", "K80"}}));
        till.openTable(3, {line("Pho", 3.5, 2)});
        till.port.payments.push_back(PaymentAnswer{"cash", "USD", 10, 3, payAndPrint});
        await(till.payment.pay());
        QCOMPARE(till.port.snacks.contains("Bill printed ✓"), printed);
        QCOMPARE(till.actions().contains("print_provisional"), printed);
        if (printed) {
            QVERIFY(!printer.job(1).isEmpty());
            const QString bill = printer.jobText(1);
            QVERIFY(bill.contains("Pho"));
            // The guest's receipt names the invoice the server and the lookup know, and the
            // cash: not the order code.
            QVERIFY2(bill.contains("BL.250314.3.2.00001"), qPrintable(bill));
            QVERIFY(!bill.contains("DH."));
            // The receipt shows 10.00 tendered and change of 10 - 3.5 × 2 = 3.00.
            QVERIFY(bill.contains("10.00 USD"));
            QVERIFY(bill.contains("3.00 USD"));
        }
        QVERIFY(!till.s.book.isOpen(3));
    }

    void provisionalBill() {
        PrinterProcess printer;
        // With confirm_print on, the bill waits for a dialog naming the table and total (3.5 × 2 =
        // 7.00), and dialogs supplies that yes.
        Till till({{"confirm_print", "1"}, {"invoice_copies", "2"}});
        till.openTable(6, {line("Pho", 3.5, 2)});
        till.port.dialogs = {true};
        // This first attempt has no printer set up, so it ends with the setup snack after the
        // dialog.
        await(till.print.printBill()); // no printer set up
        QCOMPARE(till.port.asked.last(), "snack: No bill printer IP — open ⚙ Printer Setting");
        QCOMPARE(till.port.asked.first(), "dialog: Print the bill? | Table 6 · 7.00 USD");
        await(PrinterConfig(till.db).saveBill({{"ip", "127.0.0.1"}, {"port", printer.port()}}));
        till.port.dialogs = {true};
        await(till.print.printBill());
        QCOMPARE(till.print.billState(), PrintBtnState::ok);
        QCOMPARE(till.s.book.stateOf(6), TableState::billPrinted);
        // invoice_copies is 2, and the check reads the second job.
        QVERIFY(!printer.job(2).isEmpty());
        QVERIFY(printer.jobText(2).contains("Table 6"));

        // With seller_provisional 0, the first message that printBill shows quotes the action
        // name.
        Till staff({{"seller_provisional", "0"}});
        staff.openTable(1, {line("Tea", 1)});
        await(staff.print.printBill());
        QVERIFY(staff.port.asked.first().contains("\"print a provisional bill\""));
    }

    // The store's paper width wins over the one saved with the bill template, for bills and
    // reprints alike (both print the screen's current template); no store settings, no change.
    void storePaperWidthSetsTheBill_data() {
        QTest::addColumn<QString>("storeSettings");
        QTest::addColumn<QString>("templatePaper");
        QTest::addColumn<QString>("paper");
        QTest::newRow("58 mm store, 80 mm template") << R"({"sell_paper":"58mm"})"
                                                     << "K80"
                                                     << "K58";
        QTest::newRow("80 mm store, 58 mm template") << R"({"sell_paper":"80mm"})"
                                                     << "K58"
                                                     << "K80";
        // Store settings that exist but name no width give K80, not the template's K58. Only a
        // store with no settings at all keeps the template width.
        QTest::newRow("store without a paper width") << R"({"vat_on":"0"})"
                                                     << "K58"
                                                     << "K80";
        QTest::newRow("no store settings") << ""
                                           << "K58"
                                           << "K58";
    }
    void storePaperWidthSetsTheBill() {
        QFETCH(QString, storeSettings);
        QFETCH(QString, templatePaper);
        QFETCH(QString, paper);
        PrinterProcess printer;
        QVERIFY(printer.started());
        Shop shop;
        await(PrinterConfig(shop.db).saveBill({{"ip", "127.0.0.1"}, {"port", printer.port()}}));
        // An empty row leaves cai_dat_quan unset, which is the no-store-settings case.
        if (!storeSettings.isEmpty())
            await(shop.db.setSetting("cai_dat_quan", storeSettings));
        BillTemplate stored = BillTemplate::defaults();
        stored.paper = templatePaper;
        // The template with the row's paper is stored under mau_hoa_don, and loadStoredConfig must
        // read both keys to pick the width.
        await(shop.db.setSetting("mau_hoa_don", stored.toJson()));
        // Built from the shop's parts with the remaining dependencies null, the core only loads
        // the config and prints.
        SellingCore core({shop.db, shop.session, shop.clock, shop.port, shop.launcher, nullptr,
                          nullptr, nullptr, nullptr, nullptr, QString()});
        await(core.loadStoredConfig());
        QCOMPARE(core.state.billTemplate.paper, paper);

        core.state.book.current = 5;
        TableOrder& o = core.state.book.order(5);
        o.openedAt = shop.clock.now().addSecs(-600);
        o.openedBy = 5;
        o.code = "DH.250314.3.2.00001";
        o.lines = {line("Pho bo tai nam", 3.5, 2), line("Iced coffee with condensed milk", 1.25)};
        await(core.print.printBill());
        QCOMPARE(core.print.billState(), PrintBtnState::ok);
        const QByteArray bytes = printer.job(1);
        // A full-width rule is a line of dashes, 32 on K58 paper and 42 on K80, and the other
        // width must not appear at all.
        const int width = paper == "K58" ? 32 : 42;
        const QStringList printed = printer.jobText(1).split('\n');
        const auto rule = [&](int n) {
            return std::count_if(printed.cbegin(), printed.cend(),
                                 [n](const QString& l) { return l.trimmed() == QString(n, '-'); });
        };
        QVERIFY(rule(width) > 0);
        QCOMPARE(rule(width == 32 ? 42 : 32), 0);
        // One row also compares the exact bytes with a stored golden file.
        if (QTest::currentDataTag() == QByteArray("58 mm store, 80 mm template"))
            compareGolden(bytes, "store_58mm_bill.bin");
    }

    // The serving and bill-printed marks of a finished print go to the order that was printed:
    // to its new table when it moved meanwhile, to none when it was paid or voided.
    void printMarksFollowTheOrder_data() {
        QTest::addColumn<bool>("kitchen"); // else the provisional bill
        QTest::addColumn<QString>("meanwhile");
        for (const bool kitchen : {true, false})
            for (const char* m : {"paid", "paid, new guests", "voided", "moved"})
                QTest::addRow("%s, %s", kitchen ? "kitchen" : "bill", m) << kitchen << m;
    }
    void printMarksFollowTheOrder() {
        QFETCH(bool, kitchen);
        QFETCH(QString, meanwhile);
        PrinterProcess printer;
        QVERIFY(printer.started());
        Till till({{"seller_provisional", "1"}});
        await(PrinterConfig(till.db).saveBill({{"ip", "127.0.0.1"}, {"port", printer.port()}}));
        // A kitchen printer for the Soup category uses the same fake printer. The Pho line is put
        // in that category so the kitchen print has work to do.
        await(PrinterConfig(till.db).saveKitchen(
            {KitchenPrinter{"Bep", "127.0.0.1", printer.port(), {"Soup"}, true}}));
        CartLine pho = line("Pho", 3.5, 2);
        pho.category = "Soup";
        till.openTable(3, {pho});
        bool acted = false;
        // On the first redraw that shows the chosen print running, the order is paid, paid and
        // replaced, voided or moved to table 8 before the print finishes.
        QObject::connect(&till.s, &SellingState::redraw, [&] {
            const bool printing = (kitchen ? till.print.kitchenState() : till.print.billState()) ==
                                  PrintBtnState::printing;
            if (!printing || acted)
                return;
            acted = true;
            if (meanwhile.startsWith("paid")) {
                till.s.book.clearTable(3, false);
                if (meanwhile.endsWith("new guests")) {
                    // One minute on, the new guests' order also has a later opening time than the
                    // printed one.
                    till.clock.advance(60 * 1000);
                    CartLine tea = line("Tea", 1);
                    tea.category = "Soup";
                    till.openTable(3, {tea});
                }
            } else if (meanwhile == "voided") {
                till.s.book.clearTable(3, true);
            } else {
                till.s.book.moveTable(3, 8, till.s.codes, till.clock.now(), 3, 2);
            }
        });
        await(kitchen ? till.print.printKitchen() : till.print.printBill());
        QVERIFY(acted);
        QCOMPARE(kitchen ? till.print.kitchenState() : till.print.billState(), PrintBtnState::ok);
        // Only a move leaves the printed order somewhere, on table 8. A holder of 0 matches
        // neither table checked.
        const qint64 holder = meanwhile == "moved" ? 8 : 0;
        for (const qint64 t : {3, 8}) {
            const TableOrder& o = till.s.peek(t);
            const bool marked = t == holder;
            // Serving and kitchenSent come only from the kitchen print and bill-printed only from
            // the bill, each only on the table that holds the printed order.
            QCOMPARE(o.serving, kitchen && marked);
            QCOMPARE(till.s.book.billPrinted.contains(t), !kitchen && marked);
            for (const CartLine& l : o.lines)
                QCOMPARE(l.kitchenSent, kitchen && marked);
        }
    }

    // The shift's sales live in the store database: a lock (a new screen over the same store)
    // or a restart keeps them for the Z report, and riel cash is counted apart from dollars.
    void shiftOutlivesTheScreen() {
        Till till;
        // The opening float is typed with a decimal comma and read as 12.5.
        till.port.numbers = {"12,50"};
        await(till.shift.start());
        QCOMPARE(till.shift.openingFloat(), 12.5);
        till.openTable(1, {line("Pho", 3.5, 2)});
        till.port.payments.push_back(PaymentAnswer{"cash", "USD", 10, 3, false});
        await(till.payment.pay());
        // Tea at 1.2345 is 4938 riel after × 4000 and rounding, so 5000 tendered leaves 62.
        till.openTable(2, {line("Tea", 1.2345)});
        till.port.payments.push_back(PaymentAnswer{"cash", "KHR", 5000, 62, false});
        await(till.payment.pay());
        till.openTable(3, {line("Rice", 2)});
        till.port.payments.push_back(PaymentAnswer{"bank_transfer", "USD", 2, 0, false});
        await(till.payment.pay());
        QCOMPARE(till.shift.saleCount(), 3);

        // A screen that takes a payment before the stored sales are read back counts each sale
        // once: one it stored already, and a new one.
        {
            // early has the first stored sale added by hand before load. load must not count it
            // again, so orders come to 4, not 5.
            Shift early(till.s);
            early.addSale(await(till.db.shiftSales()).first().sale);
            const PaymentAnswer paid{"cash", "USD", 1, 0, false};
            early.addSale(shiftSale("BL.new", BillFigures{.total = 1}, paid, settle(paid, 1),
                                    till.clock.now()));
            await(early.load());
            QCOMPARE(early.figures().orders, 4);
            QCOMPARE(early.figures().sales, roundMoney(7.0 + 1.2345 + 2 + 1));
            QCOMPARE(early.lastSale().value("code").toString(), "BL.new");
        }

        // The next screen after "Lock the till" and a sign-in.
        Shift after(till.s);
        await(after.load());
        QCOMPARE(after.openedAt(), till.shift.openedAt());
        QVERIFY(after.started());
        const ShiftFigures f = after.figures();
        QCOMPARE(f.orders, 3);
        // Sales sum the dollar totals without rounding to cents, with the riel sale counted at its
        // dollar total of 1.2345.
        QCOMPARE(f.sales, 7.0 + 1.2345 + 2);
        QCOMPARE(f.cash, 7.0);
        // Riel cash is kept in whole riel, apart from the dollar cash.
        QCOMPARE(f.cashRiel, 4938);
        QCOMPARE(f.transfer, 2.0);
        QCOMPARE(f.openingFloat, 12.5);
        // Opening float 12.5 plus 7.0 dollar cash; the 4938 riel and the 2.0 transfer are left
        // out.
        QCOMPARE(f.expected(), 19.5); // the dollar drawer: no riel in it

        bool locked = false;
        till.s.lockTill = [&] { locked = true; };
        // endSessions holds the figures that ending the session gets back. Ending the session then
        // calls the replaced lockTill.
        till.port.endSessions = {f};
        await(after.endSession());
        QVERIFY(locked);
        // The Z report closed the shift: the next one starts empty, with no float.
        Shift next(till.s);
        await(next.load());
        QCOMPARE(next.figures().orders, 0);
        QCOMPARE(next.openingFloat(), 0.0);
        QVERIFY(!next.started());
    }

    void endOfDay() {
        PrinterProcess printer;
        Till till;
        await(PrinterConfig(till.db).saveBill({{"ip", "127.0.0.1"}, {"port", printer.port()}}));
        // Adds a sale straight to the shift, without going through Payment, each paid exactly with
        // no change.
        const auto sale = [&](double total, const char* method) {
            const PaymentAnswer paid{method, "USD", total, 0, false};
            till.shift.addSale(shiftSale("BL.1", BillFigures{.total = total}, paid,
                                         settle(paid, total), till.clock.now()));
        };
        QCOMPARE(till.shift.figures().orders, 0);
        QCOMPARE(till.shift.figures().difference(), 0.0);
        sale(10, "cash");
        sale(5.5, "cash");
        // The vietqr sale is counted under transfer.
        sale(4, "vietqr");
        const ShiftFigures f = till.shift.figures();
        QCOMPARE(f.sales, 19.5);
        QCOMPARE(f.cash, 15.5);
        QCOMPARE(f.transfer, 4.0);
        // counted starts at the cash total, so the drawer difference is 0 until something else is
        // typed.
        QCOMPARE(f.counted, 15.5);

        bool locked = false;
        till.s.lockTill = [&] { locked = true; };
        ShiftFigures typedIn = f;
        typedIn.openingFloat = 100;
        // Expected cash is now 100 float + 15.5 cash = 115.5 and counted is 114, so the difference
        // is -1.50, as the log shows.
        typedIn.counted = 114;
        // beforeClosing asks for the Z report with the typed figures before the session closes.
        till.port.beforeClosing = [&](const EndSessionAsk& ask) { ask.printZ(typedIn); };
        till.port.endSessions = {typedIn};
        await(till.shift.endSession());
        // QTRY_COMPARE polls, since the print's success snack can arrive after endSession has
        // returned.
        QTRY_COMPARE(till.port.snacks.value(0), "Z-report printed ✓");
        QVERIFY(!printer.job(1).isEmpty());
        QVERIFY(printer.jobText(1).contains("BAO CAO KET CA (Z)"));
        QVERIFY(locked);
        // Ending the session empties the shift's sales.
        QVERIFY(till.shift.saleCount() == 0);
        const QJsonObject log = till.logs().last();
        QCOMPARE(log.value("action").toString(), "end_session");
        QCOMPARE(log.value("new_value").toString(), "3 orders • drawer diff -1.50");
        QCOMPARE(log.value("amount").toDouble(), 19.5);
    }
};

// Returns a new parentless test object; the caller owns it.
QObject* makePaymentTest() {
    return new TestPayment;
}
#include "tst_payment.moc"
