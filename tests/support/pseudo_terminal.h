#pragma once

#include <QByteArray>
#include <QString>

#ifdef Q_OS_WIN
#include "peer.h"

namespace kivora::test {
// Under Wine, a Linux pseudo-terminal linked as a COM port; none on Windows itself (empty path).
struct Pty {
    QString path;
    Pty() { path = startSerialBridge(m_bridge); }
    ~Pty() { stopSerialBridge(m_bridge); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // Everything that arrived since the last clear(). The bytes pass through the bridge, so a
    // test waits for them (QTRY_COMPARE).
    QByteArray received() {
        m_received += readPeerOutput(m_bridge, 0);
        return m_received;
    }
    void clear() {
        received();
        m_received.clear();
    }

private:
    QProcess m_bridge;
    QByteArray m_received;
};
} // namespace kivora::test
#else
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace kivora::test {

// A pseudo-terminal standing in for a serial device: the till writes to `path`, the test reads
// what arrived from the other end. Link the program with `util`.
struct Pty {
    int master = -1, slave = -1;
    QString path;
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // Everything that arrived since the last clear().
    QByteArray received() {
        char buf[512];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            m_received.append(buf, n);
        return m_received;
    }
    void clear() {
        received();
        m_received.clear();
    }

private:
    QByteArray m_received;
};

} // namespace kivora::test
#endif
