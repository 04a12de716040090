#include "single_instance.h"

#include <QTcpSocket>

namespace kivora {

SingleInstance::SingleInstance(quint16 port, QObject* parent) : QObject(parent), m_port(port) {}

bool SingleInstance::hold(std::function<void()> onKnock) {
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
    // Before any window exists, a short blocking wait is harmless.
    QTcpSocket knock;
    knock.connectToHost(QHostAddress::LocalHost, m_port);
    if (knock.waitForConnected(2000)) {
        knock.abort();
        return false;
    }
    return true;
}

} // namespace kivora
