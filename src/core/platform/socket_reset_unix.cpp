#include "socket_reset.h"

#include <QAbstractSocket>

#include <sys/socket.h>

namespace kivora {

void abortWithReset(QAbstractSocket& socket) {
    const qintptr fd = socket.socketDescriptor();
    if (fd != -1) {
        // A zero linger time makes close() drop what is queued and send a reset.
        const linger now{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    socket.abort();
}

} // namespace kivora
