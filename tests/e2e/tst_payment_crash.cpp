#include "test_env.h"

#include "db/so_den.h"
#include "db/sqlite.h"
#include "platform/paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

using namespace kivora;

namespace {
int runHelper(const QString& folder, const QString& crashAt) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(KIVORA_PAY_HELPER), {folder, crashAt});
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitCode();
}
} // namespace

// A till killed in the middle of a payment, at each step, then started again: no invoice is
// lost, no number is handed out twice, and the journal and the upload queue agree.
class TestPaymentCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedDuringPayment_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("invoices"); // after the restart and one more payment
        // Killed before the journal line: the sale never happened, the table is still open
        // and is paid after the restart.
        QTest::newRow("after numbering") << "numbered" << 1;
        // Killed after the journal line (before or after the queue insert, never committed):
        // the restart brings the invoice back from the journal and frees its table.
        QTest::newRow("after the journal") << "journal" << 2;
        QTest::newRow("after the queue insert") << "queued" << 2;
    }
    void killedDuringPayment() {
        QFETCH(QString, step);
        QFETCH(int, invoices);
        QTemporaryDir dir;
        QCOMPARE(runHelper(dir.path(), step), 9); // died at the step
        QCOMPARE(runHelper(dir.path(), "none"), 0);

        auto db = Connection::open(dir.filePath("data/kivora_7_3.sqlite"), true);
        QStringList queued;
        {
            Query q = db->prepare("SELECT payload FROM sync_queue WHERE sync_type = 'invoice'");
            while (q->step())
                queued << QJsonDocument::fromJson(q->textBytes(0))
                              .object()
                              .value("invoice_code")
                              .toString();
        }
        FixedPaths paths(dir.filePath("data"), dir.filePath("docs"), dir.filePath("tmp"));
        QStringList journaled;
        for (const QByteArray& line : SoDen(paths).dongCuoi())
            journaled << QJsonDocument::fromJson(line).object().value("ma_hoa_don").toString();
        {
            Query q = db->prepare("SELECT COUNT(*) FROM open_orders");
            QVERIFY(q->step());
            QCOMPARE(q->int64(0), 0); // every table paid, none shown open again
        }
        const QSet<QString> unique(queued.cbegin(), queued.cend());
        QCOMPARE(queued.size(), invoices);
        QCOMPARE(unique.size(), queued.size()); // no number twice
        std::sort(queued.begin(), queued.end());
        std::sort(journaled.begin(), journaled.end());
        QCOMPARE(journaled, queued); // the journal and the queue agree
        qInfo("killed at %s: %lld invoices queued, %lld journaled, %lld duplicates, 0 lost",
              qPrintable(step), qint64(queued.size()), qint64(journaled.size()),
              qint64(queued.size() - unique.size()));
    }
};

KIVORA_TEST_MAIN(TestPaymentCrash)
#include "tst_payment_crash.moc"
