/*
 * Runs a sandbox server as a peer process on a loopback port, using the temporary folder as its
 * data, and waits for it to announce its address. The constructor and restart each build arguments
 * for launch, which sets m_port from the peer's output; while it stays 0, started() is false and
 * control has no server.
 */
#include "sandbox_process.h"

#include "peer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace kivora::test {

SandboxProcess::SandboxProcess(const QStringList& extraArgs, QString program)
    : m_program(std::move(program)), m_process(std::make_unique<QProcess>()) {
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                     peerPath(m_dir.path())};
    if (!extraArgs.contains(QStringLiteral("--seed")))
        args << QStringLiteral("--seed") << QStringLiteral("demo");
    args << extraArgs;
    launch(args);
}

bool SandboxProcess::restart() {
    const quint16 port = m_port;
    stop();
    // A fresh QProcess drops the pid, output file and read offset that startPeer stored as
    // properties on the old one.
    m_process = std::make_unique<QProcess>();
    m_output.clear();
    m_port = 0;
    launch({QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"),
            peerPath(m_dir.path()), QStringLiteral("--seed"), QStringLiteral("demo")});
    // True only if the server came back on its old port. After a failed start the old port is 0,
    // so "--port 0" picks a free port and this returns false.
    return m_port == port;
}

void SandboxProcess::launch(const QStringList& args) {
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startPeer(*m_process, m_program, args);
    static const QRegularExpression listening(
        QStringLiteral("listening on http://127.0.0.1:(\\d+)"));
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && peerRunning(*m_process)) {
        m_output += QString::fromUtf8(readPeerOutput(*m_process, 200));
        const auto m = listening.match(m_output);
        // The port is taken only once at least three output lines have arrived. If the peer ends
        // or 20 s pass first, m_port stays 0.
        if (m.hasMatch() && m_output.count(QLatin1Char('\n')) >= 3) {
            m_port = quint16(m.captured(1).toUInt());
            break;
        }
    }
}

SandboxProcess::~SandboxProcess() {
    stop();
}

void SandboxProcess::stop() {
    if (m_process && peerRunning(*m_process)) {
        stopPeer(*m_process);
    }
}

bool SandboxProcess::control(const QByteArray& json) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(address() + QStringLiteral("/__control")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = nam.post(req, json);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks in a local event loop until the reply finishes. The body's "data" object is kept even
    // on error, and is empty when the body is not JSON.
    loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    m_lastControl = QJsonDocument::fromJson(reply->readAll()).object().value("data").toObject();
    reply->deleteLater();
    return ok;
}

} // namespace kivora::test
