#pragma once

#include <QStringList>

namespace kivora {

// The serial ports of this machine by name (COM3 on Windows, ttyUSB0 elsewhere).
QStringList detectSerialPorts();
// The device to open for a port name; a full path is used as it is.
QString serialDevicePath(const QString& port);

} // namespace kivora
