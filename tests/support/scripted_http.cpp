/*
 * Serves HTTP, or HTTPS with the test data's self-signed pair, on a loopback port, answering each
 * request as the script decides. Each accepted connection gets its own byte buffer. parse takes
 * whole requests (headers plus Content-Length body) off the front of that buffer. Every parsed
 * request is recorded in m_seen before the script's Reply is applied.
 */
#include "scripted_http.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

namespace kivora::test {

// Holding the base QTcpServer lets the plain and the TLS server share one pointer and one accept
// path.
class ScriptedHttpServer::Impl {
public:
    std::unique_ptr<QTcpServer> server;
};

namespace {
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        // Any other status still gets a phrase: 503 gives "HTTP/1.1 503 Status".
        return "Status";
    }
}

void write(QTcpSocket* socket, const Reply& r) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) +
                     "\r\nContent-Type: " + r.contentType +
                     "\r\nContent-Length: " + QByteArray::number(r.body.size());
    for (const auto& [name, value] : r.headers)
        out += "\r\n" + name + ": " + value;
    out += "\r\n\r\n" + r.body;
    // The connection is not closed after the reply, so further requests can follow on it.
    socket->write(out);
}

// Parses one complete request from the buffer, or returns false when more bytes are needed.
bool parse(QByteArray& buffer, SeenRequest& out) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Lines are split on '\n' and trimmed, which drops each '\r'. A header line without a colon,
    // or one starting with it, is skipped.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    out.method = first.value(0);
    out.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            out.headers.insert(lines[i].left(colon).trimmed().toLower(),
                               lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = out.headers.value("content-length", "0").toLongLong();
    // A missing Content-Length counts as 0. With the blank line at end 40 and length 10, the
    // buffer needs 54 bytes; until then it stays as it is for the next readyRead.
    if (buffer.size() < end + 4 + length)
        return false;
    out.body = buffer.mid(end + 4, length);
    // Removes only this request, so pipelined requests behind it stay for the next loop turn.
    buffer.remove(0, end + 4 + length);
    return true;
}
} // namespace

ScriptedHttpServer::ScriptedHttpServer(Script script, bool tls)
    : d(std::make_unique<Impl>()), m_script(std::move(script)), m_tls(tls) {
    if (tls) {
        auto* ssl = new QSslServer;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        QFile crt(QStringLiteral(KIVORA_TEST_DATA "/selfsigned.crt"));
        QFile key(QStringLiteral(KIVORA_TEST_DATA "/selfsigned.key"));
        crt.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        conf.setLocalCertificate(QSslCertificate(crt.readAll()));
        conf.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        ssl->setSslConfiguration(conf);
        d->server.reset(ssl);
    } else {
        d->server = std::make_unique<QTcpServer>();
    }
    QObject::connect(d->server.get(), &QTcpServer::pendingConnectionAvailable, this,
                     [this] { accept(); });
    // Port 0 lets the system choose; port() reads back the one chosen.
    d->server->listen(QHostAddress::LocalHost, 0);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

quint16 ScriptedHttpServer::port() const {
    return d->server->serverPort();
}

QString ScriptedHttpServer::address() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(port());
}

void ScriptedHttpServer::accept() {
    // One signal may cover several connections, so all pending ones are taken.
    while (QTcpSocket* socket = d->server->nextPendingConnection()) {
        // Shared with the handler so the buffer lives as long as the connection's lambda does.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            SeenRequest req;
            while (parse(*buffer, req)) {
                m_seen.append(req);
                const Reply r = m_script(req);
                // Stall leaves the socket open without answering, and any later requests already
                // buffered wait for more bytes.
                if (r.mode == Reply::Mode::Stall)
                    return;
                if (r.mode == Reply::Mode::Hold) {
                    // Held sockets are indexed in the order held, and release(n) answers them by
                    // that index.
                    m_held.append(socket);
                    return;
                }
                if (r.mode == Reply::Mode::Drop) {
                    socket->abort();
                    return;
                }
                write(socket, r);
            }
        });
    }
}

void ScriptedHttpServer::release(int n, const Reply& reply) {
    if (n < 0 || n >= m_held.size() || !m_held[n])
        return;
    // The socket stays in m_held, so releasing the same n again writes another reply.
    write(m_held[n], reply);
}

} // namespace kivora::test
