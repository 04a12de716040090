#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace kivora {

// The serial ports of this machine by name (COM3 on Windows, ttyUSB0 elsewhere).
QStringList detectSerialPorts();
// The device to open for a port name; a full path is used as it is.
QString serialDevicePath(const QString& port);

struct SerialWrite {
    std::optional<QString> error;
    bool configured = false; // the line settings were set on this opening
};
// Opens the device, sets 9600 baud, 8 data bits, no parity, 1 stop bit when `configure` is
// set, writes the bytes and waits up to a second for them to go out. Blocks: run it on a pool
// thread.
SerialWrite writeSerial(const QString& device, const QByteArray& bytes, bool configure);

// Sorts port names by the number after their first three letters (COM3 before COM10), keeping
// the order of names without one.
void sortSerialPorts(QStringList& ports);
// Port names from the output of the Windows registry query for serial ports, sorted.
QStringList parseSerialRegQuery(const QString& output);

} // namespace kivora
