#include "peer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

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
} // namespace

bool underWine() {
#ifdef Q_OS_WIN
    return wineToUnix() != nullptr;
#else
    return false;
#endif
}

namespace {
const char* const kPidProperty = "peerLinuxPid";
const char* const kOutputProperty = "peerOutputFile";
const char* const kReadProperty = "peerOutputRead";

// Under Wine: starts a Linux program, detached, through Wine's start.exe. Started from this
// process directly, a Linux program left this process's handles damaged: a test object's log
// file stopped taking lines at the moment a peer started or stopped, though its tests went on.
void startLinux(const QString& program, const QStringList& arguments) {
    QProcess::startDetached(QStringLiteral("C:\\windows\\system32\\start.exe"),
                            QStringList{QStringLiteral("/unix"), program} + arguments);
}
// Under Wine: starts a short Linux command (see startLinux); the caller waits for its effect.
void runLinux(const QStringList& command) {
    startLinux(
        QStringLiteral("/bin/sh"),
        QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$@\""), QStringLiteral("sh")} +
            command);
}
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
    static int started = 0;
    const QString output = QDir::temp().filePath(QStringLiteral("kivora-peer-%1-%2.out")
                                                     .arg(QCoreApplication::applicationPid())
                                                     .arg(++started));
    QFile::remove(output);
    QFile::remove(output + QStringLiteral(".pid"));
    process.setProperty(kOutputProperty, output);
    process.setProperty(kReadProperty, qint64(0));
    // Detached, through start.exe (see startLinux): a process handle Wine gives for a Linux
    // program is of no use, and ending one (as QProcess does to a program it still thinks
    // running) ended this test program too, with exit code 0: the rest of its tests never
    // ran, and it counted as passed.
    startLinux(QStringLiteral("/bin/sh"),
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("echo $$ > \"$0.pid\"; exec \"$@\" > \"$0\""),
                           peerPath(output), linuxProgram} +
                   arguments);
    QDeadlineTimer deadline(20000);
    QFile pidFile(output + QStringLiteral(".pid"));
    while (!deadline.hasExpired()) {
        if (pidFile.open(QIODevice::ReadOnly)) {
            const QString pid = QString::fromLatin1(pidFile.readAll()).trimmed();
            pidFile.close();
            if (!pid.isEmpty()) {
                process.setProperty(kPidProperty, pid);
                break;
            }
        }
        QThread::msleep(20);
    }
}

QByteArray readPeerOutput(QProcess& process, int ms) {
    const QString output = process.property(kOutputProperty).toString();
    if (output.isEmpty()) {
        process.waitForReadyRead(ms);
        return process.readAllStandardOutput();
    }
    QThread::msleep(ulong(std::min(ms, 50)));
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 read = process.property(kReadProperty).toLongLong();
    file.seek(read);
    const QByteArray more = file.readAll();
    process.setProperty(kReadProperty, read + more.size());
    return more;
}

bool peerRunning(QProcess& process) {
    if (!underWine())
        return process.state() != QProcess::NotRunning;
    const QString pid = process.property(kPidProperty).toString();
    if (pid.isEmpty())
        return false;
    // The Linux side's own record: gone, or a zombie ("Z" after the name in parentheses).
    QFile stat(QStringLiteral("Z:/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(") ");
    return end > 0 && end + 2 < line.size() && line[end + 2] != 'Z' && line[end + 2] != 'X';
}

void stopPeer(QProcess& process) {
    if (!underWine()) {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
        return;
    }
    runLinux({QStringLiteral("kill"), QStringLiteral("-KILL"),
              process.property(kPidProperty).toString()});
    QDeadlineTimer deadline(5000);
    while (peerRunning(process) && !deadline.hasExpired())
        QThread::msleep(20);
}

namespace {
// The serial bridge's port: a number of this process's own (test programs may run side by
// side), linked beside the prefix's drive C: link, where Wine looks up device names.
QString bridgePort() {
    return QStringLiteral("COM%1").arg(20 + QCoreApplication::applicationPid() % 200);
}
QString bridgeLink() {
    return QDir::cleanPath(peerPath(QStringLiteral("C:\\")) + QStringLiteral("/../") +
                           bridgePort().toLower());
}
} // namespace

QString startSerialBridge(QProcess& process) {
    if (!underWine())
        return {};
    startPeer(process, QStringLiteral("Z:\\usr\\bin\\python3"),
              {QStringLiteral(KIVORA_TEST_DATA "/../support/pty_bridge.py"), bridgeLink()});
    QDeadlineTimer deadline(20000);
    QByteArray ready;
    while (ready.isEmpty() && !deadline.hasExpired())
        ready = readPeerOutput(process, 50);
    return ready.startsWith('R') ? bridgePort() : QString();
}

void stopSerialBridge(QProcess& process) {
    if (!underWine())
        return;
    // Killed, the bridge cannot remove its link itself.
    stopPeer(process);
    runLinux({QStringLiteral("rm"), QStringLiteral("-f"), bridgeLink()});
    QDeadlineTimer deadline(5000);
    while (QFileInfo(QStringLiteral("Z:") + bridgeLink()).isSymLink() && !deadline.hasExpired())
        QThread::msleep(20);
}

} // namespace kivora::test
