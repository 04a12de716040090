#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kivora::test {

// A real kivora-sandbox process on a free loopback port with its own data folder: the one built
// here, or another build of it (`program`, e.g. one installed from a package).
class SandboxProcess {
public:
    explicit SandboxProcess(const QStringList& extraArgs = {},
                            QString program = QStringLiteral(KIVORA_SANDBOX_BIN));
    ~SandboxProcess();
    bool started() const { return m_port != 0; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    QString output() const { return m_output; }
    QString dataDir() const { return m_dir.path(); }
    // Switches the fault injection at run time ({"reset":true} clears it).
    bool control(const QByteArray& json);
    // The server's fault state as the last control call answered it ("injected": how many
    // answers the faults changed since the server started).
    QJsonObject lastControl() const { return m_lastControl; }
    void stop();
    // Starts the server again on the same port with the same data (after stop()).
    bool restart();

private:
    void launch(const QStringList& args);

    QString m_program;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_output;
    QJsonObject m_lastControl;
};

} // namespace kivora::test
