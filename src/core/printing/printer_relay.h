#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <functional>
#include <optional>

class QTcpSocket;

namespace kivora {

class AppDb;

// Printer sharing: the till listens for raw print jobs from tablets on the store network and
// forwards each finished job, unchanged, to the store's bill printer. Anyone on the network can
// connect, so what a connection may cost is bounded: a number of connections at once, an idle
// time after which a silent connection is closed, and a job size no read goes past. A finished
// job still being forwarded keeps its place in that number, so a printer that is slow or gone
// cannot make finished jobs pile up in memory while clients keep sending.
class PrinterRelay : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 9100;
    static constexpr qsizetype kMaxJob = 262144;
    static constexpr int kMaxConnections = 16;
    static constexpr int kIdleTimeoutMs = 30000;
    static constexpr auto kAutoKey = "printer_share.auto";

    // `db` gives the current store's database (it changes at sign-in). The port and address
    // are for tests; the till listens on every IPv4 address, port 9100.
    explicit PrinterRelay(std::function<AppDb*()> db, quint16 port = kPort,
                          QHostAddress address = QHostAddress::AnyIPv4, QObject* parent = nullptr);
    ~PrinterRelay() override;

    QCoro::Task<bool> autoStart();
    QCoro::Task<> setAutoStart(bool on);
    QCoro::Task<> startIfAuto();
    static std::optional<QString> findLanAddress();
    // Whether a printer at `ip`:`port` is this machine listening on `listeningPort`: the relay
    // would then send every job back to itself.
    static bool isThisMachine(const QString& ip, int port, quint16 listeningPort);

    // For tests: fewer connections, a shorter idle time.
    void setLimits(int maxConnections, int idleTimeoutMs);

    // Nothing on success (or when already running), else the reason.
    QCoro::Task<std::optional<QString>> start();
    void stop();

    bool running() const { return m_server != nullptr; }
    int relayed() const { return m_relayed; }
    // Jobs received in full and handed on to the printer, whatever came of it.
    int received() const { return m_received; }
    std::optional<QString> lastError() const { return m_lastError; }
    std::optional<QString> lanAddress() const { return m_lan; }
    quint16 listeningPort() const;
    int openConnections() const { return int(m_open.size()); }
    int forwarding() const { return m_forwarding; }
    // Job bytes held right now (being received or forwarded), and the most ever held at once.
    qsizetype heldBytes() const { return m_held; }
    qsizetype peakHeldBytes() const { return m_peakHeld; }
    int changes() const { return m_changes; }

Q_SIGNALS:
    void changed();

private:
    void notifyChange();
    void takeConnection(QTcpSocket* socket);
    QCoro::Task<> forward(QByteArray job);
    QCoro::Task<> deliver(QByteArray job);
    void hold(qsizetype bytes);

    std::function<AppDb*()> m_db;
    quint16 m_port;
    QHostAddress m_address;
    int m_maxConnections = kMaxConnections;
    int m_idleTimeoutMs = kIdleTimeoutMs;
    QTcpServer* m_server = nullptr;
    QSet<QTcpSocket*> m_open;
    int m_changes = 0;
    int m_relayed = 0;
    int m_forwarding = 0;
    int m_received = 0;
    qsizetype m_held = 0;
    qsizetype m_peakHeld = 0;
    std::optional<QString> m_lastError;
    std::optional<QString> m_lan;
};

} // namespace kivora
