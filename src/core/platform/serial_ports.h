#pragma once

#include <QStringList>

namespace kivora {

// The serial ports of this machine by name (COM3 on Windows, ttyUSB0 elsewhere).
QStringList detectSerialPorts();
// The device to open for a port name; a full path is used as it is.
QString serialDevicePath(const QString& port);

// Sorts port names by the number after their first three letters (COM3 before COM10), keeping
// the order of names without one.
void sortSerialPorts(QStringList& ports);
// Port names from the output of the Windows registry query for serial ports, sorted.
QStringList parseSerialRegQuery(const QString& output);

} // namespace kivora
