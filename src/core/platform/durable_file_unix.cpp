/*
 * Pushes Qt's buffer to the system, then fsyncs the descriptor; false if either step fails.
 */
#include "durable_file.h"

#include <QFile>
#include <unistd.h>

namespace kivora {

bool syncToDisk(QFile& file) {
    if (!file.flush())
        return false;
    const int fd = file.handle();
    return fd >= 0 && ::fsync(fd) == 0;
}

} // namespace kivora
