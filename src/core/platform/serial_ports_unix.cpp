/*
 * Serial access through QtSerialPort: listing the ports, turning a bare name into a /dev path, and
 * one blocking open, configure, write and close per write call.
 */
#include "serial_ports.h"

#include <QSerialPort>
#include <QSerialPortInfo>

namespace kivora {

QStringList detectSerialPorts() {
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append(info.portName());
    return ports;
}

QString serialDevicePath(const QString& port) {
    // "ttyUSB0" becomes "/dev/ttyUSB0", while "/dev/ttyS1" is kept as it is.
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

SerialWrite writeSerial(const QString& device, const QByteArray& bytes, bool configure) {
    QSerialPort serial;
    serial.setPortName(device);
    if (!serial.open(QIODevice::WriteOnly))
        return {serial.errorString(), false};
    // Starts true when no configuration was asked for, so on a successful write a false result
    // means a requested setting failed.
    bool configured = !configure;
    // The && chain stops at the first setting that fails and leaves the rest unset.
    if (configure)
        configured =
            serial.setBaudRate(QSerialPort::Baud9600) && serial.setDataBits(QSerialPort::Data8) &&
            serial.setParity(QSerialPort::NoParity) && serial.setStopBits(QSerialPort::OneStop);
    // A short write, or bytes not drained within 1000 ms, fails the call with Qt's error text. A
    // failed configuration alone does not stop the write.
    if (serial.write(bytes) != bytes.size() || !serial.waitForBytesWritten(1000))
        return {serial.errorString(), false};
    serial.close();
    return {std::nullopt, configured};
}

} // namespace kivora
