/*
 * Returns the machine's host name as Qt reads it from the operating system.
 */
#include "host_name.h"

#include <QSysInfo>

namespace kivora {

QString hostName() {
    return QSysInfo::machineHostName();
}

} // namespace kivora
