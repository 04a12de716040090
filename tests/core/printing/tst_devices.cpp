#include "printer_process.h"
#include "test_env.h"

#include "db/app_db.h"
#include "printing/chia_may_in.h"
#include "printing/man_hinh_gia.h"
#include "printing/printer_config.h"

#include <QTcpSocket>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace kivora;
using kivora::test::await;

namespace {
// Sends `chunks` on one connection to the relay, then closes it.
void sendJob(quint16 port, const QList<QByteArray>& chunks) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(s.waitForConnected(3000));
    for (const QByteArray& c : chunks) {
        s.write(c);
        s.waitForBytesWritten(3000);
    }
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState)
        s.waitForDisconnected(3000);
}

struct Pty {
    int master = -1, slave = -1;
    QString path;
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    QByteArray readAll() {
        QByteArray out;
        char buf[512];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            out.append(buf, n);
        return out;
    }
};
} // namespace

class TestDevices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void relayForwardsWholeJobs() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        test::PrinterProcess printer;
        ChiaMayIn relay([&] { return &db; }, 0, QHostAddress::LocalHost);

        QCOMPARE(await(relay.batDau()),
                 QStringLiteral("Set the receipt printer first, under Printer setup."));
        QVERIFY(!relay.running());
        await(PrinterConfig(db).saveBill({{"ip", " 127.0.0.1 "}, {"port", printer.port()}}));
        QCOMPARE(await(relay.batDau()), std::nullopt);
        QVERIFY(relay.running());
        QCOMPARE(await(relay.batDau()), std::nullopt); // already running: nothing changes
        const quint16 port = relay.listeningPort();

        const QByteArray job = QByteArray("\x1b@", 2) + QByteArray(498, 'a');
        sendJob(port, {job.left(100), job.mid(100, 300), job.mid(400)});
        QTRY_COMPARE(relay.relayed(), 1);
        QCOMPARE(printer.job(1), job);

        sendJob(port, {}); // an empty connection forwards nothing
        const QByteArray max(ChiaMayIn::kMaxJob, 'm');
        sendJob(port, {max.left(100000), max.mid(100000)});
        QTRY_COMPARE(relay.relayed(), 2);
        QCOMPARE(printer.job(2).size(), ChiaMayIn::kMaxJob);

        sendJob(port, {max, QByteArray("!")});
        QTRY_COMPARE(relay.lastError(),
                     QStringLiteral("A print job was too large and was dropped."));
        QCOMPARE(relay.relayed(), 2);

        // Stopped while a client is still sending: its bytes go nowhere.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(late.waitForConnected(3000));
        late.write("half a job");
        late.waitForBytesWritten(1000);
        QTest::qWait(100);
        relay.dungLai();
        QVERIFY(!relay.running());
        QTest::qWait(200);
        QCOMPARE(relay.relayed(), 2);
        QVERIFY(printer.job(3, 300).isEmpty());

        // The port is taken by someone else.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        ChiaMayIn clash([&] { return &db; }, other.serverPort(), QHostAddress::LocalHost);
        const auto why = await(clash.batDau());
        QVERIFY(why && why->startsWith(
                           QStringLiteral("Port %1 is already in use (").arg(other.serverPort())));

        QVERIFY(!await(relay.tuBat()));
        await(relay.datTuBat(true));
        QCOMPARE(await(db.getSetting(ChiaMayIn::kAutoKey)), QStringLiteral("1"));
        await(relay.batLaiNeuCan());
        QVERIFY(relay.running());
    }

    void displayLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("25 chars") << QString(25, 'x') << QByteArray(20, 'x');
        QTest::newRow("3 chars") << "Pho" << QByteArray("Pho") + QByteArray(17, ' ');
        QTest::newRow("not folded") << "Phở bò" << QByteArray("Ph? b\xf2") + QByteArray(14, ' ');
        QTest::newRow("emoji") << "😀" << QByteArray("?") + QByteArray(19, ' ');
        // A name cannot clear the display or move its cursor.
        QTest::newRow("clear and cursor moves") << "A\x0c"
                                                   "B\x0b"
                                                   "C\x1b[H"
                                                << QByteArray("A?B?C?[H") + QByteArray(12, ' ');
        QTest::newRow("line break") << "Pho\r\nBo" << QByteArray("Pho??Bo") + QByteArray(13, ' ');
    }
    void displayLines() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ManHinhGia::dongHienThi(text), bytes);
    }

    void portDetectionOrder() {
        const QString reg = "\r\nHKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM\r\n"
                            "    \\Device\\Serial2    REG_SZ    COM10\r\n"
                            "    \\Device\\Serial0    REG_SZ    COM3\r\n"
                            "    \\Device\\VCP0    REG_SZ    COM1   \r\n\r\n";
        QCOMPARE(ManHinhGia::parseRegQuery(reg), (QStringList{"COM1", "COM3", "COM10"}));
    }

    void writesThroughASerialLine() {
        Pty pty;
        QVERIFY(!pty.path.isEmpty());
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        ManHinhGia vfd([&] { return &db; });
        QCOMPARE(vfd.hien("a", "b"), QStringLiteral("No COM port selected."));

        await(vfd.luu(pty.path, false));
        await(vfd.nap());
        QCOMPARE(vfd.port(), pty.path);
        QCOMPARE(vfd.hien("TEST", "123.45"), std::nullopt);
        QCOMPARE(pty.readAll(),
                 QByteArray("\x0cTEST") + QByteArray(16, ' ') + "123.45" + QByteArray(14, ' '));

        // A burst of taps: only the last state is written, once.
        vfd.hienTong("Phở bò", "4.50 USD");
        vfd.hienTong("Trà đá", "5.00 USD");
        vfd.hienTong("Bún chả", "9.50 USD");
        QTRY_COMPARE(vfd.writes(), 2);
        QTest::qWait(300);
        QCOMPARE(vfd.writes(), 2);
        QCOMPARE(pty.readAll(), QByteArray("\x0c") + ManHinhGia::dongHienThi("Bún chả") +
                                    ManHinhGia::dongHienThi("9.50 USD"));

        // An unplugged display: the error is kept and selling goes on.
        vfd.setPort(QStringLiteral("/dev/kivora-no-such-port"));
        QVERIFY(vfd.hien("x", "y").has_value());
        QVERIFY(vfd.lastError().has_value());
        await(vfd.luu(std::nullopt, false));
        await(vfd.nap());
        QCOMPARE(vfd.port(), std::nullopt);
        vfd.hienTong("ignored", "0.00 USD"); // no port: nothing scheduled
        QTest::qWait(300);
        QCOMPARE(vfd.writes(), 2);
    }
};

QObject* makeDevicesTest() {
    return new TestDevices;
}
#include "tst_devices.moc"
