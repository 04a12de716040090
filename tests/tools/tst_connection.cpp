// The printer on the wire: status queries answered while the job is still open, and jobs
// relayed by the till's printer sharing from another device rendered as if sent directly.

#include "job_builder.h"

#include "escpos_framing.h"
#include "printer_process.h"
#include "test_env.h"

#include "db/app_db.h"
#include "printing/printer_config.h"
#include "printing/printer_relay.h"

#include <QDir>
#include <QTcpSocket>
#include <QtTest>

using printer::test::Job;
using printer::test::tabletReceipt;

namespace {
// A device that is not the till: a plain connection, the job in a few writes, then closed.
void sendAsDevice(quint16 port, const QByteArray& job, int chunks) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(s.waitForConnected(3000));
    const qsizetype step = job.size() / chunks + 1;
    for (qsizetype at = 0; at < job.size(); at += step) {
        s.write(job.mid(at, step));
        QVERIFY(s.waitForBytesWritten(3000));
    }
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState)
        s.waitForDisconnected(3000);
}

QByteArray jobFile(const kivora::test::PrinterProcess& p, int n, const char* ext) {
    QFile f(QDir(p.outDir())
                .filePath(QStringLiteral("job-%1.%2").arg(n, 4, 10, QLatin1Char('0')).arg(ext)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage smallPicture() {
    QImage img(16, 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    // Rows that spell DLE EOT 1 and DLE EOT 2 in the image data.
    img.setPixel(3, 0, qRgb(0, 0, 0));
    img.setPixel(13, 0, qRgb(0, 0, 0));
    img.setPixel(7, 1, qRgb(0, 0, 0));
    return img;
}
} // namespace

class TestConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // However the job is split into packets, each query is found once, and bytes that only
    // look like a query inside an image or a QR code's data are not one.
    void findsStatusQueriesInTheStream() {
        const QByteArray job = Job()
                                   .raw({0x10, 0x04, 1})
                                   .raster(smallPicture())
                                   .qr(QByteArray("\x10\x04\x03", 3))
                                   .raw({0x10, 0x04, 4})
                                   .line("A")
                                   .raw({0x10, 0x04, 2})
                                   .bytes;
        // The picture's data really holds what a naive scan would take for queries.
        QVERIFY(job.mid(3).contains(QByteArray("\x10\x04\x01", 3)));
        for (qsizetype split = 0; split <= job.size(); ++split) {
            qsizetype scanned = 0;
            QList<int> found = printer::statusQueries(QByteArrayView(job).first(split), scanned);
            found += printer::statusQueries(job, scanned);
            QCOMPARE(found, QList<int>({1, 4, 2}));
            QCOMPARE(scanned, job.size());
        }
    }

    void answersStatusWhileTheJobIsOpen_data() {
        QTest::addColumn<int>("n");
        QTest::newRow("printer") << 1;
        QTest::newRow("off-line cause") << 2;
        QTest::newRow("error cause") << 3;
        QTest::newRow("paper sensor") << 4;
    }
    void answersStatusWhileTheJobIsOpen() {
        QFETCH(int, n);
        kivora::test::PrinterProcess printer;
        QVERIFY(printer.started());
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, printer.port());
        QVERIFY(s.waitForConnected(3000));
        s.write(Job().esc('@').raw({0x10, 0x04, n}).bytes);
        QTRY_COMPARE(s.bytesAvailable(), qint64(1));
        // Online, no error, paper present.
        QCOMPARE(s.readAll(), QByteArray(1, char(0x12)));
        s.write(Job().line("after the answer").gs('V', {0}).bytes);
        QVERIFY(s.waitForBytesWritten(3000));
        s.disconnectFromHost();
        const QString text = printer.jobText(1);
        QVERIFY2(text.startsWith("[status]\nafter the answer"), qPrintable(text));
    }

    // A job from a device, relayed by the till, gives the same text and picture as the same
    // job sent straight to the printer.
    void relayedJobsRenderAsSentDirectly_data() {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<int>("chunks");
        QTest::newRow("tablet receipt in one write") << tabletReceipt() << 1;
        QTest::newRow("tablet receipt in seven writes") << tabletReceipt() << 7;
        QTest::newRow("logo and cut")
            << Job().esc('a', {1}).raster(smallPicture()).gs('V', {66, 0}).bytes << 2;
    }
    void relayedJobsRenderAsSentDirectly() {
        QFETCH(QByteArray, job);
        QFETCH(int, chunks);
        kivora::test::TempPaths paths;
        kivora::test::FakeClock clock;
        kivora::AppDb db(paths, clock, 12, 3);
        kivora::test::PrinterProcess direct, shared;
        QVERIFY(direct.started() && shared.started());
        kivora::test::await(
            kivora::PrinterConfig(db).saveBill({{"ip", "127.0.0.1"}, {"port", shared.port()}}));
        kivora::PrinterRelay relay([&] { return &db; }, 0, QHostAddress::LocalHost);
        QCOMPARE(kivora::test::await(relay.start()), std::nullopt);

        sendAsDevice(direct.port(), job, chunks);
        sendAsDevice(relay.listeningPort(), job, chunks);
        QTRY_COMPARE(relay.relayed(), 1);
        QCOMPARE(shared.job(1), job);
        QCOMPARE(direct.job(1), job);
        QCOMPARE(QString::fromUtf8(jobFile(shared, 1, "txt")),
                 QString::fromUtf8(jobFile(direct, 1, "txt")));
        QVERIFY(!jobFile(direct, 1, "png").isEmpty());
        QVERIFY2(jobFile(shared, 1, "png") == jobFile(direct, 1, "png"), "the pictures differ");
        QVERIFY(!QString::fromUtf8(jobFile(direct, 1, "txt")).contains("! offset"));
    }
};

QObject* makeConnectionTest() {
    return new TestConnection;
}

#include "tst_connection.moc"
