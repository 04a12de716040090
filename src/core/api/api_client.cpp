#include "api_client.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkReply>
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

} // namespace

ApiClient::ApiClient(const QString& serverAddress, TokenSupplier token, Unauthorised onUnauthorised,
                     QObject* parent)
    : QObject(parent), m_base(serverAddress + QStringLiteral("/api/v1")), m_token(std::move(token)),
      m_onUnauthorised(std::move(onUnauthorised)), m_nam(this) {
    // Our own timers decide time-outs; redirects to other hosts are not followed blindly.
    m_nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkRequest ApiClient::prepare(const QUrl& url) const {
    QNetworkRequest req(url);
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("X-POS-Client", "windows");
    // Read at send time, so a token issued a moment ago applies to this request.
    if (m_token) {
        if (const auto token = m_token(); token && !token->isEmpty())
            req.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    return req;
}

QCoro::Task<HttpResponse> ApiClient::exchange(QNetworkReply* reply, QString path,
                                              int receiveTimeoutMs, int callerTimeoutMs,
                                              std::function<void(QNetworkReply*)> onData) {
    enum class Expired { None, Connect, Receive, Caller };
    Expired expired = Expired::None;
    QObject scope; // every connection below ends with this frame
    QTimer connectTimer, receiveTimer, callerTimer;
    for (QTimer* t : {&connectTimer, &receiveTimer, &callerTimer})
        t->setSingleShot(true);
    const auto expire = [&](Expired why) {
        if (expired == Expired::None)
            expired = why;
        reply->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, &scope, [&] { expire(Expired::Connect); });
    QObject::connect(&receiveTimer, &QTimer::timeout, &scope, [&] { expire(Expired::Receive); });
    QObject::connect(&callerTimer, &QTimer::timeout, &scope, [&] { expire(Expired::Caller); });
    // Connected once the request has gone out; from then on the answer may pause at most
    // receiveTimeoutMs between two pieces.
    QObject::connect(reply, &QNetworkReply::requestSent, &scope, [&] {
        connectTimer.stop();
        receiveTimer.start(receiveTimeoutMs);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &scope, [&] {
        connectTimer.stop();
        receiveTimer.start(receiveTimeoutMs);
        if (onData)
            onData(reply);
    });
    connectTimer.start(kConnectTimeoutMs);
    if (callerTimeoutMs > 0)
        callerTimer.start(callerTimeoutMs);

    co_await reply;
    if (onData)
        onData(reply);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });

    switch (expired) {
    case Expired::Caller:
        throw CallerTimeout();
    case Expired::Connect:
        throw HttpError(FailureKind::ConnectTimeout, path, std::nullopt);
    case Expired::Receive:
        throw HttpError(FailureKind::ReceiveTimeout, path, std::nullopt);
    case Expired::None:
        break;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 0) {
        HttpResponse r;
        r.status = status.toInt();
        r.body = reply->readAll();
        r.json = decodeJson(r.body);
        if (r.status >= 200 && r.status <= 299)
            co_return r;
        if (r.status == 401 && !path.contains(QLatin1String("devices/activate")) &&
            m_onUnauthorised)
            m_onUnauthorised();
        throw HttpError(FailureKind::Other, path, std::move(r));
    }
    throw transportError(reply->error(), path);
}

QCoro::Task<QJsonValue> ApiClient::send(Request request) {
    QUrl url(m_base + request.path);
    if (!request.query.isEmpty())
        url.setQuery(request.query);
    QNetworkRequest req = prepare(url);
    QNetworkReply* reply = nullptr;
    if (request.body || !request.rawBody.isEmpty()) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = m_nam.sendCustomRequest(
            req, request.verb,
            request.rawBody.isEmpty() ? QJsonDocument(*request.body).toJson(QJsonDocument::Compact)
                                      : request.rawBody);
    } else {
        reply = m_nam.sendCustomRequest(req, request.verb);
    }
    const HttpResponse r =
        co_await exchange(reply, request.path, request.receiveTimeoutMs, request.callerTimeoutMs);
    if (r.json.isUndefined())
        throw FormatError(QStringLiteral("not JSON: ") + QString::fromUtf8(r.body.left(80)));
    co_return r.json;
}

QCoro::Task<QByteArray> ApiClient::getBytes(QUrl url, int receiveTimeoutMs) {
    QNetworkReply* reply = m_nam.get(prepare(url));
    const HttpResponse r = co_await exchange(reply, url.path(), receiveTimeoutMs, 0);
    co_return r.body;
}

QCoro::Task<> ApiClient::download(QUrl url, QString file,
                                  std::function<void(qint64, qint64)> progress,
                                  int receiveTimeoutMs) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FormatError(QStringLiteral("cannot write ") + file);
    QNetworkReply* reply = m_nam.get(prepare(url));
    qint64 received = 0;
    bool writeFailed = false;
    const auto onData = [&](QNetworkReply* r) {
        const QByteArray chunk = r->readAll();
        if (chunk.isEmpty())
            return;
        // Only a successful answer's body belongs in the file.
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299)
            return;
        if (out.write(chunk) != chunk.size())
            writeFailed = true;
        received += chunk.size();
        if (progress)
            progress(received, r->header(QNetworkRequest::ContentLengthHeader).isValid()
                                   ? r->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                   : -1);
    };
    try {
        co_await exchange(reply, url.path(), receiveTimeoutMs, 0, onData);
    } catch (...) {
        out.close();
        out.remove();
        throw;
    }
    if (writeFailed || !out.flush()) {
        out.close();
        out.remove();
        throw FormatError(QStringLiteral("cannot write ") + file);
    }
}

} // namespace kivora
