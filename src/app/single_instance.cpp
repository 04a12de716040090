#include "single_instance.h"

#include <QTcpSocket>
#include <QThread>

namespace kivora {

SingleInstance::SingleInstance(quint16 port, QObject* parent) : QObject(parent), m_port(port) {}

bool SingleInstance::hold(std::function<void()> onKnock) {
    // The port can be busy for a moment without another till: on Linux it lies in the range the
    // system hands out for outgoing connections, and one of those may be using it. Then nobody
    // answers the knock, and the port is tried again shortly. Before any window exists, these
    // short blocking waits are harmless.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kRetryMs);
        if (m_server.listen(QHostAddress::LocalHost, m_port)) {
            connect(&m_server, &QTcpServer::newConnection, this, [this, onKnock] {
                while (QTcpSocket* s = m_server.nextPendingConnection()) {
                    s->abort();
                    s->deleteLater();
                    if (onKnock)
                        onKnock();
                }
            });
            return true;
        }
        QTcpSocket knock;
        knock.connectToHost(QHostAddress::LocalHost, m_port);
        if (knock.waitForConnected(2000)) {
            knock.abort();
            return false;
        }
    }
    return true;
}

} // namespace kivora
