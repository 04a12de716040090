#include "serial_ports.h"

#include <QSerialPortInfo>

namespace kivora {

QStringList detectSerialPorts() {
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append(info.portName());
    return ports;
}

QString serialDevicePath(const QString& port) {
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

} // namespace kivora
