#include "printer_relay.h"

#include "db/app_db.h"
#include "platform/socket_reset.h"
#include "print_service.h"
#include "printer_config.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace kivora {

namespace {
struct Job {
    QByteArray buffer;
    bool dropped = false;
    bool failed = false;
};

QString billIp(const QJsonObject& bill) {
    return bill.value(QLatin1String("ip")).toString().trimmed();
}
int billPort(const QJsonObject& bill) {
    return printerPort(bill.value(QLatin1String("port")));
}

QString loopMessage(quint16 port) {
    return QStringLiteral("The receipt printer is set to this machine, port %1: printer sharing "
                          "would send every job back to itself. Set the printer's own address "
                          "under Printer setup.")
        .arg(port);
}
} // namespace

bool PrinterRelay::isThisMachine(const QString& ip, int port, quint16 listeningPort) {
    if (port != listeningPort)
        return false;
    const QString host = ip.trimmed();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!host.isEmpty() && host.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0))
        return true;
    const QHostAddress address(host);
    if (address.isNull())
        return false;
    if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4) ||
        address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    const QList<QHostAddress> mine = QNetworkInterface::allAddresses();
    return std::any_of(mine.cbegin(), mine.cend(), [&](const QHostAddress& a) {
        return a.isEqual(address, QHostAddress::TolerantConversion);
    });
}

void PrinterRelay::setLimits(int maxConnections, int idleTimeoutMs) {
    m_maxConnections = maxConnections;
    m_idleTimeoutMs = idleTimeoutMs;
}

PrinterRelay::PrinterRelay(std::function<AppDb*()> db, quint16 port, QHostAddress address,
                           QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_port(port), m_address(std::move(address)) {}

PrinterRelay::~PrinterRelay() {
    stop();
}

void PrinterRelay::notifyChange() {
    ++m_changes;
    Q_EMIT changed();
}

quint16 PrinterRelay::listeningPort() const {
    return m_server ? m_server->serverPort() : 0;
}

QCoro::Task<bool> PrinterRelay::autoStart() {
    AppDb* db = m_db();
    co_return db&& co_await db->getSetting(QLatin1String(kAutoKey)) == QStringLiteral("1");
}

QCoro::Task<> PrinterRelay::setAutoStart(bool on) {
    if (AppDb* db = m_db())
        co_await db->setSetting(QLatin1String(kAutoKey),
                                on ? QStringLiteral("1") : QStringLiteral("0"));
}

QCoro::Task<> PrinterRelay::startIfAuto() {
    if (co_await autoStart())
        co_await start();
}

std::optional<QString> PrinterRelay::findLanAddress() {
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& e : iface.addressEntries())
            if (!e.ip().isLoopback() && e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return e.ip().toString();
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> PrinterRelay::start() {
    if (m_server)
        co_return std::nullopt;
    AppDb* db = m_db();
    const QJsonObject bill = db ? co_await PrinterConfig(*db).loadBill() : QJsonObject();
    if (billIp(bill).isEmpty()) {
        m_lastError = QStringLiteral("Set the receipt printer first, under Printer setup.");
        notifyChange();
        // A copy: QCoro moves a co_returned lvalue, which would empty the member.
        co_return lastError();
    }
    if (m_server) // started meanwhile by another caller
        co_return std::nullopt;
    auto* server = new QTcpServer(this);
    if (!server->listen(m_address, m_port)) {
        m_lastError =
            QStringLiteral("Port %1 is already in use (%2)").arg(m_port).arg(server->errorString());
        delete server;
        notifyChange();
        co_return lastError();
    }
    if (isThisMachine(billIp(bill), billPort(bill), server->serverPort())) {
        m_lastError = loopMessage(server->serverPort());
        server->close();
        delete server;
        notifyChange();
        co_return lastError();
    }
    m_server = server;
    m_lan = findLanAddress();
    m_lastError.reset();
    connect(server, &QTcpServer::newConnection, this, [this, server] {
        while (QTcpSocket* s = server->nextPendingConnection())
            takeConnection(s);
    });
    connect(server, &QTcpServer::acceptError, this, [this, server] {
        m_lastError = server->errorString();
        notifyChange();
    });
    notifyChange();
    co_return std::nullopt;
}

void PrinterRelay::hold(qsizetype bytes) {
    m_held += bytes;
    m_peakHeld = std::max(m_peakHeld, m_held);
}

void PrinterRelay::takeConnection(QTcpSocket* socket) {
    // A job being forwarded still holds its bytes: it counts like an open connection.
    if (m_open.size() + m_forwarding >= m_maxConnections) {
        m_lastError = QStringLiteral("Too many print connections at once (%1); one was refused.")
                          .arg(m_maxConnections);
        notifyChange();
        abortWithReset(*socket);
        socket->deleteLater();
        return;
    }
    m_open.insert(socket);
    // Qt reads no further ahead than this, so a client cannot make the till buffer more than
    // one job's worth, whatever it sends.
    socket->setReadBufferSize(kMaxJob + 1);
    auto job = std::make_shared<Job>();
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, this, [this, socket, job] {
        job->failed = true;
        m_lastError = QStringLiteral("A print connection sent nothing for too long and was "
                                     "closed; its job was dropped.");
        notifyChange();
        abortWithReset(*socket);
    });
    idle->start(m_idleTimeoutMs);
    // Every read, including the last one after the client closed, stops one byte past the
    // largest job: that byte is enough to know the job is too large.
    const auto take = [this, socket, job] {
        if (job->dropped || job->failed) {
            socket->skip(socket->bytesAvailable());
            return;
        }
        // No more than has arrived: read(n) sets aside n bytes before it reads, and a piece of
        // a few hundred bytes would cost a 256 KiB allocation.
        const QByteArray piece = socket->read(
            std::min(socket->bytesAvailable(), qint64(kMaxJob + 1 - job->buffer.size())));
        job->buffer += piece;
        hold(piece.size());
        if (job->buffer.size() <= kMaxJob)
            return;
        job->dropped = true;
        hold(-job->buffer.size());
        job->buffer.clear();
        m_lastError = QStringLiteral("A print job was too large and was dropped.");
        notifyChange();
        abortWithReset(*socket);
    };
    connect(socket, &QTcpSocket::readyRead, this, [idle, take, this] {
        idle->start(m_idleTimeoutMs);
        take();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [job](QAbstractSocket::SocketError e) {
        // The client closing its side is the normal end of a job, not a failure.
        if (e != QAbstractSocket::RemoteHostClosedError)
            job->failed = true;
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, job, idle, take] {
        idle->stop();
        if (socket->isOpen())
            take();
        const bool known = m_open.remove(socket);
        socket->deleteLater();
        if (known && !job->dropped && !job->failed && !job->buffer.isEmpty()) {
            ++m_forwarding;
            ++m_received;
            forward(std::exchange(job->buffer, {}));
        } else {
            hold(-job->buffer.size());
            job->buffer.clear();
        }
    });
}

QCoro::Task<> PrinterRelay::forward(QByteArray bytes) {
    QPointer<PrinterRelay> self(this);
    const qsizetype size = bytes.size();
    std::optional<QString> failure;
    try {
        co_await deliver(std::move(bytes));
    } catch (const std::exception& e) {
        // The printer settings could not be read: the job is lost like any failed relay, and
        // its place must still be given back.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    --m_forwarding;
    hold(-size);
    if (failure) {
        m_lastError = QStringLiteral("Relay to the printer failed: ") + *failure;
        notifyChange();
    }
}

QCoro::Task<> PrinterRelay::deliver(QByteArray bytes) {
    QPointer<PrinterRelay> self(this);
    AppDb* db = m_db();
    const QJsonObject bill = db ? co_await PrinterConfig(*db).loadBill() : QJsonObject();
    if (!self)
        co_return;
    // The printer may have been set to this machine after the relay started.
    if (isThisMachine(billIp(bill), billPort(bill), listeningPort())) {
        m_lastError = loopMessage(listeningPort());
        notifyChange();
        co_return;
    }
    const auto error = co_await PrintService::send(billIp(bill), billPort(bill), bytes);
    if (!self)
        co_return;
    if (error) {
        m_lastError = QStringLiteral("Relay to the printer failed: ") + *error;
    } else {
        ++m_relayed;
        m_lastError.reset();
    }
    notifyChange();
}

void PrinterRelay::stop() {
    // Jobs still being sent are discarded: they are no longer in the open set when they end.
    const QSet<QTcpSocket*> open = std::exchange(m_open, {});
    for (QTcpSocket* s : open) {
        abortWithReset(*s);
        s->deleteLater();
    }
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    notifyChange();
}

} // namespace kivora
