/*
 * Pushes Qt's buffer to the system, then _commit writes the descriptor's data to disk.
 */
#include "durable_file.h"

#include <QFile>
#include <io.h>

namespace kivora {

bool syncToDisk(QFile& file) {
    if (!file.flush())
        return false;
    const int fd = file.handle();
    return fd >= 0 && ::_commit(fd) == 0;
}

} // namespace kivora
