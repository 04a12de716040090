/*
 * Windows serial access. Ports come from a registry query run as a child process, names become
 * device-namespace paths, and writes go through the Win32 file API with a one-second limit.
 */
#include "serial_ports.h"

#include <QProcess>
#include <windows.h>

namespace kivora {

QStringList detectSerialPorts() {
    QProcess reg;
    reg.start(QStringLiteral("reg"),
              {QStringLiteral("query"), QStringLiteral("HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM")});
    // A query that fails to start, runs past five seconds or exits non-zero yields an empty list.
    if (!reg.waitForFinished(5000) || reg.exitCode() != 0)
        return {};
    return parseSerialRegQuery(QString::fromLocal8Bit(reg.readAllStandardOutput()));
}

// "COM10" becomes "\\.\COM10". The device-namespace prefix is what lets ports above COM9 be
// opened.
QString serialDevicePath(const QString& port) {
    return port.startsWith(QLatin1String("\\\\.\\")) ? port : QStringLiteral("\\\\.\\") + port;
}

SerialWrite writeSerial(const QString& device, const QByteArray& bytes, bool configure) {
    const std::wstring path = device.toStdWString();
    // Share mode 0 asks for the port alone, so the open fails while another handle holds it.
    HANDLE port = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return {qt_error_string(int(GetLastError())), false};
    bool configured = !configure;
    if (configure) {
        DCB line{};
        line.DCBlength = sizeof line;
        // The current line state is read and only these fields are changed. If it cannot be read,
        // `configured` stays false.
        if (GetCommState(port, &line)) {
            line.BaudRate = CBR_9600;
            line.ByteSize = 8;
            line.Parity = NOPARITY;
            line.StopBits = ONESTOPBIT;
            line.fBinary = TRUE;
            configured = SetCommState(port, &line) != 0;
        }
    }
    // Written within a second, as elsewhere: a display that takes nothing must not hold the
    // pool thread.
    COMMTIMEOUTS limits{};
    // Only the total constant is set, with the per-byte multiplier left at zero, so the whole
    // write gets 1000 ms whatever its length.
    limits.WriteTotalTimeoutConstant = 1000;
    SetCommTimeouts(port, &limits);
    DWORD written = 0;
    // A timed-out WriteFile still returns success with fewer bytes written, so any shortfall is
    // counted as a failure.
    const bool ok = WriteFile(port, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
                    written == DWORD(bytes.size());
    // The error is read before CloseHandle, which could change it. It is 0 when WriteFile
    // succeeded but wrote short, and that case is reported as a timeout.
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(port);
    if (!ok)
        return {error ? qt_error_string(int(error)) : QStringLiteral("Operation timed out"), false};
    return {std::nullopt, configured};
}

} // namespace kivora
