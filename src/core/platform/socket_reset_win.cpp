#include "socket_reset.h"

#include <QAbstractSocket>

#include <winsock2.h>

namespace kivora {

void abortWithReset(QAbstractSocket& socket) {
    const qintptr fd = socket.socketDescriptor();
    if (fd != -1) {
        // A zero linger time makes closesocket() drop what is queued and send a reset.
        const linger now{1, 0};
        ::setsockopt(SOCKET(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now),
                     sizeof now);
    }
    socket.abort();
}

} // namespace kivora
