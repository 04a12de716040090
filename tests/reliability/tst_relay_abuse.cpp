// The printer-sharing relay under abuse: many clients at once, jobs too large, clients that stall
// or never send, and a printer behind it that hangs or dies. The relay must not crash, must hold
// a bounded amount of memory, must print every job it took exactly once while the printer works,
// and must still serve afterwards.

#include "printer_process.h"
#include "test_env.h"

#include "db/app_db.h"
#include "printing/printer_config.h"
#include "printing/printer_relay.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVORA_HAS_ASAN 1
#endif
#endif
#ifndef KIVORA_HAS_ASAN
#define KIVORA_HAS_ASAN 0
#endif

using namespace kivora;
using kivora::test::await;

namespace {

constexpr int kSlots = 8;         // connections (and forwards) the relay allows at once
constexpr int kIdleMs = 300;      // a silent connection is cut after this long
constexpr int kClientLimitS = 60; // a client blocked longer than this counts as hung

// What one client connection ended as, seen from the client.
enum class Outcome { Taken, Refused, Hung };

// A blocking loopback connection, used from a client thread.
class RawClient {
public:
    explicit RawClient(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        timeval limit{kClientLimitS, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // False once the relay has cut the connection.
    bool send(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (m_connected && sent < bytes.size()) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                m_cut = true; // the reset may be reported here rather than to the read
                return false;
            }
            sent += n;
        }
        return m_connected;
    }
    void finish() { ::shutdown(m_fd, SHUT_WR); }
    // Waits for the relay's side to end: an orderly close means the job was taken, a reset
    // means the relay cut it. The relay never answers with data.
    Outcome end() {
        if (!m_connected || m_cut)
            return Outcome::Refused;
        char byte = 0;
        const ssize_t n = ::recv(m_fd, &byte, 1, 0);
        if (n == 0)
            return Outcome::Taken;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Outcome::Hung
                                                                  : Outcome::Refused;
    }

private:
    int m_fd;
    bool m_connected = false;
    bool m_cut = false;
};

// An ESC/POS receipt whose text carries a marker the printed job is found by.
QByteArray receipt(const QString& marker, qsizetype size) {
    QByteArray job = QByteArray("\x1b@", 2) + marker.toLatin1() + '\n';
    while (job.size() < size - 4)
        job += "line of a tablet receipt 0123456789\n";
    job.truncate(size - 4);
    return job + QByteArray("\n\x1dV\x00", 4);
}

qsizetype peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression hwm(QStringLiteral("VmHWM:\\s+(\\d+)"));
    return hwm.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// Every marker the printer printed, with how often.
std::map<QString, int> printedMarkers(const QString& folder) {
    std::map<QString, int> seen;
    static const QRegularExpression marker(QStringLiteral("(GOOD|BIG|LATE|DEAD)-\\d+"));
    const QStringList jobs = QDir(folder).entryList({QStringLiteral("job-*.bin")}, QDir::Files);
    for (const QString& name : jobs) {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        auto it = marker.globalMatch(QString::fromLatin1(f.read(64)));
        if (it.hasNext())
            ++seen[it.next().captured()];
    }
    return seen;
}

// Client threads run blocking sockets while the relay runs on this thread's event loop.
class Crowd {
public:
    void add(std::function<void()> client) {
        m_threads.emplace_back([this, client = std::move(client)] {
            while (!m_go.load())
                std::this_thread::yield();
            client();
            ++m_done;
        });
    }
    // Lets every client go at once and waits, running the relay, until all have ended.
    bool run() {
        m_go = true;
        const int all = int(m_threads.size());
        const bool ended =
            QTest::qWaitFor([&] { return m_done.load() == all; }, kClientLimitS * 2000);
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
        m_done = 0;
        m_go = false;
        return ended;
    }

private:
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_go{false};
    std::atomic<int> m_done{0};
};

// What the clients saw, gathered from their threads.
struct Tally {
    std::mutex lock;
    QStringList taken; // markers of jobs the relay took
    int refused = 0;
    int hung = 0;
    void note(const QString& marker, Outcome o) {
        const std::lock_guard guard(lock);
        if (o == Outcome::Taken)
            taken << marker;
        else if (o == Outcome::Refused)
            ++refused;
        else
            ++hung;
    }
};

// Sends one job; a refused job is sent again, as a tablet does, until the relay takes it.
void sendUntilTaken(quint16 port, const QString& marker, qsizetype size, Tally& tally) {
    const QByteArray job = receipt(marker, size);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        RawClient c(port);
        c.send(job);
        c.finish();
        const Outcome o = c.end();
        tally.note(marker, o);
        if (o != Outcome::Refused)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

class TestRelayAbuse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void relaySurvivesAbuseAndStillPrints() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        auto printer = std::make_unique<test::PrinterProcess>();
        QVERIFY(printer->started());
        await(PrinterConfig(db).saveBill({{"ip", "127.0.0.1"}, {"port", printer->port()}}));
        PrinterRelay relay([&] { return &db; }, 0, QHostAddress::LocalHost);
        relay.setLimits(kSlots, kIdleMs);
        QCOMPARE(await(relay.start()), std::nullopt);
        const quint16 port = relay.listeningPort();
        const qsizetype rssBefore = peakRssKb();
        Tally tally;
        Crowd crowd;

        // 1. A hundred clients at once against a working printer: good jobs among oversize
        //    ones, clients that stop half-way through a job, and clients that never send.
        int good = 0;
        for (int i = 0; i < 100; ++i) {
            const QString marker = QStringLiteral("GOOD-%1").arg(i);
            switch (i % 5) {
            case 0:
            case 1:
                ++good;
                crowd.add([&, marker, i] { sendUntilTaken(port, marker, 2000 + 50 * i, tally); });
                break;
            case 2:
                crowd.add([&, i] {
                    RawClient c(port);
                    c.send(receipt(QStringLiteral("BIG-%1").arg(i), PrinterRelay::kMaxJob + 65536));
                    c.finish();
                    tally.note({}, c.end());
                });
                break;
            case 3:
                crowd.add([&, i] {
                    RawClient c(port);
                    c.send(receipt(QStringLiteral("BIG-%1").arg(i), 3000).left(1500));
                    tally.note({}, c.end()); // never finishes: the relay must cut it
                });
                break;
            default:
                crowd.add([&] {
                    RawClient c(port);
                    tally.note({}, c.end());
                });
            }
        }
        QVERIFY(crowd.run());
        QCOMPARE(tally.hung, 0);
        // Everything the relay took reaches the working printer, once.
        QTRY_COMPARE_WITH_TIMEOUT(relay.forwarding(), 0, 60000);
        const int received1 = relay.received();
        QCOMPARE(relay.relayed(), received1);
        QVERIFY(received1 > good / 2);
        QTRY_COMPARE_WITH_TIMEOUT(printedMarkers(printer->outDir()).size(), size_t(received1),
                                  60000);

        // 2. The printer hangs (the process is stopped: connections queue up, nothing is read)
        //    while clients keep sending large jobs as fast as the relay takes them. Finished
        //    jobs waiting for the printer must not pile up.
        ::kill(pid_t(printer->pid()), SIGSTOP);
        for (int t = 0; t < 4; ++t)
            crowd.add([&, t] {
                for (int j = 0; j < 40; ++j) {
                    RawClient c(port);
                    c.send(receipt(QStringLiteral("LATE-%1").arg(t * 100 + j), 200000));
                    c.finish();
                    tally.note({}, c.end());
                }
            });
        QVERIFY(crowd.run());
        QCOMPARE(tally.hung, 0);
        // Jobs taken while the printer hung are given up on after the printer's time-outs.
        QTRY_COMPARE_WITH_TIMEOUT(relay.forwarding(), 0, 90000);
        const int relayedWhileHung = relay.relayed() - received1;

        // 3. The printer is gone: jobs are taken, then lost with the reason shown.
        printer->stop();
        const std::map<QString, int> printedBefore = printedMarkers(printer->outDir());
        const int relayedBeforeDead = relay.relayed();
        const int receivedBeforeDead = relay.received();
        for (int i = 0; i < 10; ++i)
            crowd.add(
                [&, i] { sendUntilTaken(port, QStringLiteral("DEAD-%1").arg(i), 1500, tally); });
        QVERIFY(crowd.run());
        QTRY_COMPARE(relay.forwarding(), 0);
        QVERIFY(relay.received() > receivedBeforeDead);
        QCOMPARE(relay.relayed(), relayedBeforeDead);
        QVERIFY(relay.lastError().has_value());
        QVERIFY2(relay.lastError()->startsWith(QStringLiteral("Relay to the printer failed: ")),
                 qPrintable(*relay.lastError()));

        // 4. A new printer: the relay serves again, every job it takes printed once.
        test::PrinterProcess fresh;
        QVERIFY(fresh.started());
        await(PrinterConfig(db).saveBill({{"ip", "127.0.0.1"}, {"port", fresh.port()}}));
        const int receivedBeforeFresh = relay.received();
        for (int i = 0; i < 20; ++i)
            crowd.add([&, i] {
                sendUntilTaken(port, QStringLiteral("GOOD-%1").arg(100 + i), 1800, tally);
            });
        QVERIFY(crowd.run());
        QTRY_COMPARE_WITH_TIMEOUT(relay.forwarding(), 0, 60000);
        const int received4 = relay.received() - receivedBeforeFresh;
        QVERIFY(received4 > 10);
        QCOMPARE(relay.relayed(), relayedBeforeDead + received4);
        QTRY_COMPARE_WITH_TIMEOUT(printedMarkers(fresh.outDir()).size(), size_t(received4), 60000);
        QTRY_COMPARE(relay.openConnections(), 0);
        QCOMPARE(relay.heldBytes(), 0);

        // Every good job the relay took while a printer worked was printed exactly once;
        // nothing oversize, unfinished or sent to the dead printer was printed.
        std::map<QString, int> printed = printedBefore;
        for (const auto& [marker, n] : printedMarkers(fresh.outDir()))
            printed[marker] += n;
        int delivered = 0, duplicated = 0;
        for (const auto& [marker, n] : printed) {
            QVERIFY2(!marker.startsWith(QLatin1String("BIG-")), qPrintable(marker));
            QVERIFY2(!marker.startsWith(QLatin1String("DEAD-")), qPrintable(marker));
            QVERIFY2(!marker.startsWith(QLatin1String("GOOD-")) || tally.taken.contains(marker),
                     qPrintable(marker));
            if (marker.startsWith(QLatin1String("GOOD-")))
                delivered += 1;
            duplicated += n - 1;
        }
        const int lost = received1 + received4 - delivered;
        // A connection refused at the limit is closed before anything is read from it, with a
        // reset: even a client that had sent everything and shut down its side must see that
        // its job was not taken.
        const int unseenRefusals =
            int(std::count_if(tally.taken.cbegin(), tally.taken.cend(), [&](const QString& m) {
                return m.startsWith(QLatin1String("GOOD-")) && !printed.count(m);
            }));
        const qsizetype rssGrowthKb = peakRssKb() - rssBefore;
        std::printf("RESULT relay_abuse_clients %d\n", 100 + 160 + 10 + 20);
        std::printf("RESULT relay_abuse_delivered %d\n", delivered);
        std::printf("RESULT relay_abuse_refused %d\n", tally.refused);
        std::printf("RESULT relay_abuse_duplicated %d\n", duplicated);
        std::printf("RESULT relay_abuse_lost %d\n", lost);
        std::printf("RESULT relay_abuse_refusals_seen_as_taken %d\n", unseenRefusals);
        std::printf("RESULT relay_abuse_relayed_while_hung %d\n", relayedWhileHung);
        std::printf("RESULT relay_abuse_peak_held_bytes %lld\n", qint64(relay.peakHeldBytes()));
        std::printf("RESULT relay_abuse_peak_rss_growth_kb %lld\n", qint64(rssGrowthKb));
        std::fflush(stdout);
        QCOMPARE(duplicated, 0);
        QCOMPARE(lost, 0);
        QCOMPARE(unseenRefusals, 0);
        QVERIFY(tally.refused > 0);
        // Each of the slots holds at most one job of at most kMaxJob + 1 bytes (the byte that
        // shows a job is too large), whether it is still arriving or being forwarded.
        QVERIFY2(relay.peakHeldBytes() <= kSlots * (PrinterRelay::kMaxJob + 1),
                 qPrintable(QString::number(relay.peakHeldBytes())));
        // The process as a whole: the held jobs, once more in the sockets' read buffers, the
        // clients' own send buffers (at most 40 of them at a time, each under 400 KiB) and the
        // client threads' stacks stay far under this; unbounded buffering would not.
        // (The sanitizer build keeps freed memory in quarantine, far beyond this figure: there
        // the relay's own count above is the bound.)
#if !KIVORA_HAS_ASAN
        QVERIFY2(rssGrowthKb < 64 * 1024, qPrintable(QString::number(rssGrowthKb)));
#endif
    }
};

KIVORA_TEST_MAIN(TestRelayAbuse)
#include "tst_relay_abuse.moc"
