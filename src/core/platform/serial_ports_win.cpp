#include "serial_ports.h"

#include <QProcess>

namespace kivora {

QStringList detectSerialPorts() {
    QProcess reg;
    reg.start(QStringLiteral("reg"),
              {QStringLiteral("query"), QStringLiteral("HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM")});
    if (!reg.waitForFinished(5000) || reg.exitCode() != 0)
        return {};
    return parseSerialRegQuery(QString::fromLocal8Bit(reg.readAllStandardOutput()));
}

QString serialDevicePath(const QString& port) {
    return port.startsWith(QLatin1String("\\\\.\\")) ? port : QStringLiteral("\\\\.\\") + port;
}

} // namespace kivora
