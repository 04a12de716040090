#include "till.h"

#include "sandbox_process.h"

#include <QSet>

using namespace kivora;
using namespace kivora::test;

// The same kind of day with the server gone for a while: selling never waits, the unsent
// count rises, and everything arrives once the server is back.
class TestNetworkLoss : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sellingThroughAnOutage() {
        SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        Till till(sandbox.address());
        till.signIn("win-network-loss");
        SellingCore& core = till.open();
        QTRY_VERIFY_WITH_TIMEOUT(!core.catalogue.empty(), 15000);
        QTRY_VERIFY(core.tableSync.online());
        const Prod dish = core.catalogue.listed("").first();

        sandbox.stop();
        await(core.webOrders.pollWebOrders());
        QVERIFY(!core.tableSync.online()); // the connection band shows

        // Five tables sold and paid while the server is away; each payment is timed.
        QList<qint64> payMs;
        for (qint64 t = 1; t <= 5; ++t) {
            core.state.select(t);
            till.port.openTables.push_back(
                OpenTableAnswer{OpenTableTab::arrange, "2", "Walk-in", {}});
            await(core.lines.add(dish));
            await(core.lines.add(dish));
            till.port.payments.push_back(PaymentAnswer{"cash", "USD", 100, 0, false});
            QElapsedTimer timer;
            timer.start();
            await(core.payment.pay());
            payMs << timer.elapsed();
            QVERIFY(!core.state.book.isOpen(t));
        }
        // A table left open is mirrored, fails, and waits in the not-pushed set.
        core.state.select(9);
        till.port.openTables.push_back(OpenTableAnswer{OpenTableTab::arrange, "1", "Walk-in", {}});
        await(core.lines.add(dish));
        await(core.tableSync.saveChangedTables());
        QTRY_VERIFY(core.tableSync.notPushed().contains(9));
        await(core.tableSync.refreshUnsentCount());
        QVERIFY(core.tableSync.unsent() >= 6); // 5 invoices + table 9 (+ order logs)
        const qint64 unsentDuringOutage = core.tableSync.unsent();

        // Back: the 20-second run sends everything, once.
        QVERIFY(sandbox.restart());
        await(core.tableSync.retryRun());
        QTRY_COMPARE_WITH_TIMEOUT(await(till.sync->pendingCount()), 0, 60000);
        QVERIFY(core.tableSync.notPushed().isEmpty());
        await(core.tableSync.refreshUnsentCount());
        QCOMPARE(core.tableSync.unsent(), 0);
        await(core.webOrders.pollWebOrders());
        QVERIFY(core.tableSync.online());

        const auto paid = serverRows(sandbox.dataDir(),
                                     "SELECT invoice_code FROM invoices WHERE status = 'paid'");
        QSet<QString> codes;
        for (const QStringList& r : paid)
            codes << r[0];
        QCOMPARE(paid.size(), 5);
        QCOMPARE(codes.size(), 5);
        QCOMPARE(serverRows(sandbox.dataDir(), "SELECT table_no FROM invoices WHERE status = "
                                               "'draft'"),
                 QList<QStringList>{QStringList({"9", "", "", "", "", "", "", ""})});
        std::sort(payMs.begin(), payMs.end());
        qInfo("network loss: 5 invoices sold offline (payment %lld-%lld ms), %lld unsent during "
              "the outage; after it %lld on the server, %lld duplicates, %lld lost",
              payMs.first(), payMs.last(), unsentDuringOutage, qint64(paid.size()),
              qint64(paid.size() - codes.size()), qint64(5 - codes.size()));
    }
};

KIVORA_TEST_MAIN(TestNetworkLoss)
#include "tst_network_loss.moc"
