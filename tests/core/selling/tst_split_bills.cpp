/*
 * Tests paying and splitting a bill. It covers the payment pad's reading of tenders and the
 * settlement of an accepted payment into invoice payments, drawer money and riel rounding. It also
 * covers the share figures of a split, and the whole pay-and-split flow through the Till fixture.
 * Till adds an invoice journal, print actions and a Payment to the Shop fixture, and routes order
 * edits' bill payments into that Payment, so splitBill ends in real invoices. Dialog answers come
 * from the fixture's scripted port, and invoices are read back from the database's pending sync
 * queue.
 */
#include "selling_fixture.h"

#include "db/invoice_journal.h"
#include "printing/documents.h"
#include "selling/bill_split.h"
#include "selling/order_edits.h"
#include "selling/payment.h"
#include "selling/print_actions.h"
#include "selling/settlement.h"

#include <QCryptographicHash>

using namespace kivora;
using namespace kivora::test;

namespace {
// Members are built in declaration order, so journal and print exist before payment takes print
// and before the constructor body uses journal.
struct Till : Shop {
    InvoiceJournal journal{paths};
    PrintActions print{s};
    Payment payment{s, shift, print};
    explicit Till(bool manager = false, QHash<QString, QString> settings = {})
        : Shop(manager, std::move(settings)) {
        // Points the selling state at this fixture's journal. The pointer is valid only as long as
        // the Till lives.
        s.journal = &journal;
        // splitBill hands each plan here, so bills of a split are paid by the same Payment that
        // pays a whole table.
        edits.payBills = [this](SplitPlan p) { return payment.payBills(std::move(p)); };
    }
    QList<QJsonObject> invoices() {
        QList<QJsonObject> out;
        // Reads at most 1000 pending sync items and keeps only those typed invoice, parsed from
        // their JSON payload.
        for (const SyncQueueData& d : await(db.pendingBatch(1000)))
            if (d.syncType == QLatin1String("invoice"))
                out << QJsonDocument::fromJson(d.payload.toUtf8()).object();
        return out;
    }
};

// Drives the payment dialog's state: "usd=5" and "khr=20000" type into a cash row, "card=4"
// (or "bank_transfer=", "prepaid=") picks that method and types into its row, "pick=KHR"
// only taps a row, "change=USD" asks for the change in dollars.
PaymentPad drive(double total, const QStringList& steps) {
    // Dollars are the bill's currency, and the three listed methods are offered next to cash.
    PaymentPad pad(
        total, QStringLiteral("USD"),
        {QStringLiteral("bank_transfer"), QStringLiteral("card"), QStringLiteral("prepaid")});
    for (const QString& step : steps) {
        const QString what = step.section('=', 0, 0);
        // section with index 1 takes everything after the first '=', so a step such as
        // bank_transfer= selects the method and types nothing.
        const QString value = step.section('=', 1);
        if (what == QLatin1String("change")) {
            pad.setChangeCurrency(value);
            continue;
        }
        if (what == QLatin1String("pick")) {
            pad.setCurrency(value);
            continue;
        }
        // A cash step switches to that currency's row; any other name selects that payment method.
        if (what == QLatin1String("usd") || what == QLatin1String("khr"))
            pad.setCurrency(what.toUpper());
        else
            pad.setMethod(what);
        // Each character is pressed as one key, as on the keypad, so 10050 is five presses.
        for (const QChar c : value)
            pad.press(QString(c));
    }
    return pad;
}

QString paymentsText(const QList<Tender>& payments) {
    QStringList out;
    for (const Tender& t : payments)
        out << QStringLiteral("%1 %2 %3").arg(t.method, t.currency, decimalText(t.amount));
    return out.join(QStringLiteral(", "));
}

double sumTotals(const QList<BillFigures>& f) {
    double sum = 0;
    for (const BillFigures& b : f)
        sum += b.total;
    // Rounded so a sum of floating shares compares equal to a bill total.
    return roundMoney(sum);
}
} // namespace

class TestSplitBills : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { isolateEnvironment(); }
    void cleanup() { verifyScriptsUsed(); }

    // Dollars, riel, a card or a transfer, alone or mixed: what is still due, whether it is
    // enough (the enabled button is the accepted payment), the change, and what the invoice
    // and the drawer get.
    void tendersAndTheirSettlement_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("enough");
        QTest::addColumn<QString>("change");   // amount and currency
        QTest::addColumn<QString>("stillDue"); // USD · KHR
        QTest::addColumn<QString>("payments"); // on the invoice
        QTest::addColumn<double>("drawerUsd");
        QTest::addColumn<qint64>("drawerRiel");
        QTest::addColumn<qint64>("roundingRiel");
        const QStringList none;
        // The rows imply 4000 riel to the dollar (39564 riel pays 9.891), so 0.891 is 3564 riel.
        // Paying 5000 leaves 1436, handed back as 1500, so the drawer keeps 3500 and rounding is
        // -64.
        QTest::newRow("a 20-dollar note and riel, change in riel")
            << 20.891 << QStringList{"usd=20", "khr=5000"} << true << "1500 KHR"
            << "0.00 · 0"
            << "cash USD 20.0, cash KHR 3564.0" << 20.0 << 3500LL << -64LL;
        // 20 - 12.345 gives change 7.65. The drawer counts the shown 12.35, which is 0.005 more,
        // or +20 riel of rounding.
        QTest::newRow("dollars only: change in dollars, cents as shown")
            << 12.345 << QStringList{"usd=20"} << true << "7.65 USD"
            << "0.00 · 0"
            << "cash USD 12.345" << 12.35 << 0LL << 20LL;
        // A change of 7.655 is 30620 riel, paid as 30600. The drawer keeps all 20 dollars and pays
        // riel out, leaving +20 riel of rounding.
        QTest::newRow("dollars, change asked in riel")
            << 12.345 << QStringList{"usd=20", "change=KHR"} << true << "30600 KHR"
            << "0.00 · 0"
            << "cash USD 12.345" << 20.0 << -30600LL << 20LL;
        // 2.5 is 10000 riel, and 50 over is paid back as a 100 note. That leaves 9950 in the
        // drawer, 50 below the amount due.
        QTest::newRow("riel change rounds up to the 100 note")
            << 2.5 << QStringList{"khr=10050"} << true << "100 KHR"
            << "0.00 · 0"
            << "cash KHR 10000.0" << 0.0 << 9950LL << -50LL;
        QTest::newRow("the exact riel pays") << 9.891 << QStringList{"khr=39564"} << true << "0 KHR"
                                             << "0.00 · 0"
                                             << "cash KHR 39564.0" << 0.0 << 39564LL << 0LL;
        // 5 dollars and 19000 riel leave 564 riel due, shown as 0.15 in dollars, so nothing is
        // settled.
        QTest::newRow("a mix still short")
            << 9.891 << QStringList{"usd=5", "khr=19000"} << false << "0 KHR"
            << "0.15 · 564"
            << "" << 0.0 << 0LL << 0LL;
        // Tapping the riel row after 5 dollars fills it with the 19564 still due, which then
        // counts as handed over.
        QTest::newRow("the riel row suggests the rest")
            << 9.891 << QStringList{"usd=5", "pick=KHR"} << true << "0 KHR"
            << "0.00 · 0"
            << "cash USD 5.0, cash KHR 19564.0" << 5.0 << 19564LL << 0LL;
        // Tapping only the riel row makes its suggestion, 39564, the whole payment.
        QTest::newRow("a suggestion left behind is not handed over")
            << 9.891 << QStringList{"pick=KHR"} << true << "0 KHR"
            << "0.00 · 0"
            << "cash KHR 39564.0" << 0.0 << 39564LL << 0LL;
        // Here cash is listed on the invoice before the card, although the card was entered first.
        QTest::newRow("card and dollars")
            << 10.0 << QStringList{"card=4", "usd=6"} << true << "0.00 USD"
            << "0.00 · 0"
            << "cash USD 6.0, card USD 4.0" << 6.0 << 0LL << 0LL;
        // With no amount typed, the transfer row takes the exact 9.891 rather than a rounded cent
        // figure.
        QTest::newRow("transfer alone keeps the four decimals")
            << 9.891 << QStringList{"bank_transfer="} << true << "0.00 USD"
            << "0.00 · 0"
            << "bank_transfer USD 9.891" << 0.0 << 0LL << 0LL;
        // A transfer of 12 on a bill of 10 is not accepted, because no change is given on a
        // transfer.
        QTest::newRow("a transfer is never more than the bill")
            << 10.0 << QStringList{"bank_transfer=12"} << false << "0.00 USD"
            << "0.00 · 0"
            << "" << 0.0 << 0LL << 0LL;
        // A zero total counts as enough with nothing handed over, and still records a cash payment
        // of 0.
        QTest::newRow("nothing handed over on a free table") << 0.0 << none << true << "0.00 USD"
                                                             << "0.00 · 0"
                                                             << "cash USD 0.0" << 0.0 << 0LL << 0LL;
    }
    void tendersAndTheirSettlement() {
        QFETCH(double, total);
        QFETCH(QStringList, steps);
        QFETCH(bool, enough);
        QFETCH(QString, change);
        QFETCH(QString, stillDue);
        QFETCH(QString, payments);
        QFETCH(double, drawerUsd);
        QFETCH(qint64, drawerRiel);
        QFETCH(qint64, roundingRiel);
        const PaymentPad pad = drive(total, steps);
        QCOMPARE(pad.enough(), enough);
        // answer(false) returns a value exactly when enough() holds, so the enabled button and the
        // accepted payment agree.
        QCOMPARE(pad.answer(false).has_value(), enough);
        QCOMPARE(PaymentPad::formatIn(pad.changeCurrency(), pad.change()) + ' ' +
                     pad.changeCurrency(),
                 change);
        QCOMPARE(PaymentPad::formatIn("USD", pad.stillDue("USD")) + " · " +
                     PaymentPad::formatIn("KHR", pad.stillDue("KHR")),
                 stillDue);
        // A short payment yields no answer, so there is nothing to settle.
        if (!enough)
            return;
        const PaymentAnswer paid = *pad.answer(false);
        // settle turns the accepted answer into invoice tenders, drawer amounts in each currency,
        // and the riel difference between the drawer and the amount due.
        const Settlement s = settle(paid, total);
        QCOMPARE(paymentsText(s.payments), payments);
        QCOMPARE(s.drawerUsd, drawerUsd);
        QCOMPARE(s.drawerRiel, drawerRiel);
        QCOMPARE(s.roundingRiel, roundingRiel);
        QCOMPARE(s.unpaid, 0.0);
        // The invoice's payments add up to its total.
        double recorded = 0;
        // Riel tenders are turned back into dollars at kRielPerUsd. For example, 20 dollars plus
        // 3564 riel rounds to 20.891.
        for (const Tender& t : s.payments)
            recorded += t.currency == "KHR" ? t.amount / kRielPerUsd : t.amount;
        QCOMPARE(roundMoney(recorded), total);
    }

    // The bills of a split add up exactly to the table, whatever the percentages and shares.
    void sharesAddUpToTheTable_data() {
        QTest::addColumn<QList<CartLine>>("lines");
        QTest::addColumn<double>("disc");
        QTest::addColumn<double>("surcharge");
        QTest::addColumn<double>("vat");
        QTest::addColumn<int>("shares"); // 0: by items, a line per bill
        QTest::addColumn<QList<double>>("totals");
        // Each share is cut to four decimals and the last takes the remainder: 3.3333 + 3.3333 +
        // 3.3334 = 10.
        QTest::newRow("three shares of 10.00") << QList<CartLine>{line("Set", 10)} << 0.0 << 0.0
                                               << 0.0 << 3 << QList<double>{3.3333, 3.3333, 3.3334};
        // VAT makes the table 10.75, split as 3.5833 twice and 3.5834.
        QTest::newRow("7.5 % VAT in three") << QList<CartLine>{line("Set", 10)} << 0.0 << 0.0 << 7.5
                                            << 3 << QList<double>{3.5833, 3.5833, 3.5834};
        QTest::newRow("12.5 % off, surcharge, VAT, by items")
            << QList<CartLine>{line("Pho", 3.5, 2), line("Tea", 1.25, 3), line("Rice", 2)} << 12.5
            << 1.5 << 10.0 << 0 << QList<double>{}; // the sum is what matters
        // 10.5 + 5.0 less 10 % is 13.95, which divides evenly into four bills of 3.4875.
        QTest::newRow("even shares of odd quantities")
            << QList<CartLine>{line("Pho", 3.5, 3), line("Tea", 1.25, 4)} << 10.0 << 0.0 << 0.0 << 4
            << QList<double>{3.4875, 3.4875, 3.4875, 3.4875};
    }
    void sharesAddUpToTheTable() {
        QFETCH(QList<CartLine>, lines);
        QFETCH(double, disc);
        QFETCH(double, surcharge);
        QFETCH(double, vat);
        QFETCH(int, shares);
        QFETCH(QList<double>, totals);
        TableOrder t;
        t.lines = lines;
        t.disc = disc;
        t.surcharge = surcharge;
        t.vat = vat;
        QList<QList<qint64>> units;
        // Builds one bill per line, holding that line's whole quantity; this plan is used when
        // shares is 0.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QList<qint64> bill(lines.size(), 0);
            bill[i] = lines[i].qty;
            units.append(bill);
        }
        const SplitPlan plan =
            shares > 0 ? SplitPlan::evenly(lines, shares) : *SplitPlan::byItems(lines, units);
        const QList<BillFigures> f = shareFigures(t, StoreSettings(), plan);
        QList<double> got;
        for (const BillFigures& b : f)
            got << b.total;
        if (!totals.isEmpty())
            QCOMPARE(got, totals);
        const BillFigures whole = BillFigures::of(t, StoreSettings());
        // The rounded shares add up to the whole table's total under the same settings.
        QCOMPARE(sumTotals(f), whole.total);
        double surcharges = 0, gross = 0;
        for (const BillFigures& b : f)
            surcharges += b.surcharge;
        // Gross is summed from the plan's own lines, so a unit dropped or counted twice shows
        // against the subtotal.
        for (const auto& bill : plan.bills)
            for (const CartLine& l : bill)
                gross += l.price * double(l.qty);
        QCOMPARE(roundMoney(surcharges), surcharge);
        QCOMPARE(roundMoney(gross), whole.subtotal); // no cent of a dish lost or doubled
    }

    void splitByItemsPaysEachBill() {
        // The pay_bank setting is on, and the offered methods below show bank_transfer and card
        // but not prepaid.
        Till till(false, {{"pay_bank", "1"}});
        TableOrder& o =
            till.openTable(5, {line("Pho", 3.5, 2), line("Tea", 1, 3), line("Rice", 2),
                               line("Beer", 1.5, 2), line("Cake", 2.5), line("Soup", 3)});
        o.lines[0].kitchenSent = true;
        o.surcharge = 1;
        const BillFigures whole = till.s.figuresOf(5);
        // Bill 1: the two Pho and a tea; bill 2: two teas and the rice; the rest stays.
        SplitPlan plan = *SplitPlan::byItems(o.lines, {{2, 1, 0, 0, 0, 0}, {0, 2, 1, 0, 0, 0}});
        const QList<BillFigures> f = shareFigures(o, till.s.settings, plan);
        till.port.splits = {plan};
        // The first bill is paid with 20 dollars cash. The empty second answer cancels the second
        // dialog, ending the split there.
        till.port.payments = {PaymentAnswer{"cash", "USD", 20, 0, false}, std::nullopt};
        await(till.edits.splitBill());
        QCOMPARE(till.port.offeredMethods, (QStringList{"bank_transfer", "card"}));
        QCOMPARE(till.invoices().size(), 1);
        // The pay prompt shows the first bill's total from shareFigures and its place among the
        // bills.
        QCOMPARE(till.port.asked.filter("pay:").value(0),
                 QStringLiteral("pay: %1 USD · Bill 1 of 2").arg(f.value(0).total));
        // The second bill was not paid: it stays on the table with the rest, the Pho is gone,
        // the kitchen state kept, the surcharge less the first bill's share.
        const TableOrder& left = till.s.peek(5);
        // The six lines lose only the Pho line, which bill 1 emptied; tea keeps 2 of its 3 because
        // bill 2 came back.
        QCOMPARE(left.lines.size(), 5);
        QVERIFY(std::none_of(left.lines.cbegin(), left.lines.cend(),
                             [](const CartLine& l) { return l.name == "Pho"; }));
        const double paidTotal = till.invoices().first().value("final_total").toDouble();
        // What is left plus the paid invoice equals the table's total before the split.
        QCOMPARE(roundMoney(till.s.figuresOf(5).total + paidTotal), whole.total);
        QVERIFY(till.s.book.isOpen(5));
        const auto stored = await(till.db.openOrders());
        QCOMPARE(stored.size(), 1);
        // The stored open order is updated to the rest after the first bill.
        QCOMPARE(fromDocument(stored.first().payload, 0)->lines, left.lines);
        QCOMPARE(till.shift.lastSale().value("bill").toString(), "Bill 1 of 2");

        // Split again, evenly in two: both paid; the table is free.
        const SplitPlan halves = SplitPlan::evenly(till.s.peek(5).lines, 2);
        till.port.splits = {halves};
        till.port.payments = {PaymentAnswer{"cash", "KHR", 100000, 0, false},
                              PaymentAnswer{"card", "USD", 50, 0, false}};
        // The rest left after a bill is mirrored as an order of its own, which the server
        // numbers; the next bill closes that order, not the one the first bill closed.
        int dialogs = 0;
        // Runs on each payment dialog. On the second one it sets the code that the server gives
        // the mirrored rest.
        till.port.whilePaying = [&] {
            if (++dialogs == 2)
                till.s.book.order(5).code = QStringLiteral("DH.server.7");
        };
        await(till.edits.splitBill());
        // One invoice from the first split plus two from this one.
        QCOMPARE(till.invoices().size(), 3);
        QCOMPARE(till.invoices().last().value("order_code").toString(), "DH.server.7");
        QVERIFY(!till.s.book.isOpen(5));
        QVERIFY(await(till.db.openOrders()).isEmpty());
        double sum = 0;
        for (const QJsonObject& inv : till.invoices())
            sum += inv.value("final_total").toDouble();
        QCOMPARE(roundMoney(sum), whole.total);
        const QList<QJsonObject> logs = till.logs();
        // One split_bill audit record for each splitBill call.
        QCOMPARE(std::count_if(logs.cbegin(), logs.cend(),
                               [](const QJsonObject& l) {
                                   return l.value("action").toString() == "split_bill";
                               }),
                 2);
    }

    // A sale brought back from the journal after a crash leaves the unpaid bills of its table,
    // as the payment noted them; without such a note the table goes, as it always did.
    void journalRecoveryKeepsTheUnpaidBills_data() {
        QTest::addColumn<bool>("noted");
        QTest::newRow("a bill of a split table") << true;
        QTest::newRow("a whole table") << false;
    }
    void journalRecoveryKeepsTheUnpaidBills() {
        QFETCH(bool, noted);
        Till till;
        TableOrder whole;
        whole.code = "DH.1";
        whole.openedAt = till.clock.now();
        whole.lines = {line("Pho", 3.5, 2), line("Tea", 1)};
        await(till.db.saveOpenOrder(6, QString::fromUtf8(toDocument(whole))));
        TableOrder left = whole;
        left.lines = {line("Tea", 1)};
        const QString uuid = QStringLiteral("3b0d9f3e-0000-4000-8000-000000000001");
        // The note stores the rest of table 6 under the sale's uuid; without it, restoring the
        // sale clears the table.
        if (noted)
            await(till.db.notePartialPayment(uuid, 6, QString::fromUtf8(toDocument(left))));
        const QByteArray payload =
            R"({"invoice_code":"BL.9","location_id":40,"order_code":"DH.1","table_name":"Table 6"})";
        QVERIFY(till.journal.write("BL.9", payload, uuid, till.clock.now(), true));
        // The single journal entry is restored for location 40, which matches the payload's
        // location_id.
        QCOMPARE(await(till.db.restoreFromJournal(till.journal, 40)), 1);
        const auto stored = await(till.db.openOrders());
        if (!noted) {
            QVERIFY(stored.isEmpty());
            return;
        }
        QCOMPARE(stored.size(), 1);
        QCOMPARE(fromDocument(stored.first().payload, 0)->lines, left.lines);
        // The note is removed once the restore has used it.
        QCOMPARE(await(till.db.getSetting(AppDb::partialPaymentKey(uuid))), std::nullopt);
    }

    // Taking less than is due needs a manager: signed in, or the approval password.
    void shortPaymentNeedsApproval() {
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash("4321", QCryptographicHash::Sha256).toHex());
        Till till(false, {{"change_password_sha", hash}});
        till.openTable(2, {line("Set", 10)});
        PaymentPad pad(10, "USD");
        pad.press("8");
        // 8 of 10 is not enough, but shortAnswer still gives an answer for the 8 handed over.
        QVERIFY(!pad.answer(false));
        const PaymentAnswer shortOne = *pad.shortAnswer(false);
        till.port.payments = {shortOne, shortOne};
        till.port.approvals = {QStringLiteral("1234"), QStringLiteral("4321")};
        // The Till is not a manager's, so the wrong password leaves the table open and writes no
        // invoice.
        await(till.payment.pay());
        QVERIFY(till.invoices().isEmpty());
        QVERIFY(till.s.book.isOpen(2));
        await(till.payment.pay());
        QCOMPARE(till.invoices().size(), 1);
        const QJsonObject inv = till.invoices().first();
        // The invoice keeps the full total with 8 paid, and the shift records the missing 2 as
        // unpaid.
        QCOMPARE(inv.value("final_total").toDouble(), 10.0);
        QCOMPARE(inv.value("payments").toArray().first().toObject().value("amount").toDouble(),
                 8.0);
        QVERIFY(!till.s.book.isOpen(2));
        const ShiftFigures f = till.shift.figures();
        QCOMPARE(f.unpaid, 2.0);
        QCOMPARE(f.cash, 8.0);
    }

    // The Z report's lines for a shift of mixed payments.
    void endOfDayByMethodAndCurrency() {
        Till till;
        const auto pay = [&](double total, const QStringList& steps, const QString& part = {}) {
            // Each sale goes straight into the shift through shiftSale, without a table or an
            // invoice. The part argument names the bill of a split.
            const PaymentAnswer a = *drive(total, steps).answer(false);
            till.shift.addSale(shiftSale("BL.x", BillFigures{.total = total}, a, settle(a, total),
                                         till.clock.now(), part));
        };
        pay(20.891, {"usd=20", "khr=5000"});
        pay(12.345, {"usd=20"});
        pay(10, {"card=4", "usd=6"}, "Bill 1 of 2");
        pay(10, {"bank_transfer="}, "Bill 2 of 2");
        const ShiftFigures f = till.shift.figures();
        QCOMPARE(f.orders, 4);
        // 20.891 + 12.345 + 10 + 10.
        QCOMPARE(f.sales, 53.236);
        QCOMPARE(f.cash, 38.35); // 20 + 12.35 + 6
        QCOMPARE(f.cashRiel, 3500);
        QCOMPARE(f.card, 4.0);
        QCOMPARE(f.transfer, 10.0);
        // This comes from the first two sales and is printed as -44 KHR in the report.
        QCOMPARE(f.roundingRiel, -64 + 20);
        QCOMPARE(f.splitBills, 2);
        // The drawer and the takings agree to the riel.
        QCOMPARE(qRound64((f.cash * kRielPerUsd + double(f.cashRiel) - double(f.roundingRiel))),
                 qRound64((f.sales - f.card - f.transfer) * kRielPerUsd));
        const QString z = QString::fromLatin1(
            buildShiftReport(f, "3", "Lan", till.clock.now(), till.clock.now()));
        // The report's row labels are matched as plain text within the built report.
        for (const char* row : {"  The:", "Lam tron KHR:", "-44 KHR", "Hoa don tach:"})
            QVERIFY2(z.contains(row), row);
    }
};

QObject* makeSplitBillsTest() {
    return new TestSplitBills;
}
#include "tst_split_bills.moc"
