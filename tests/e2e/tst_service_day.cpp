#include "till.h"

#include "printer_process.h"
#include "printing/printer_config.h"
#include "sandbox_process.h"

#include <QSet>

using namespace kivora;
using namespace kivora::test;

namespace {
OpenTableAnswer arrange(const QString& guests, const QString& customer = "Walk-in") {
    return {OpenTableTab::arrange, guests, customer, {}};
}
} // namespace

// A day of service from sign-in to the Z report, against the sandbox server and virtual
// printers: what the server and the printers hold at the end is exactly what was sold.
class TestServiceDay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serviceDay() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        PrinterProcess billPrinter, kitchenPrinter;
        QVERIFY(billPrinter.started() && kitchenPrinter.started());
        Till till(sandbox.address());
        till.signIn("win-service-day");
        await(PrinterConfig(*till.db).saveBill(
            {{"ip", "127.0.0.1"}, {"port", billPrinter.port()}, {"paper", "K80"}}));

        QElapsedTimer day;
        day.start();
        SellingCore& core = till.open();
        // Start-up: catalogue pulled, head-office notices shown and read, web orders polled.
        QTRY_VERIFY_WITH_TIMEOUT(!core.catalogue.empty(), 15000);
        QTRY_COMPARE(till.port.noticesShown.size(), 1);
        QTRY_COMPARE(core.webOrders.pending().size(), 2);
        // The kitchen takes every catalogue category (the tabs may be the store's favourite
        // groups instead).
        QStringList categories;
        for (const Prod& p : core.catalogue.listed(""))
            if (!categories.contains(p.category))
                categories << p.category;
        await(PrinterConfig(*till.db).saveKitchen(
            {KitchenPrinter{"Bep", "127.0.0.1", kitchenPrinter.port(), categories, true}}));

        // Three tables opened, dishes rung up.
        const Prod pho = till.product("phở");
        const Prod other = core.catalogue.listed("").last();
        for (const qint64 t : {1, 2, 3}) {
            core.state.select(t);
            till.port.openTables.push_back(arrange("2"));
            await(core.lines.add(pho));
            await(core.lines.add(other));
        }
        await(core.lines.add(pho)); // table 3: two of them
        QCOMPARE(core.state.peek(3).lines.first().qty, 2);

        // Table 1 to the kitchen.
        core.state.select(1);
        await(core.print.printKitchen());
        QCOMPARE(core.print.kitchenState(), PrintBtnState::ok);
        QVERIFY(kitchenPrinter.jobText(1).contains("BAN: Table 1"));
        QVERIFY(core.state.peek(1).serving);

        // Table 3 moves to 6; table 2 joins table 1.
        core.state.select(3);
        till.port.tables = {6};
        await(core.tables.changeTable());
        core.state.select(1);
        till.port.tables = {2};
        await(core.tables.joinTable());
        QCOMPARE(core.state.peek(1).lines.size(), 4);
        QVERIFY(!core.state.book.isOpen(2));

        // Web orders: the first accepted to its table (5), the second rejected.
        const QJsonObject first = core.webOrders.pending().at(0).toObject();
        const QJsonObject second = core.webOrders.pending().at(1).toObject();
        await(core.webOrders.acceptWebOrder(first));
        QCOMPARE(core.state.current(), 5);
        QCOMPARE(core.state.peek(5).customer, "Chị Hoa");
        till.port.dialogs.push_back(true);
        await(core.webOrders.rejectWebOrder(second));
        QVERIFY(core.webOrders.pending().isEmpty());

        // A provisional bill for table 5, then three payments: USD, KHR, USD.
        await(core.print.printBill());
        QCOMPARE(core.print.billState(), PrintBtnState::ok);
        const auto payTable = [&](qint64 table, const char* currency, double tendered) {
            core.state.select(table);
            till.port.payments.push_back(PaymentAnswer{"cash", currency, tendered, 0, false});
            await(core.payment.pay());
            QVERIFY(!core.state.book.isOpen(table));
        };
        payTable(1, "USD", 100);
        payTable(6, "KHR", 400000);
        payTable(5, "USD", 100);
        QCOMPARE(core.shift.saleCount(), 3);

        // End of day with the Z report, then the session closes and locks.
        bool locked = false;
        core.state.lockTill = [&] { locked = true; };
        ShiftFigures closing = core.shift.figures();
        till.port.beforeClosing = [&](const EndSessionAsk& ask) { ask.printZ(ask.figures); };
        till.port.endSessions = {closing};
        await(core.shift.endSession());
        QVERIFY(locked);
        QTRY_VERIFY(till.port.snacks.contains("Z-report printed ✓"));

        // Everything reaches the server once the queue has run.
        await(till.sync->pushOutbox());
        QTRY_COMPARE_WITH_TIMEOUT(await(till.sync->pendingCount()), 0, 10000);
        const auto paid =
            serverRows(sandbox.dataDir(), "SELECT invoice_code, uuid FROM invoices WHERE status = "
                                          "'paid' ORDER BY invoice_code");
        QStringList codes;
        for (const QStringList& r : paid)
            codes << r[0];
        QCOMPARE(codes.size(), 3);
        QCOMPARE(QSet<QString>(codes.cbegin(), codes.cend()).size(), 3); // no duplicates
        QVERIFY(codes[0].endsWith(".00001") && codes[2].endsWith(".00003"));
        // No paid table is left open on the server for the other tills.
        QCOMPARE(serverRows(sandbox.dataDir(), "SELECT table_no FROM invoices WHERE status = "
                                               "'draft'"),
                 QList<QStringList>());
        const qint64 localLogs =
            till.count("SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'order_log'");
        const auto serverLogs = serverRows(sandbox.dataDir(), "SELECT action FROM order_logs");
        QCOMPARE(qint64(serverLogs.size()), localLogs);
        QStringList actions;
        for (const QStringList& r : serverLogs)
            actions << r[0];
        for (const char* a :
             {"open_table", "print_kitchen", "transfer_table", "merge_table", "accept_web_order",
              "reject_web_order", "print_provisional", "payment", "end_session"})
            QVERIFY2(actions.contains(a), a);
        QCOMPARE(actions.count("payment"), 3);
        QCOMPARE(actions.count("open_table"), 3);

        // The printers: one kitchen ticket; the provisional bill and the Z report.
        QVERIFY(!billPrinter.job(2).isEmpty());
        QVERIFY(billPrinter.jobText(1).contains("Table 5"));
        QVERIFY(billPrinter.jobText(2).contains("BAO CAO KET CA (Z)"));
        QCOMPARE(QDir(kitchenPrinter.outDir()).entryList({"*.bin"}).size(), 1);
        qInfo("service day: %lld paid invoices on the server, %lld duplicates, %lld missing, "
              "%lld order logs, %lld ms",
              qint64(codes.size()),
              qint64(codes.size() - QSet<QString>(codes.cbegin(), codes.cend()).size()),
              qint64(3 - codes.size()), qint64(serverLogs.size()), day.elapsed());
    }

    // "Synchronize products" on a till that has no catalogue yet: the count pulled, or why not.
    void emptyCatalogueSyncButton() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        Till till(sandbox.address());
        till.signIn("win-empty-catalogue");
        till.core = std::make_unique<SellingCore>(
            SellingCore::Deps{*till.db, till.session, till.clock, till.port, till.launcher,
                              &till.api, till.sync.get(), &till.journal, till.storeDocuments.get(),
                              &till.images, till.config.baseUrl()});
        SellingCore& core = *till.core;
        QVERIFY(core.catalogue.empty());
        await(core.syncProducts());
        QVERIFY(!core.catalogue.empty());
        QCOMPARE(
            till.port.snacks.last(),
            QStringLiteral("Pulled %1 products to this device").arg(core.catalogue.productCount()));

        sandbox.stop();
        await(core.syncProducts());
        QVERIFY2(till.port.snacks.last().startsWith("Could not pull the product list: "),
                 qPrintable(till.port.snacks.last()));
        QVERIFY(!core.catalogue.empty()); // what was pulled stays
    }
};

KIVORA_TEST_MAIN(TestServiceDay)
#include "tst_service_day.moc"
