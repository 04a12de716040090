/*
 * Runs a TCP listener that accepts print jobs from other machines and relays each one to the
 * configured receipt printer. batDau() opens the listener only once a bill printer address is
 * stored. Each accepted socket gets a shared Job buffer that its readyRead, errorOccurred and
 * disconnected handlers fill and judge, and a complete job goes to forward(), which reloads the
 * printer settings and sends the bytes. dungLai() aborts open sockets and closes the listener.
 * Every state change goes through bao(), which bumps the change counter and emits changed().
 */
#include "chia_may_in.h"

#include "db/app_db.h"
#include "print_service.h"
#include "printer_config.h"

#include <QNetworkInterface>
#include <QTcpSocket>

namespace kivora {

namespace {
// Shared through a shared_ptr by the three handlers of one socket, so the buffer lives as long as
// whichever handler runs last.
struct Job {
    QByteArray buffer;
    bool dropped = false;
    bool failed = false;
};

QString billIp(const QJsonObject& bill) {
    return bill.value(QLatin1String("ip")).toString().trimmed();
}
int billPort(const QJsonObject& bill) {
    const QJsonValue p = bill.value(QLatin1String("port"));
    // A stored port that is not a JSON number falls back to 9100; a fractional one is truncated.
    return p.isDouble() ? int(p.toDouble()) : 9100;
}
} // namespace

ChiaMayIn::ChiaMayIn(std::function<AppDb*()> db, quint16 port, QHostAddress address,
                     QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_port(port), m_address(std::move(address)) {}

ChiaMayIn::~ChiaMayIn() {
    dungLai();
}

void ChiaMayIn::bao() {
    ++m_changes;
    Q_EMIT changed();
}

quint16 ChiaMayIn::listeningPort() const {
    // Reports the port actually bound, which differs from m_port when m_port is 0 and the system
    // picks one; 0 while not listening.
    return m_server ? m_server->serverPort() : 0;
}

QCoro::Task<bool> ChiaMayIn::tuBat() {
    AppDb* db = m_db();
    // Only the stored text "1" counts as on; no database, or any other value, means off.
    co_return db&& co_await db->getSetting(QLatin1String(kAutoKey)) == QStringLiteral("1");
}

QCoro::Task<> ChiaMayIn::datTuBat(bool on) {
    if (AppDb* db = m_db())
        co_await db->setSetting(QLatin1String(kAutoKey),
                                on ? QStringLiteral("1") : QStringLiteral("0"));
}

QCoro::Task<> ChiaMayIn::batLaiNeuCan() {
    if (co_await tuBat())
        co_await batDau();
}

// Picks the first non-loopback IPv4 address in interface order, or none when the machine has no
// such address.
std::optional<QString> ChiaMayIn::diaChiLan() {
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& e : iface.addressEntries())
            if (!e.ip().isLoopback() && e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return e.ip().toString();
    return std::nullopt;
}

// Returns no text when the listener is already running or has just been opened, and the error text
// otherwise; errors are also kept in m_lastError and announced through bao().
QCoro::Task<std::optional<QString>> ChiaMayIn::batDau() {
    if (m_server)
        co_return std::nullopt;
    AppDb* db = m_db();
    const QJsonObject bill = db ? co_await PrinterConfig(*db).loadBill() : QJsonObject();
    if (billIp(bill).isEmpty()) {
        m_lastError = QStringLiteral("Set the receipt printer first, under Printer setup.");
        bao();
        co_return m_lastError;
    }
    if (m_server) // started meanwhile by another caller
        co_return std::nullopt;
    auto* server = new QTcpServer(this);
    if (!server->listen(m_address, m_port)) {
        m_lastError =
            QStringLiteral("Port %1 is already in use (%2)").arg(m_port).arg(server->errorString());
        // m_server stays null after a failed listen, so a later call tries again from the start.
        delete server;
        bao();
        co_return m_lastError;
    }
    m_server = server;
    m_lan = diaChiLan();
    m_lastError.reset();
    connect(server, &QTcpServer::newConnection, this, [this, server] {
        // One signal can stand for several queued connections, so every pending socket is taken.
        while (QTcpSocket* s = server->nextPendingConnection())
            nhan(s);
    });
    connect(server, &QTcpServer::acceptError, this, [this, server] {
        m_lastError = server->errorString();
        bao();
    });
    bao();
    co_return std::nullopt;
}

void ChiaMayIn::nhan(QTcpSocket* socket) {
    m_open.insert(socket);
    auto job = std::make_shared<Job>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, job] {
        // Data is read before the dropped check so the socket's buffer is emptied either way.
        const QByteArray chunk = socket->readAll();
        if (job->dropped)
            return;
        // The limit covers the whole job: a chunk that would take the total past kMaxJob drops the
        // job and aborts the connection, and nothing of it is relayed.
        if (job->buffer.size() + chunk.size() <= kMaxJob) {
            job->buffer += chunk;
            return;
        }
        job->dropped = true;
        m_lastError = QStringLiteral("A print job was too large and was dropped.");
        bao();
        socket->abort();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [job](QAbstractSocket::SocketError e) {
        // The client closing its side is the normal end of a job, not a failure.
        if (e != QAbstractSocket::RemoteHostClosedError)
            job->failed = true;
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, job] {
        // Picks up bytes that arrived with the disconnect but were not yet delivered through
        // readyRead.
        if (!job->dropped && !job->failed && socket->isOpen())
            job->buffer += socket->readAll();
        // known is false when dungLai() already took the socket out of the open set, so jobs cut
        // off by a stop are not relayed.
        const bool known = m_open.remove(socket);
        socket->deleteLater();
        if (known && !job->dropped && !job->failed && !job->buffer.isEmpty())
            forward(job->buffer);
    });
}

QCoro::Task<> ChiaMayIn::forward(QByteArray bytes) {
    // The guard tells whether this object was destroyed while the send was awaited; no member is
    // touched in that case.
    QPointer<ChiaMayIn> self(this);
    AppDb* db = m_db();
    const QJsonObject bill = db ? co_await PrinterConfig(*db).loadBill() : QJsonObject();
    const auto error = co_await PrintService::send(billIp(bill), billPort(bill), bytes);
    if (!self)
        co_return;
    if (error) {
        m_lastError = QStringLiteral("Relay to the printer failed: ") + *error;
    } else {
        // m_relayed counts successful relays only.
        ++m_relayed;
        m_lastError.reset();
    }
    bao();
}

void ChiaMayIn::dungLai() {
    // Jobs still being sent are discarded: they are no longer in the open set when they end.
    const QSet<QTcpSocket*> open = std::exchange(m_open, {});
    for (QTcpSocket* s : open) {
        s->abort();
        s->deleteLater();
    }
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    bao();
}

} // namespace kivora
