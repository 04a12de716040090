#pragma once

#include <QByteArray>
#include <QString>

#ifdef Q_OS_WIN
namespace kivora::test {
// None on Windows: the tests that need one skip there.
struct Pty {
    QString path;
    QByteArray readAll() { return {}; }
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
    QByteArray readAll() {
        QByteArray out;
        char buf[512];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            out.append(buf, n);
        return out;
    }
};

} // namespace kivora::test
#endif
