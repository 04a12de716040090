#include "peer.h"

#include <QDeadlineTimer>
#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kivora::test {

namespace {
#ifdef Q_OS_WIN
using ToUnix = char*(CDECL*)(LPCWSTR);
// Wine's own export: absent on Windows itself, where the peers are Windows programs too.
ToUnix wineToUnix() {
    static const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return toUnix;
}
#endif
bool underWine() {
#ifdef Q_OS_WIN
    return wineToUnix() != nullptr;
#else
    return false;
#endif
}
const char* const kPidProperty = "peerLinuxPid";
} // namespace

QString peerPath(const QString& path) {
#ifdef Q_OS_WIN
    if (const ToUnix toUnix = wineToUnix()) {
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        if (char* unix = toUnix(native.c_str())) {
            const QString result = QString::fromUtf8(unix);
            HeapFree(GetProcessHeap(), 0, unix);
            return result;
        }
    }
#endif
    return path;
}

void startPeer(QProcess& process, const QString& program, const QStringList& arguments) {
    if (!underWine()) {
        process.start(program, arguments);
        return;
    }
    QString linuxProgram = program;
    if (linuxProgram.startsWith(QLatin1String("Z:"), Qt::CaseInsensitive))
        linuxProgram = QDir::fromNativeSeparators(linuxProgram.mid(2));
    process.start(QStringLiteral("Z:\\bin\\sh"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("echo $$; exec \"$@\""),
                              QStringLiteral("sh"), linuxProgram} +
                      arguments);
    QDeadlineTimer deadline(20000);
    while (!process.canReadLine() && !deadline.hasExpired() &&
           process.state() != QProcess::NotRunning)
        process.waitForReadyRead(200);
    process.setProperty(kPidProperty, QString::fromLatin1(process.readLine()).trimmed());
}

void stopPeer(QProcess& process) {
    const QString pid = process.property(kPidProperty).toString();
    if (!pid.isEmpty())
        QProcess::execute(QStringLiteral("Z:\\bin\\kill"), {QStringLiteral("-KILL"), pid});
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

} // namespace kivora::test
