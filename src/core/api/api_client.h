#pragma once

#include "http_error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrlQuery>
#include <functional>
#include <optional>

namespace kivora {

// The one HTTP client of the till: base address, default headers, bearer token read at send
// time, time-outs, and the "unauthorised" hook that locks the till on HTTP 401.
class ApiClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kReceiveTimeoutMs = 30000;

    using TokenSupplier = std::function<std::optional<QString>()>;
    using Unauthorised = std::function<void()>;

    struct Request {
        QByteArray verb = "GET";
        QString path; // relative to the API base, starting with "/"
        QUrlQuery query;
        std::optional<QJsonObject> body;
        // A body already serialised (keys in a fixed order); used instead of `body` when set.
        QByteArray rawBody;
        int receiveTimeoutMs = kReceiveTimeoutMs;
        // The caller's own limit for the whole exchange (0: none). Expiry throws CallerTimeout.
        int callerTimeoutMs = 0;
    };

    // `serverAddress` is taken once: the API lives under serverAddress + "/api/v1".
    ApiClient(const QString& serverAddress, TokenSupplier token, Unauthorised onUnauthorised,
              QObject* parent = nullptr);

    QString apiBase() const { return m_base; }

    // Sends a request under the API base; returns the decoded JSON body of a 2xx answer.
    // Throws HttpError (status outside 200..299, or no answer), CallerTimeout, or FormatError
    // (a 2xx body that is not JSON).
    QCoro::Task<QJsonValue> send(Request request);

    // Raw bytes from a full address (no envelope). Throws HttpError.
    QCoro::Task<QByteArray> getBytes(QUrl url, int receiveTimeoutMs);

    // Streams a full address into a file, reporting (received, total) as it goes; total is -1
    // when unknown. Throws HttpError; the partial file is removed on failure.
    QCoro::Task<> download(QUrl url, QString file, std::function<void(qint64, qint64)> progress,
                           int receiveTimeoutMs = kReceiveTimeoutMs);

    QNetworkAccessManager& network() { return m_nam; }

private:
    struct Exchange;
    QNetworkRequest prepare(const QUrl& url) const;
    QCoro::Task<HttpResponse> exchange(QNetworkReply* reply, QString path, int receiveTimeoutMs,
                                       int callerTimeoutMs,
                                       std::function<void(QNetworkReply*)> onData = {});

    QString m_base;
    TokenSupplier m_token;
    Unauthorised m_onUnauthorised;
    QNetworkAccessManager m_nam;
};

} // namespace kivora
