/*
 * Tests the devices around the till. PrinterRelay listens for print jobs and forwards each
 * client's bytes as one job to the receipt printer saved through PrinterConfig. PoleDisplay drives
 * a customer display over a serial line, and the serial port detection is checked as well. Each
 * relay test builds its own database from temporary paths and a fake clock, saves the printer and
 * then starts the relay. The helpers open raw loopback connections that act as clients, and
 * timing-dependent checks use QTRY_ macros and short waits.
 */
#include "printer_process.h"
#include "pseudo_terminal.h"
#include "test_env.h"

#include "db/app_db.h"
#include "platform/serial_ports.h"
#include "printing/pole_display.h"
#include "printing/printer_config.h"
#include "printing/printer_relay.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

using namespace kivora;
using kivora::test::await;

namespace {
// Sends `chunks` on one connection to the relay, then closes it.
void sendJob(quint16 port, const QList<QByteArray>& chunks) {
    // Each chunk is written and waited on before the next, so the relay can receive one job in
    // several reads; the disconnect at the end closes the job.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // QVERIFY inside a void helper only returns from the helper; the failure is still recorded for
    // the calling test.
    QVERIFY(s.waitForConnected(3000));
    for (const QByteArray& c : chunks) {
        s.write(c);
        s.waitForBytesWritten(3000);
    }
    s.disconnectFromHost();
    // The wait is needed only when disconnectFromHost could not close at once, for example while
    // written bytes are still queued.
    if (s.state() != QAbstractSocket::UnconnectedState)
        s.waitForDisconnected(3000);
}

// A loopback port nothing listens on at the moment.
quint16 freePort() {
    // Port 0 lets the system pick a free port; the probe closes when it goes out of scope, which
    // frees the port again without reserving it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One client connection to the relay, kept open until closed or dropped.
struct Client {
    QTcpSocket socket;
    // The blocking connect makes the connection exist before the test counts the relay's open
    // connections.
    explicit Client(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(3000);
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.waitForBytesWritten(3000);
    }
    // Waits at most 5 ms for data or a close; QTRY_VERIFY calls it again and again until the relay
    // has closed the socket.
    bool closedByRelay() {
        socket.waitForReadyRead(5);
        return socket.state() == QAbstractSocket::UnconnectedState;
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
        PrinterRelay relay([&] { return &db; }, 0, QHostAddress::LocalHost);

        // With no receipt printer saved, start refuses with a message and the relay stays stopped.
        QCOMPARE(await(relay.start()),
                 QStringLiteral("Set the receipt printer first, under Printer setup."));
        QVERIFY(!relay.running());
        // The saved address has spaces around it, and the relay still reaches the printer.
        await(PrinterConfig(db).saveBill({{"ip", " 127.0.0.1 "}, {"port", printer.port()}}));
        QCOMPARE(await(relay.start()), std::nullopt);
        QVERIFY(relay.running());
        // A second start while the relay runs returns no error.
        QCOMPARE(await(relay.start()), std::nullopt); // already running: nothing changes
        const quint16 port = relay.listeningPort();

        // A 500-byte job sent in chunks of 100, 300 and 100 bytes reaches the printer as one job,
        // byte for byte.
        const QByteArray job = QByteArray("\x1b@", 2) + QByteArray(498, 'a');
        sendJob(port, {job.left(100), job.mid(100, 300), job.mid(400)});
        QTRY_COMPARE(relay.relayed(), 1);
        QCOMPARE(printer.job(1), job);

        // An empty connection adds nothing, so the next job is the second one relayed.
        sendJob(port, {}); // an empty connection forwards nothing
        // A job of exactly kMaxJob bytes is still forwarded whole.
        const QByteArray max(PrinterRelay::kMaxJob, 'm');
        sendJob(port, {max.left(100000), max.mid(100000)});
        QTRY_COMPARE(relay.relayed(), 2);
        QCOMPARE(printer.job(2).size(), PrinterRelay::kMaxJob);

        // One byte more than kMaxJob drops the whole job with an error, and the relayed count
        // stays at 2.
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
        // The client is still connected with half a job when the relay stops; no third job reaches
        // the printer within 300 ms.
        relay.stop();
        QVERIFY(!relay.running());
        QTest::qWait(200);
        QCOMPARE(relay.relayed(), 2);
        QVERIFY(printer.job(3, 300).isEmpty());

        // The port is taken by someone else.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        // A second relay on a port that another server holds fails to start, with a message that
        // names the port and goes on in parentheses.
        PrinterRelay clash([&] { return &db; }, other.serverPort(), QHostAddress::LocalHost);
        const auto why = await(clash.start());
        QVERIFY(why && why->startsWith(
                           QStringLiteral("Port %1 is already in use (").arg(other.serverPort())));

        // Auto-start is off by default; turning it on stores "1" under kAutoKey, and startIfAuto
        // then starts the stopped relay again.
        QVERIFY(!await(relay.autoStart()));
        await(relay.setAutoStart(true));
        QCOMPARE(await(db.getSetting(PrinterRelay::kAutoKey)), QStringLiteral("1"));
        await(relay.startIfAuto());
        QVERIFY(relay.running());
    }

    // A bill printer at the relay's own address and port would make the relay send every job
    // to itself, for ever: it refuses to start, and refuses to forward if set so later.
    void relayNeverForwardsToItself_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("samePort");
        QTest::addColumn<bool>("starts");
        QTest::newRow("loopback, same port") << "127.0.0.1" << true << false;
        QTest::newRow("other loopback address") << "127.0.0.2" << true << false;
        QTest::newRow("localhost") << " LocalHost " << true << false;
        QTest::newRow("any address") << "0.0.0.0" << true << false;
        if (!QHostInfo::localHostName().isEmpty())
            QTest::newRow("this machine's name") << QHostInfo::localHostName() << true << false;
        // Only the first non-loopback IPv4 address is added; a machine without one just gets one
        // row fewer.
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) {
                QTest::newRow("this machine's network address") << a.toString() << true << false;
                break;
            }
        // The same machine on another port, or another address on the same port, must start
        // normally.
        QTest::newRow("loopback, another port") << "127.0.0.1" << false << true;
        QTest::newRow("another machine, same port") << "192.0.2.7" << true << true;
    }
    void relayNeverForwardsToItself() {
        QFETCH(QString, ip);
        QFETCH(bool, samePort);
        QFETCH(bool, starts);
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        // A free port is picked first so the printer can be saved with the relay's port before
        // start; with port 0 the port would only be known after listening.
        const quint16 port = freePort();
        PrinterRelay relay([&] { return &db; }, port, QHostAddress::LocalHost);
        // When samePort is false the printer sits one port above the relay.
        const int printerPort = samePort ? port : port + 1;
        await(PrinterConfig(db).saveBill({{"ip", ip}, {"port", printerPort}}));
        const auto why = await(relay.start());
        QCOMPARE(relay.running(), starts);
        if (!starts) {
            QVERIFY(why.has_value());
            QCOMPARE(*why, QStringLiteral("The receipt printer is set to this machine, port %1: "
                                          "printer sharing would send every job back to "
                                          "itself. Set the printer's own address under "
                                          "Printer setup.")
                               .arg(port));
            QCOMPARE(relay.lastError(), why); // still shown by the dialog afterwards
        }
    }

    void relayStopsForwardingWhenSetToItself() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        test::PrinterProcess printer;
        PrinterRelay relay([&] { return &db; }, 0, QHostAddress::LocalHost);
        await(PrinterConfig(db).saveBill({{"ip", "127.0.0.1"}, {"port", printer.port()}}));
        QCOMPARE(await(relay.start()), std::nullopt);
        // The printer is switched to the relay's own port after start, so the relay must catch
        // this when a job arrives, not only at start.
        await(PrinterConfig(db).saveBill({{"ip", "127.0.0.1"}, {"port", relay.listeningPort()}}));
        // changes() is read first so the wait below needs a change that happens after the job is
        // sent.
        const int before = relay.changes();
        sendJob(relay.listeningPort(), {"loop"});
        QTRY_VERIFY(relay.lastError().has_value() && relay.changes() > before);
        QVERIFY(relay.lastError()->startsWith("The receipt printer is set to this machine"));
        QCOMPARE(relay.relayed(), 0);
        QCOMPARE(relay.openConnections(), 0); // nothing came back in
    }

    // Anyone on the store network can connect: what a client can hold is bounded.
    void relayBoundsWhatAClientCanHold() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        test::PrinterProcess printer;
        PrinterRelay relay([&] { return &db; }, 0, QHostAddress::LocalHost);
        // At most 3 open connections; the second value, 60000, keeps the held clients from being
        // closed as idle while they are counted.
        relay.setLimits(3, 60000);
        await(PrinterConfig(db).saveBill({{"ip", "127.0.0.1"}, {"port", printer.port()}}));
        QCOMPARE(await(relay.start()), std::nullopt);
        const quint16 port = relay.listeningPort();

        // Connections beyond the limit are closed at once.
        std::vector<std::unique_ptr<Client>> held;
        for (int i = 0; i < 3; ++i)
            held.push_back(std::make_unique<Client>(port));
        // Waiting until all three are accepted makes the refusal fall on the fourth connection.
        QTRY_COMPARE(relay.openConnections(), 3);
        Client extra(port);
        QTRY_VERIFY(extra.closedByRelay());
        QCOMPARE(relay.lastError(),
                 QStringLiteral("Too many print connections at once (3); one was refused."));
        QCOMPARE(relay.openConnections(), 3);
        held.clear(); // they sent nothing: nothing is forwarded
        QTRY_COMPARE(relay.openConnections(), 0);

        // A connection that goes silent is closed after the idle time; its half job goes
        // nowhere.
        relay.setLimits(3, 200);
        Client silent(port);
        silent.send("half a job");
        QTRY_VERIFY(silent.closedByRelay());
        QCOMPARE(relay.lastError(), QStringLiteral("A print connection sent nothing for too "
                                                   "long and was closed; its job was dropped."));
        QCOMPARE(relay.openConnections(), 0);
        QCOMPARE(relay.relayed(), 0);

        // A whole job sent at once and closed at once, one byte too large: dropped whole, on
        // whichever read finds it too large.
        sendJob(port, {QByteArray(PrinterRelay::kMaxJob + 1, 'x')});
        QTRY_COMPARE(relay.lastError(),
                     QStringLiteral("A print job was too large and was dropped."));
        QTRY_COMPARE(relay.openConnections(), 0);
        // And the relay still works.
        sendJob(port, {"ok"});
        QTRY_COMPARE(relay.relayed(), 1);
        QCOMPARE(printer.job(1), "ok");
    }

    void displayLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // Each display line is exactly 20 bytes: longer text is cut to 20 and shorter text is
        // padded with spaces.
        QTest::newRow("25 chars") << QString(25, 'x') << QByteArray(20, 'x');
        QTest::newRow("3 chars") << "Pho" << QByteArray("Pho") + QByteArray(17, ' ');
        // ò has a Latin-1 byte and is written as 0xF2 instead of being folded to o; ở has no
        // Latin-1 byte and becomes ?.
        QTest::newRow("not folded") << "Phở bò" << QByteArray("Ph? b\xf2") + QByteArray(14, ' ');
        // The emoji is one character made of two UTF-16 units and still becomes a single ?.
        QTest::newRow("emoji") << "😀" << QByteArray("?") + QByteArray(19, ' ');
        // A name cannot clear the display or move its cursor.
        QTest::newRow("clear and cursor moves") << "A\x0c"
                                                   "B\x0b"
                                                   "C\x1b[H"
                                                << QByteArray("A?B?C?[H") + QByteArray(12, ' ');
        // The carriage return and the line feed each become ?, so the text stays on one display
        // line.
        QTest::newRow("line break") << "Pho\r\nBo" << QByteArray("Pho??Bo") + QByteArray(13, ' ');
    }
    void displayLines() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(PoleDisplay::displayLine(text), bytes);
    }

    void portDetectionOrder() {
        const QString reg = "\r\nHKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM\r\n"
                            "    \\Device\\Serial2    REG_SZ    COM10\r\n"
                            "    \\Device\\Serial0    REG_SZ    COM3\r\n"
                            "    \\Device\\VCP0    REG_SZ    COM1   \r\n\r\n";
        // Ports come back by number, COM1, COM3, COM10, not in listed or alphabetical order, and
        // the spaces after COM1 are dropped.
        QCOMPARE(parseSerialRegQuery(reg), (QStringList{"COM1", "COM3", "COM10"}));
    }

#ifdef Q_OS_WIN
    // The ports Windows lists under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, read through `reg`.
    // (Values named like devices hold backslashes, which QSettings cannot write.)
    void portsFromTheRegistry() {
        const QString map = QStringLiteral("HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM");
        const auto reg = [&](const QStringList& args) {
            return QProcess::execute(QStringLiteral("reg"), args);
        };
        const QStringList before = detectSerialPorts();
        // The guard deletes both test values on every exit from the test, including the skip and a
        // failed comparison.
        const auto restore = qScopeGuard([&] {
            for (const char* device : {"\\Device\\KivoraTest12", "\\Device\\KivoraTest2"})
                reg({"delete", map, "/v", QLatin1String(device), "/f"});
        });
        // The first add also checks permission: a non-zero exit from reg skips the test.
        if (reg({"add", map, "/v", "\\Device\\KivoraTest12", "/d", "COM112", "/f"}) != 0)
            QSKIP("the serial port map is not writable here (not an administrator)");
        QCOMPARE(reg({"add", map, "/v", "\\Device\\KivoraTest2", "/d", "COM102", "/f"}), 0);
        // Sorted with the same function the detection uses, so COM102 comes before COM112 among
        // the ports already present.
        QStringList expected = before + QStringList{"COM102", "COM112"};
        sortSerialPorts(expected);
        QCOMPARE(detectSerialPorts(), expected);
    }
#endif

    void writesThroughASerialLine() {
        test::Pty pty;
#ifdef Q_OS_WIN
        if (pty.path.isEmpty())
            QSKIP("Windows itself has no pseudo-terminal to stand in for a serial port");
#endif
        QVERIFY(!pty.path.isEmpty());
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        PoleDisplay vfd([&] { return &db; });
        // Before any port is saved, show returns an error message instead of writing.
        QCOMPARE(await(vfd.show("a", "b")), QStringLiteral("No COM port selected."));

        // The port is saved and loaded back, and port() reports the loaded value.
        await(vfd.save(pty.path, false));
        await(vfd.load());
        QCOMPARE(vfd.port(), pty.path);
        QCOMPARE(await(vfd.show("TEST", "123.45")), std::nullopt);
        // The clear byte comes first, then each line as 20 bytes: TEST plus 16 spaces, and 123.45
        // plus 14 spaces.
        QTRY_COMPARE(pty.received(),
                     QByteArray("\x0cTEST") + QByteArray(16, ' ') + "123.45" + QByteArray(14, ' '));
        pty.clear();

        // A burst of taps: only the last state is written, once.
        vfd.showTotal("Phở bò", "4.50 USD");
        vfd.showTotal("Trà đá", "5.00 USD");
        vfd.showTotal("Bún chả", "9.50 USD");
        // The earlier show was write 1; three quick showTotal calls add only one more write, and
        // 300 ms later there is still no third.
        QTRY_COMPARE(vfd.writes(), 2);
        QTest::qWait(300);
        QCOMPARE(vfd.writes(), 2);
        // That single write holds the lines of the last call.
        QTRY_COMPARE(pty.received(), QByteArray("\x0c") + PoleDisplay::displayLine("Bún chả") +
                                         PoleDisplay::displayLine("9.50 USD"));

        // An unplugged display: the error is kept and selling goes on.
        vfd.setPort(QStringLiteral("/dev/kivora-no-such-port"));
        // A port that does not exist makes show return an error, which stays in lastError.
        QVERIFY(await(vfd.show("x", "y")).has_value());
        QVERIFY(vfd.lastError().has_value());
        // Saving no port and loading again clears the port.
        await(vfd.save(std::nullopt, false));
        await(vfd.load());
        QCOMPARE(vfd.port(), std::nullopt);
        vfd.showTotal("ignored", "0.00 USD"); // no port: nothing scheduled
        QTest::qWait(300);
        QCOMPARE(vfd.writes(), 2);
    }
};

QObject* makeDevicesTest() {
    return new TestDevices;
}
#include "tst_devices.moc"
