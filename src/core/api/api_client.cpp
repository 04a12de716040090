#include "api_client.h"

#include "platform/on_pool.h"

#include "platform/signal_wait.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace kivora {

namespace {

QJsonValue decodeJson(const QByteArray& body) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue(QJsonValue::Undefined);
}

// Answers above this size (a full catalogue is tens of MB) are decoded on a pool thread: on
// the UI thread they would freeze the screen for hundreds of milliseconds.
constexpr qsizetype kDecodeOnPoolBytes = 256 * 1024;

QCoro::Task<QJsonValue> decodeJsonOffUiThread(QByteArray body) {
    if (body.size() < kDecodeOnPoolBytes)
        co_return decodeJson(body);
    co_return co_await onPool([body] { return decodeJson(body); });
}

// The reply's bytes, with ApiClient::kAnswerRoom bytes allocated after them.
QByteArray readAnswer(QNetworkReply* reply) {
    QByteArray body;
    body.reserve(reply->bytesAvailable() + ApiClient::kAnswerRoom);
    while (reply->bytesAvailable() > 0) {
        const qsizetype at = body.size();
        body.resize(at + reply->bytesAvailable());
        const qint64 read = reply->read(body.data() + at, body.size() - at);
        body.resize(at + std::max<qint64>(read, 0));
        if (read <= 0)
            break;
    }
    return body;
}

QString errorName(QNetworkReply::NetworkError e) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(e);
    return key ? QString::fromLatin1(key) : QStringLiteral("NetworkError%1").arg(int(e));
}

// Failures without an answer, by what the transport reports.
HttpError transportError(QNetworkReply::NetworkError e, const QString& path) {
    switch (e) {
    case QNetworkReply::OperationCanceledError:
        return HttpError(FailureKind::Cancelled, path, std::nullopt);
    case QNetworkReply::TimeoutError:
        return HttpError(FailureKind::ReceiveTimeout, path, std::nullopt);
    case QNetworkReply::SslHandshakeFailedError:
        return HttpError(FailureKind::BadCertificate, path, std::nullopt);
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
        return HttpError(FailureKind::BadResponse, path, std::nullopt);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return HttpError(FailureKind::ConnectionError, path, std::nullopt, true, errorName(e));
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return HttpError(FailureKind::ConnectionError, path, std::nullopt, false, errorName(e));
    default:
        return HttpError(FailureKind::Other, path, std::nullopt, false, errorName(e));
    }
}

// Whether a failure proves the request never left this machine. Not having seen it leave is no
// proof: Windows' network layer (under Wine at least) reports a connection that the server cut
// after acting on the request without ever saying the request was sent. Only a failure to reach
// the server at all, on the one connection tried, proves it; after Qt's own resend on a new
// connection, the first attempt may have arrived.
bool provesNotSent(QNetworkReply::NetworkError e, int connectionsTried) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return connectionsTried <= 1;
    default:
        return false;
    }
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

ApiClient::ApiClient(const QString& serverAddress, TokenSupplier token, Unauthorised onUnauthorised,
                     QObject* parent)
    : QObject(parent), m_base(serverAddress + QStringLiteral("/api/v1")),
      m_origin(QUrl(serverAddress)
                   .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                             QUrl::RemoveFragment)),
      m_token(std::move(token)), m_onUnauthorised(std::move(onUnauthorised)), m_nam(this) {
    // Our own timers decide time-outs; redirects are followed by perform().
    m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool ApiClient::onServer(const QUrl& url) const {
    const auto defaultPort = [](const QUrl& u) {
        return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
    };
    return m_origin.isValid() && !m_origin.host().isEmpty() &&
           url.scheme().compare(m_origin.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(m_origin.host(), Qt::CaseInsensitive) == 0 &&
           defaultPort(url) == defaultPort(m_origin);
}

QNetworkRequest ApiClient::prepare(const QUrl& url) const {
    QNetworkRequest req(url);
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("X-POS-Client", "windows");
    // Read at send time, so a token issued a moment ago applies to this request. Another host
    // (an installer address from the update record, say) never sees it.
    if (m_token && onServer(url)) {
        if (const auto token = m_token(); token && !token->isEmpty())
            req.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    return req;
}

QByteArray ApiClient::encodeQuery(const QueryItems& items) {
    QByteArray out;
    for (const auto& [name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QCoro::Task<HttpResponse> ApiClient::exchange(QNetworkReply* reply, QString path,
                                              int receiveTimeoutMs, int callerTimeoutMs,
                                              qint64 maxBytes,
                                              std::function<void(QNetworkReply*)> onData,
                                              QUrl* redirectTo, bool rawSuccess) {
    enum class Expired { None, Connect, Receive, Caller, TooLarge };
    Expired expired = Expired::None;
    qint64 consumed = 0; // bytes already taken out of the reply by onData
    bool sent = false;   // the request went out whole: the server may act on it
    int sends = 0;       // the network layer sends again, unasked, after a connection closed
    int connects = 0;    // new connections it opened for this request
    QObject scope;       // every connection below ends with this frame
    // The reply dies with its client: a client destroyed while the request is out (its owner
    // closed) ends the reply, and the wait below resumes after it has gone.
    const QPointer<QNetworkReply> alive(reply);
    QTimer connectTimer, receiveTimer, callerTimer;
    for (QTimer* t : {&connectTimer, &receiveTimer, &callerTimer})
        t->setSingleShot(true);
    const auto expire = [&](Expired why) {
        if (expired == Expired::None)
            expired = why;
        if (alive)
            reply->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, &scope, [&] { expire(Expired::Connect); });
    QObject::connect(&receiveTimer, &QTimer::timeout, &scope, [&] { expire(Expired::Receive); });
    QObject::connect(&callerTimer, &QTimer::timeout, &scope, [&] { expire(Expired::Caller); });
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &scope, [&] { ++connects; });
    // Connected once the request has gone out; from then on the answer may pause at most
    // receiveTimeoutMs between two pieces.
    QObject::connect(reply, &QNetworkReply::requestSent, &scope, [&] {
        sent = true;
        ++sends;
        connectTimer.stop();
        receiveTimer.start(receiveTimeoutMs);
    });
    // An answer is never read past its limit: a declared length over it stops the exchange
    // before the body comes, and the body is counted as it arrives.
    const auto overLimit = [&] { return consumed + reply->bytesAvailable() > maxBytes; };
    const auto feed = [&] {
        const qint64 before = reply->bytesAvailable();
        onData(reply);
        consumed += before - reply->bytesAvailable();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            expire(Expired::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &scope, [&] {
        connectTimer.stop();
        receiveTimer.start(receiveTimeoutMs);
        if (overLimit()) {
            expire(Expired::TooLarge);
            return;
        }
        if (onData)
            feed();
    });
    connectTimer.start(kConnectTimeoutMs);
    if (callerTimeoutMs > 0)
        callerTimer.start(callerTimeoutMs);

    co_await finished(reply);
    if (!alive) { // neither the reply nor this client may be touched any more
        HttpError e(FailureKind::Cancelled, path, std::nullopt);
        if (!sent)
            e.markNotSent();
        throw e;
    }
    const auto release = qScopeGuard([&] {
        if (alive)
            alive->deleteLater();
    });
    if (expired == Expired::None && overLimit())
        expired = Expired::TooLarge;
    if (expired == Expired::None && onData)
        feed();

    switch (expired) {
    case Expired::TooLarge:
        throw AnswerTooLarge(path, maxBytes);
    case Expired::Caller:
        throw CallerTimeout();
    case Expired::Connect: {
        HttpError e(FailureKind::ConnectTimeout, path, std::nullopt);
        if (!sent)
            e.markNotSent();
        throw e;
    }
    case Expired::Receive:
        throw HttpError(FailureKind::ReceiveTimeout, path, std::nullopt);
    case Expired::None:
        break;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 0) {
        HttpResponse r;
        r.status = status.toInt();
        r.body = readAnswer(reply);
        const bool success = r.status >= 200 && r.status <= 299;
        if (!success || !rawSuccess)
            r.json = co_await decodeJsonOffUiThread(r.body);
        if (success)
            co_return r;
        if (!alive) // the client went while the answer was read: the failure, as it stands
            throw HttpError(FailureKind::Other, path, std::move(r));
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (redirectTo && isRedirect(r.status) && target.isValid()) {
            *redirectTo = reply->url().resolved(target);
            co_return r;
        }
        if (r.status == 401 && !path.contains(QLatin1String("devices/activate")) &&
            m_onUnauthorised)
            m_onUnauthorised();
        HttpError e(FailureKind::Other, path, std::move(r));
        if (sends > 1)
            e.markResent();
        throw e;
    }
    HttpError e = transportError(reply->error(), path);
    if (!sent && provesNotSent(reply->error(), connects))
        e.markNotSent();
    throw e;
}

QCoro::Task<HttpResponse> ApiClient::perform(Outgoing out) {
    // The caller's limit covers every hop of a redirected request.
    const QDeadlineTimer callerDeadline = out.callerTimeoutMs > 0
                                              ? QDeadlineTimer(out.callerTimeoutMs)
                                              : QDeadlineTimer(QDeadlineTimer::Forever);
    for (int hop = 0;; ++hop) {
        // Redirects are followed here, not by the network layer, which would carry the
        // Authorization header to whatever host the Location names.
        QNetworkRequest req = prepare(out.url);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         int(QNetworkRequest::ManualRedirectPolicy));
        QNetworkReply* reply = nullptr;
        if (out.body) {
            req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            reply = m_nam.sendCustomRequest(req, out.verb, *out.body);
        } else {
            reply = m_nam.sendCustomRequest(req, out.verb);
        }
        const int callerLeft = callerDeadline.isForever()
                                   ? 0
                                   : int(std::max<qint64>(1, callerDeadline.remainingTime()));
        QUrl next;
        HttpResponse r = co_await exchange(reply, out.path, out.receiveTimeoutMs, callerLeft,
                                           out.maxBytes, out.onData, &next, out.rawSuccess);
        if (next.isEmpty())
            co_return r;
        if (hop + 1 >= kMaxRedirects)
            throw transportError(QNetworkReply::TooManyRedirectsError, out.path);
        const QString scheme = next.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            throw transportError(QNetworkReply::ProtocolUnknownError, out.path);
        // Never from an encrypted address to a plain one.
        if (out.url.scheme().toLower() == QLatin1String("https") &&
            scheme != QLatin1String("https"))
            throw transportError(QNetworkReply::InsecureRedirectError, out.path);
        // As browsers do: "see other", and a moved POST, continue as a GET without the body.
        if (r.status == 303 || ((r.status == 301 || r.status == 302) && out.verb == "POST")) {
            out.verb = "GET";
            out.body.reset();
        }
        out.url = next;
    }
}

QCoro::Task<QJsonValue> ApiClient::send(Request request) {
    const HttpResponse r = co_await perform(outgoing(request));
    if (r.json.isUndefined())
        throw FormatError(QStringLiteral("not JSON: ") + QString::fromUtf8(r.body.left(80)));
    co_return r.json;
}

QCoro::Task<QByteArray> ApiClient::sendForBytes(Request request) {
    ApiClient::Outgoing out = outgoing(request);
    out.rawSuccess = true;
    co_return (co_await perform(std::move(out))).body;
}

ApiClient::Outgoing ApiClient::outgoing(const Request& request) const {
    Outgoing out;
    out.verb = request.verb;
    out.url = QUrl(m_base + request.path);
    if (!request.query.isEmpty())
        out.url.setQuery(QString::fromLatin1(encodeQuery(request.query)), QUrl::StrictMode);
    if (request.body || !request.rawBody.isEmpty())
        out.body = request.rawBody.isEmpty()
                       ? QJsonDocument(*request.body).toJson(QJsonDocument::Compact)
                       : request.rawBody;
    out.path = request.path;
    out.receiveTimeoutMs = request.receiveTimeoutMs;
    out.callerTimeoutMs = request.callerTimeoutMs;
    out.maxBytes = request.maxAnswerBytes;
    return out;
}

QCoro::Task<QByteArray> ApiClient::getBytes(QUrl url, int receiveTimeoutMs, qint64 maxBytes) {
    Outgoing out;
    out.url = url;
    out.path = url.path();
    out.receiveTimeoutMs = receiveTimeoutMs;
    out.maxBytes = maxBytes;
    const HttpResponse r = co_await perform(std::move(out));
    co_return r.body;
}

QCoro::Task<> ApiClient::download(QUrl url, QString file,
                                  std::function<void(qint64, qint64)> progress,
                                  int receiveTimeoutMs, qint64 maxBytes) {
    QFile target(file);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FormatError(QStringLiteral("cannot write ") + file);
    qint64 received = 0;
    bool writeFailed = false;
    Outgoing out;
    out.url = url;
    out.path = url.path();
    out.receiveTimeoutMs = receiveTimeoutMs;
    out.maxBytes = maxBytes;
    out.onData = [&](QNetworkReply* r) {
        const QByteArray chunk = r->readAll();
        if (chunk.isEmpty())
            return;
        // Only a successful answer's body belongs in the file.
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299)
            return;
        if (target.write(chunk) != chunk.size())
            writeFailed = true;
        received += chunk.size();
        if (progress)
            progress(received, r->header(QNetworkRequest::ContentLengthHeader).isValid()
                                   ? r->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                   : -1);
    };
    try {
        co_await perform(std::move(out));
    } catch (...) {
        target.close();
        target.remove();
        throw;
    }
    if (writeFailed || !target.flush()) {
        target.close();
        target.remove();
        throw FormatError(QStringLiteral("cannot write ") + file);
    }
}

} // namespace kivora
