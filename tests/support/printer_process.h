#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kivora::test {

// A real kivora-printer process on a free loopback port, writing its jobs to a temporary
// folder: the one built here, or another build of it (`program`).
class PrinterProcess {
public:
    explicit PrinterProcess(const QStringList& extraArgs = {},
                            const QString& program = QStringLiteral(KIVORA_PRINTER_BIN));
    ~PrinterProcess();
    quint16 port() const { return m_port; }
    bool started() const { return m_port != 0; }
    QString outDir() const { return m_dir.path(); }
    qint64 pid() const { return m_process->processId(); }
    // Ends the printer (its port then refuses connections); the jobs it wrote stay readable.
    void stop();
    // Waits until `n` jobs have been written; returns the raw bytes of job n (1-based).
    QByteArray job(int n, int timeoutMs = 10000);
    // The job's text rendering, once the job is complete.
    QString jobText(int n);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace kivora::test
