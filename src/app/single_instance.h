#pragma once

#include <QObject>
#include <QTcpServer>
#include <functional>

namespace kivora {

// Keeps the till to one running instance: the first one holds a loopback port; a second start
// knocks on it (which brings the first to the front) and stops.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 44712;
    static constexpr int kAttempts = 10;
    static constexpr int kRetryMs = 200;

    explicit SingleInstance(quint16 port = kPort, QObject* parent = nullptr);
    // True when this process may go on. `onKnock` runs in the first instance whenever another
    // start knocks. A port held by something that does not answer, for about two seconds, lets
    // the program start.
    bool hold(std::function<void()> onKnock);

private:
    quint16 m_port;
    QTcpServer m_server;
};

} // namespace kivora
