#include "print_service.h"

#include "platform/signal_wait.h"

#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <vector>

namespace kivora {

namespace {
QString cannotConnect(const QTcpSocket& s) {
    return QStringLiteral("cannot connect (%1)").arg(s.errorString());
}
} // namespace

QCoro::Task<std::optional<QString>> PrintService::send(QString host, int port, QByteArray bytes) {
    // Destroyed whatever happens, once this job is over.
    // A port outside 1..65535 would wrap around to another port: refuse it instead.
    if (port < 1 || port > 65535)
        co_return QStringLiteral("cannot connect (port %1 is not 1-65535)").arg(port);
    auto socket = std::make_unique<QTcpSocket>();
    std::optional<QString> result;
    try {
        socket->connectToHost(host, quint16(port));
        const bool connected = co_await kivora::connected(socket.get(), kConnectTimeoutMs);
        if (!connected) {
            result = socket->error() == QAbstractSocket::SocketTimeoutError ||
                             socket->state() != QAbstractSocket::UnconnectedState
                         ? QStringLiteral("cannot connect (Connection timed out)")
                         : cannotConnect(*socket);
            socket->abort();
            co_return result;
        }
        // Handed over a piece at a time as the printer takes it: one write of a large job
        // would copy megabytes on the UI thread in a single step.
        constexpr qint64 kPiece = 64 * 1024;
        qint64 written = 0;
        while (written < bytes.size() || socket->bytesToWrite() > 0) {
            if (written < bytes.size() && socket->bytesToWrite() < kPiece) {
                const qint64 n = socket->write(bytes.constData() + written,
                                               std::min(kPiece, bytes.size() - written));
                if (n < 0)
                    co_return cannotConnect(*socket);
                written += n;
                continue;
            }
            // Every byte handed to the connection before it is closed.
            const auto progressed = co_await bytesWritten(socket.get(), kFlushTimeoutMs);
            if (!progressed) {
                // The awaited wait ends without setting the socket's error when its time is
                // up: a connection still open means the printer stopped taking data.
                result = socket->error() == QAbstractSocket::SocketTimeoutError ||
                                 socket->state() == QAbstractSocket::ConnectedState
                             ? QStringLiteral("cannot connect (the printer did not take the data)")
                             : cannotConnect(*socket);
                socket->abort();
                co_return result;
            }
        }
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            co_await disconnected(socket.get(), 2000);
    } catch (const std::exception& e) {
        result = QString::fromUtf8(e.what());
    }
    co_return result;
}

QCoro::Task<QList<PrintResult>> PrintService::sendMany(QList<PrintJob> jobs) {
    std::vector<QCoro::Task<std::optional<QString>>> running;
    running.reserve(size_t(jobs.size()));
    for (const PrintJob& j : jobs)
        running.push_back(send(j.ip, j.port, j.bytes));
    QList<PrintResult> results;
    for (qsizetype i = 0; i < jobs.size(); ++i)
        results.append({jobs[i].name, co_await running[size_t(i)]});
    co_return results;
}

} // namespace kivora
