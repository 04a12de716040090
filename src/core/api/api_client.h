#pragma once

#include "http_error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <functional>
#include <optional>

namespace kivora {

// The one HTTP client of the till: base address, default headers, bearer token read at send
// time, time-outs, answer size limits, and the "unauthorised" hook that locks the till on
// HTTP 401. The device token goes only to the configured server's origin (scheme, host and
// port), never to another host named in a record the server sent.
class ApiClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kReceiveTimeoutMs = 30000;
    // The largest answer read into memory by default; every ordinary answer is far smaller.
    static constexpr qint64 kMaxAnswerBytes = 8LL << 20;
    // The catalogue of a large chain (products, variations, customers) in one answer.
    static constexpr qint64 kMaxCatalogueBytes = 128LL << 20;
    // A file streamed to disk (the installer).
    static constexpr qint64 kMaxDownloadBytes = 512LL << 20;
    // Bytes kept allocated after an answer's end, for readers that load past the last byte
    // (the catalogue's JSON reader), so they need not copy the answer.
    static constexpr qsizetype kAnswerRoom = 64;

    using TokenSupplier = std::function<std::optional<QString>()>;
    // Query parameters as plain text, in order; the client escapes them.
    using QueryItems = QList<QPair<QString, QString>>;
    using Unauthorised = std::function<void()>;

    struct Request {
        QByteArray verb = "GET";
        QString path; // relative to the API base, starting with "/"
        QueryItems query;
        std::optional<QJsonObject> body;
        // A body already serialised (keys in a fixed order); used instead of `body` when set.
        QByteArray rawBody;
        int receiveTimeoutMs = kReceiveTimeoutMs;
        // The caller's own limit for the whole exchange (0: none). Expiry throws CallerTimeout.
        int callerTimeoutMs = 0;
        // A longer answer is cut off and throws AnswerTooLarge.
        qint64 maxAnswerBytes = kMaxAnswerBytes;
    };

    // `serverAddress` is taken once: the API lives under serverAddress + "/api/v1".
    ApiClient(const QString& serverAddress, TokenSupplier token, Unauthorised onUnauthorised,
              QObject* parent = nullptr);

    QString apiBase() const { return m_base; }
    // Whether `url` is on the configured server (same scheme, host and port): only such
    // requests carry the device token.
    bool onServer(const QUrl& url) const;

    // Sends a request under the API base; returns the decoded JSON body of a 2xx answer.
    // Throws HttpError (status outside 200..299, or no answer), CallerTimeout, AnswerTooLarge,
    // or FormatError (a 2xx body that is not JSON).
    QCoro::Task<QJsonValue> send(Request request);
    // The same exchange, with a successful answer's body returned as it came, undecoded (for
    // an answer the caller reads with its own parser); a failed one throws as from send.
    QCoro::Task<QByteArray> sendForBytes(Request request);

    // Raw bytes from a full address (no envelope). Throws HttpError or AnswerTooLarge.
    QCoro::Task<QByteArray> getBytes(QUrl url, int receiveTimeoutMs,
                                     qint64 maxBytes = kMaxAnswerBytes);

    // Streams a full address into a file, reporting (received, total) as it goes; total is -1
    // when unknown. Throws HttpError or AnswerTooLarge; the partial file is removed on failure.
    QCoro::Task<> download(QUrl url, QString file, std::function<void(qint64, qint64)> progress,
                           int receiveTimeoutMs = kReceiveTimeoutMs,
                           qint64 maxBytes = kMaxDownloadBytes);

    QNetworkAccessManager& network() { return m_nam; }

    // The query text with every name and value fully escaped: a "+" in a time-zone offset or a
    // phone number must not reach the server as a space.
    static QByteArray encodeQuery(const QueryItems& items);

private:
    static constexpr int kMaxRedirects = 10;

    // One request as it goes out, again to each address it is redirected to.
    struct Outgoing {
        QByteArray verb = "GET";
        QUrl url;
        std::optional<QByteArray> body; // JSON
        QString path;                   // named in errors
        int receiveTimeoutMs = kReceiveTimeoutMs;
        int callerTimeoutMs = 0;
        qint64 maxBytes = kMaxAnswerBytes;
        std::function<void(QNetworkReply*)> onData;
        bool rawSuccess = false; // a successful answer's body is not decoded
    };
    Outgoing outgoing(const Request& request) const;

    QNetworkRequest prepare(const QUrl& url) const;
    QCoro::Task<HttpResponse> perform(Outgoing out);
    // One hop. A redirect answer is returned with `redirectTo` set instead of thrown.
    QCoro::Task<HttpResponse> exchange(QNetworkReply* reply, QString path, int receiveTimeoutMs,
                                       int callerTimeoutMs, qint64 maxBytes,
                                       std::function<void(QNetworkReply*)> onData, QUrl* redirectTo,
                                       bool rawSuccess);

    QString m_base;
    QUrl m_origin;
    TokenSupplier m_token;
    Unauthorised m_onUnauthorised;
    QNetworkAccessManager m_nam;
};

} // namespace kivora
