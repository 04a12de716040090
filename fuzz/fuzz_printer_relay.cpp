// Printer sharing as a tablet on the store network uses it: one to three clients connect to the
// relay on loopback at once and send their jobs in pieces, interleaved, then close. The printer
// behind the relay gets each finished job exactly as its client sent it, once, never mixed with
// another; an empty connection prints nothing; the relay ends with no connection left open.
#include "fuzz_support.h"

#include "db/app_db.h"
#include "printing/printer_config.h"
#include "printing/printer_relay.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace kivora;

namespace {

// The bill printer: keeps every job it was sent, one per connection.
class CapturePrinter {
public:
    CapturePrinter() {
        FUZZ_CHECK(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                auto job = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, job] { *job += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s, job] {
                    *job += s->readAll();
                    jobs << *job;
                    s->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> jobs;

private:
    QTcpServer m_server;
};

struct Shop {
    test::TempPaths paths;
    test::FakeClock clock;
    AppDb db{paths, clock, 12, 3};
    CapturePrinter printer;
    PrinterRelay relay{[this] { return &db; }, 0, QHostAddress::LocalHost};

    Shop() {
        test::await(PrinterConfig(db).saveBill({{"ip", "127.0.0.1"}, {"port", printer.port()}}));
        FUZZ_CHECK(!test::await(relay.start()).has_value());
    }
};

// Runs the event loop until `done`; a relay that never gets there hangs, which is a finding.
void spinUntil(const std::function<bool()>& done) {
    QTimer tick; // wakes the loop to look again
    tick.start(5);
    const QDeadlineTimer limit(30000);
    while (!done()) {
        FUZZ_CHECK(!limit.hasExpired());
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    fuzz::startOnce();
    static Shop shop;
    const int clients = 1 + data[0] % 3;
    const qsizetype piece = 1 + qsizetype(data[1]) * 64;
    const QByteArray all = fuzz::bytes(data + 2, size - 2);

    // Each client's job is its share of the input; the shares are cut where the input says.
    QList<QByteArray> jobs;
    const qsizetype share = all.size() / clients;
    for (int i = 0; i < clients; ++i)
        jobs << all.mid(i * share, i == clients - 1 ? -1 : share);

    shop.printer.jobs.clear();
    const int relayedBefore = shop.relay.relayed();
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < clients; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, shop.relay.listeningPort());
    }
    spinUntil([&] {
        return std::all_of(sockets.begin(), sockets.end(), [](const auto& s) {
            return s->state() == QAbstractSocket::ConnectedState;
        });
    });
    for (qsizetype at = 0; at < all.size(); at += piece) {
        for (int i = 0; i < clients; ++i)
            if (at < jobs[i].size())
                sockets[i]->write(jobs[i].mid(at, piece));
        QCoreApplication::processEvents();
    }
    for (auto& s : sockets)
        s->disconnectFromHost();
    spinUntil([&] {
        return std::all_of(sockets.begin(), sockets.end(), [](const auto& s) {
            return s->state() == QAbstractSocket::UnconnectedState;
        });
    });

    QList<QByteArray> expected;
    for (const QByteArray& j : jobs)
        if (!j.isEmpty())
            expected << j;
    spinUntil([&] {
        return shop.relay.openConnections() == 0 &&
               shop.relay.relayed() - relayedBefore >= expected.size() &&
               shop.printer.jobs.size() >= expected.size();
    });
    FUZZ_CHECK(shop.relay.relayed() - relayedBefore == expected.size());
    QList<QByteArray> printed = shop.printer.jobs;
    std::sort(printed.begin(), printed.end());
    std::sort(expected.begin(), expected.end());
    FUZZ_CHECK(printed == expected);
    return 0;
}
