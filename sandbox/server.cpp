/*
 * Serves a small HTTP API on the loopback interface from a table of regex routes, with switchable
 * fault injection for testing clients. handleRequest first serves /__control, which reads or
 * changes the Faults settings. It then tries each route in registration order, and the first route
 * whose method and full-path pattern match decides the request, possibly after a fault is
 * injected. Authenticated routes resolve a Device from a bearer token by hashing it and looking it
 * up in the devices table. Handlers receive a Call and return an Answer, which write turns into a
 * raw HTTP/1.1 response.
 */
#include "server.h"

#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace sandbox {

namespace {
// Uses form encoding: '+' becomes a space before percent decoding, so "a+b%2B" reads "a b+".
QString formDecoded(QByteArray part) {
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}
} // namespace

// Empty pairs, as from "&&", are skipped, and a key with no '=' gets a null value. Repeated keys
// are all kept, in order.
QueryValues::QueryValues(const QByteArray& encodedQuery) {
    for (const QByteArray& pair : encodedQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        m_items.append({formDecoded(eq < 0 ? pair : pair.left(eq)),
                        eq < 0 ? QString() : formDecoded(pair.mid(eq + 1))});
    }
}

// A linear search that returns the first matching key's value, or a null string when the key is
// absent.
QString QueryValues::value(const QString& name) const {
    for (const auto& [key, value] : m_items)
        if (key == name)
            return value;
    return QString();
}

QJsonObject Faults::toJson() const {
    return {{"latency_ms", latencyMs}, {"status", status}, {"share", share},
            {"malformed", malformed},  {"drop", drop},     {"lost_answer", lostAnswer},
            {"only_path", onlyPath}};
}

void Faults::apply(const QJsonObject& o) {
    if (o.contains("reset") && o.value("reset").toBool())
        *this = Faults();
    latencyMs = o.value("latency_ms").toInt(latencyMs);
    status = o.value("status").toInt(status);
    share = o.value("share").toDouble(share);
    malformed = o.value("malformed").toBool(malformed);
    drop = o.value("drop").toBool(drop);
    lostAnswer = o.value("lost_answer").toBool(lostAnswer);
    onlyPath = o.value("only_path").toString(onlyPath);
}

Answer Answer::ok(const QJsonValue& data, const QJsonObject& meta) {
    QJsonObject env{{"success", true}, {"data", data}};
    // meta is included only when non-empty.
    if (!meta.isEmpty())
        env.insert("meta", meta);
    return {200, QJsonDocument(env).toJson(QJsonDocument::Compact), "application/json"};
}

Answer Answer::fail(int status, const QString& error, const QString& message) {
    const QJsonObject env{{"success", false}, {"error", error}, {"message", message}};
    return {status, QJsonDocument(env).toJson(QJsonDocument::Compact), "application/json"};
}

Answer Answer::raw(const QByteArray& bytes, const QByteArray& type) {
    return {200, bytes, type};
}

SandboxServer::SandboxServer(SandboxDb& db, Faults faults, QObject* parent)
    : QAbstractHttpServer(parent), m_db(db), m_faults(std::move(faults)) {
    registerRoutes();
}

// Listens on the loopback address only, and port 0 lets the system choose. Returns the bound port,
// or 0 if listening failed, and records the origin with the real port.
quint16 SandboxServer::start(quint16 port) {
    auto* tcp = new QTcpServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port))
        return 0;
    bind(tcp);
    m_origin = QStringLiteral("http://127.0.0.1:%1").arg(tcp->serverPort());
    return tcp->serverPort();
}

// The pattern is anchored at both ends, so it must match the whole path, and its capture groups
// become the call's parameters. Routes are tried in the order they are added.
void SandboxServer::route(const char* method, const QString& pattern, bool auth, Handler handler) {
    m_routes.append({QByteArray(method),
                     QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')), auth,
                     std::move(handler)});
}

// Expects "Bearer <token>". The token after the 7-character prefix is trimmed, hashed and matched
// against devices.token_hash. A device without a franchise, or whose franchise row is missing,
// falls back to the lowest location id of its business.
std::optional<Device> SandboxServer::deviceFor(const QHttpServerRequest& request) {
    const QByteArray header = request.value("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    const QString token = QString::fromUtf8(header.mid(7)).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    QSqlQuery q = m_db.exec(
        "SELECT d.device_uid, d.business_id, d.franchise_id, d.pos_no, d.user_id, f.location_id "
        "FROM devices d LEFT JOIN franchises f ON f.franchise_id = d.franchise_id "
        "WHERE d.token_hash = ?",
        {SandboxDb::hashToken(token)});
    if (!q.next())
        return std::nullopt;
    Device d;
    d.uid = q.value(0).toString();
    d.businessId = q.value(1).toInt();
    if (!q.value(2).isNull())
        d.franchiseId = q.value(2).toInt();
    if (!q.value(3).isNull())
        d.posNo = q.value(3).toInt();
    d.userId = q.value(4).toInt();
    d.locationId = q.value(5).isNull()
                       ? m_db.scalar("SELECT min(location_id) FROM franchises WHERE "
                                     "business_id = ?",
                                     {d.businessId})
                             .toInt()
                       : q.value(5).toInt();
    return d;
}

// onlyPath is a substring filter, and share is the chance per request. A share of 0.25 hits about
// one request in four, 0 hits none and 1 hits all.
bool SandboxServer::faultHits(const QString& path) {
    if (!m_faults.onlyPath.isEmpty() && !path.contains(m_faults.onlyPath))
        return false;
    return QRandomGenerator::global()->generateDouble() < m_faults.share;
}

void SandboxServer::write(QTcpSocket* socket, const Answer& a, int delayMs) {
    // Headers are written by hand with a fixed reason phrase: "OK" below 400 and "Error"
    // otherwise.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " " +
                     (a.status < 400 ? "OK" : "Error") + "\r\nContent-Type: " + a.contentType +
                     "\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n" +
                     a.body;
    if (delayMs <= 0) {
        socket->write(out);
        return;
    }
    // The socket may close during the delay. The QPointer then becomes null and the write is
    // skipped.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(delayMs, this, [guard, out] {
        if (guard)
            guard->write(out);
    });
}

bool SandboxServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    // The enum key is upper-cased, so Post becomes "POST", to compare with the method strings
    // given to route.
    const QByteArray method =
        QByteArray(
            QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method())))
            .toUpper();

    // This is handled before any route, so the control endpoint is never subject to injected
    // faults or latency.
    if (path == QLatin1String("/__control")) {
        // Fault switches answer to the same machine only.
        if (!socket->peerAddress().isLoopback()) {
            write(socket, Answer::fail(403, "FORBIDDEN", "loopback only"), 0);
            return true;
        }
        if (method == "POST")
            m_faults.apply(QJsonDocument::fromJson(request.body()).object());
        QJsonObject state = m_faults.toJson();
        state.insert("injected", m_injected);
        write(socket, Answer::ok(state), 0);
        return true;
    }

    for (Route& r : m_routes) {
        if (r.method != method)
            continue;
        const QRegularExpressionMatch m = r.pattern.match(path);
        if (!m.hasMatch())
            continue;
        const bool api = path.startsWith(QLatin1String("/api/v1/"));
        // Faults apply only to /api/v1/ paths. A hit with only latency configured is not counted
        // as injected.
        const bool hit = api && faultHits(path);
        if (hit &&
            (m_faults.drop || m_faults.malformed || m_faults.status > 0 || m_faults.lostAnswer))
            ++m_injected;
        // With lostAnswer set, the handler still runs below. Otherwise drop, malformed and status
        // are tried in that order, and the first one set wins.
        if (hit && !m_faults.lostAnswer) {
            if (m_faults.drop) {
                socket->abort();
                return true;
            }
            if (m_faults.malformed) {
                write(socket, Answer::raw("{\"success\": tru", "application/json"),
                      m_faults.latencyMs);
                return true;
            }
            if (m_faults.status > 0) {
                // As a crashed backend or a rate-limiting proxy would: its own page, no envelope.
                write(socket, Answer{m_faults.status, "Injected failure", "text/plain"},
                      m_faults.latencyMs);
                return true;
            }
        }
        // capturedTexts()[0] is the whole match, so mid(1) keeps only the groups. A missing or
        // non-object JSON body becomes an empty object.
        Call call{request,
                  m.capturedTexts().mid(1),
                  {},
                  QueryValues(request.url().query(QUrl::FullyEncoded).toLatin1()),
                  std::nullopt};
        call.body = QJsonDocument::fromJson(request.body()).object();
        if (r.auth) {
            call.device = deviceFor(request);
            if (!call.device) {
                write(socket,
                      Answer::fail(401, "UNAUTHENTICATED", "Device token missing or invalid"),
                      m_faults.latencyMs);
                return true;
            }
        }
        const Answer answer = r.handler(call);
        if (hit && m_faults.lostAnswer) {
            // The work is done and stored, but the answer never arrives: the client cannot
            // tell this from a request that did not get through.
            socket->abort();
            return true;
        }
        // Only /api/v1/ answers are delayed by the configured latency.
        write(socket, answer, api ? m_faults.latencyMs : 0);
        return true;
    }
    // No route matched both method and path, which includes a path that exists only under another
    // method. Returning false lets QAbstractHttpServer fall back to missingHandler, which answers
    // 404.
    return false;
}

void SandboxServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    write(socket,
          Answer::fail(404, "NOT_FOUND", QStringLiteral("No route for ") + request.url().path()),
          0);
}

} // namespace sandbox
