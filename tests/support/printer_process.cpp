#include "printer_process.h"

#include "peer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace kivora::test {

PrinterProcess::PrinterProcess(const QStringList& extraArgs, const QString& program)
    : m_process(std::make_unique<QProcess>()) {
    // Its errors (and a sanitizer's report, when the tests run under one) belong in the test's
    // output; unread, they would vanish with the process.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startPeer(*m_process, program,
              QStringList{"--port", "0", "--out", peerPath(m_dir.path())} + extraArgs);
    static const QRegularExpression port(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    QString out;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && peerRunning(*m_process)) {
        out += QString::fromUtf8(readPeerOutput(*m_process, 200));
        const auto m = port.match(out);
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            break;
        }
    }
}

PrinterProcess::~PrinterProcess() {
    stop();
}

void PrinterProcess::stop() {
    if (!peerRunning(*m_process))
        return;
    stopPeer(*m_process);
}

QByteArray PrinterProcess::job(int n, int timeoutMs) {
    const QString base =
        QDir(m_dir.path()).filePath(QStringLiteral("job-%1").arg(n, 4, 10, QLatin1Char('0')));
    QDeadlineTimer deadline(timeoutMs);
    // The picture is written last: once it is there, the job is complete. The wait runs the
    // event loop: the till that prints the job may live in this process.
    while (!QFile::exists(base + ".png") && !deadline.hasExpired())
        QTest::qWait(20);
    QFile f(base + ".bin");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString PrinterProcess::jobText(int n) {
    job(n); // waits until the job is complete
    QFile f(
        QDir(m_dir.path()).filePath(QStringLiteral("job-%1.txt").arg(n, 4, 10, QLatin1Char('0'))));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace kivora::test
