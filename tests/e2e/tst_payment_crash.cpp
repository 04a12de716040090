#include "stored_sales.h"
#include "test_env.h"

#include "db/sqlite.h"
#include "platform/paths.h"

#include <QProcess>
#include <QSet>

using namespace kivora;

namespace {
int runHelper(const QString& folder, const QString& crashAt, const QString& fault = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList args{folder, crashAt};
    if (!fault.isEmpty())
        args << fault;
    p.start(QStringLiteral(KIVORA_PAY_HELPER), args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitCode();
}
} // namespace

// A till killed in the middle of a payment, at each step, or whose payment failed in the
// database, then started again: no invoice is lost, none appears that was not paid, no number
// is handed out twice, and the journal and the upload queue agree.
class TestPaymentCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedDuringPayment_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("firstExit"); // 9: died at the step; 0: paid
        QTest::addColumn<int>("invoices");  // after the restart and one more payment
        // Killed before the journal line: the sale never happened, the table is still open
        // and is paid after the restart.
        QTest::newRow("after numbering") << "numbered"
                                         << "" << 9 << 1;
        // Killed after the journal line (before or after the queue insert, never committed):
        // the restart brings the invoice back from the journal and frees its table.
        QTest::newRow("after the journal") << "journal"
                                           << "" << 9 << 2;
        QTest::newRow("after the queue insert") << "queued"
                                                << "" << 9 << 2;
        // The queue insert or the commit fails: the payment is rolled back, the table stays
        // open and is paid again under the same number; the restart brings back nothing.
        QTest::newRow("queue insert fails") << "none"
                                            << "insert" << 0 << 2;
        QTest::newRow("commit fails") << "none"
                                      << "commit" << 0 << 2;
        // Killed between that rollback and its void record: as if killed before the commit.
        QTest::newRow("queue insert fails, killed after the rollback") << "rolledBack"
                                                                       << "insert" << 9 << 2;
        QTest::newRow("commit fails, killed after the rollback") << "rolledBack"
                                                                 << "commit" << 9 << 2;
    }
    void killedDuringPayment() {
        QFETCH(QString, step);
        QFETCH(QString, fault);
        QFETCH(int, firstExit);
        QFETCH(int, invoices);
        QTemporaryDir dir;
        QCOMPARE(runHelper(dir.path(), step, fault), firstExit);
        QCOMPARE(runHelper(dir.path(), "none"), 0);

        auto db = Connection::open(dir.filePath("data/kivora_7_3.sqlite"), true);
        FixedPaths paths(dir.filePath("data"), dir.filePath("docs"), dir.filePath("tmp"));
        QStringList queued = test::queuedInvoices(*db);
        QStringList journaled = test::journaledSales(paths);
        // Every table paid, none shown open again.
        QCOMPARE(test::countRows(*db, "SELECT COUNT(*) FROM open_orders"), 0);
        const QSet<QString> unique(queued.cbegin(), queued.cend());
        QCOMPARE(queued.size(), invoices);
        QCOMPARE(unique.size(), queued.size()); // no number twice
        std::sort(queued.begin(), queued.end());
        std::sort(journaled.begin(), journaled.end());
        QCOMPARE(journaled, queued); // the journal and the queue agree
        // Each invoice with its payment's order log, once, recovered or not.
        QCOMPARE(test::countRows(*db, test::kInvoicesWithoutOnePaymentLog), 0);
        QCOMPARE(test::countRows(*db, test::kPaymentLogsWithoutInvoice), 0);
        // Each counted in the shift's Z report, once.
        QCOMPARE(test::countRows(*db, test::kInvoicesNotInTheShiftOnce), 0);
        QCOMPARE(test::countRows(*db, test::kShiftSalesWithoutInvoice), 0);
        qInfo("killed at %s: %lld invoices queued, %lld journaled, %lld duplicates, 0 lost",
              qPrintable(fault.isEmpty() ? step : step + " after a failed " + fault),
              qint64(queued.size()), qint64(journaled.size()),
              qint64(queued.size() - unique.size()));
    }
};

KIVORA_TEST_MAIN(TestPaymentCrash)
#include "tst_payment_crash.moc"
