#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <exception>
#include <optional>

namespace kivora {

// How an HTTP exchange failed when no usable answer came back.
enum class FailureKind {
    ConnectTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse,
    Cancelled,
    ConnectionError,
    Other,
};

// What the server answered, when it answered.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    // The body decoded as JSON; undefined when it is not JSON.
    QJsonValue json = QJsonValue(QJsonValue::Undefined);
};

// A failed request: a status outside 200..299 (with the response), or no answer at all.
class HttpError : public std::exception {
public:
    HttpError(FailureKind kind, QString path, std::optional<HttpResponse> response,
              bool causedBySocket = false, QString kindName = QString());
    const char* what() const noexcept override { return m_what.constData(); }

    FailureKind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    const std::optional<HttpResponse>& response() const { return m_response; }
    int status() const { return m_response ? m_response->status : 0; }
    // The connection failed at the socket level (refused, reset, no route, name not found).
    bool causedBySocket() const { return m_socket; }
    // The transport's own name for an unclassified failure.
    const QString& kindName() const { return m_kindName; }
    // Whether the server may have received the request (and acted on it): false only when it
    // is known never to have gone out whole (refused, no route, no connection in time).
    bool mayHaveArrived() const { return m_response || !m_notSent; }
    void markNotSent() { m_notSent = true; }
    // The network layer sent the request more than once (it does so, unasked, when a
    // connection closes before an answer): this answer may be to a copy, after the server
    // acted on the first.
    bool resent() const { return m_resent; }
    void markResent() { m_resent = true; }

private:
    FailureKind m_kind;
    QString m_path;
    std::optional<HttpResponse> m_response;
    bool m_socket;
    QString m_kindName;
    QByteArray m_what;
    bool m_notSent = false;
    bool m_resent = false;
};

// Whether a failed call may have reached the server: anything but an HttpError whose request
// never went out counts as may have.
bool mayHaveReachedServer(const std::exception_ptr& failure);

// A caller's own time limit ran out before the server answered.
class CallerTimeout : public std::exception {
public:
    const char* what() const noexcept override { return "caller time limit expired"; }
};

// The server's data could not be read as what was expected.
class FormatError : public std::exception {
public:
    explicit FormatError(const QString& what) : m_what(what.toUtf8()) {}
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// An answer longer than the limit set for it; the rest was not read.
class AnswerTooLarge : public FormatError {
public:
    AnswerTooLarge(const QString& path, qint64 limit);
    qint64 limit() const { return m_limit; }

private:
    qint64 m_limit;
};

// A socket failure outside the HTTP client.
class SocketFailure : public std::exception {
public:
    explicit SocketFailure(const QString& what) : m_what(what.toUtf8()) {}
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

} // namespace kivora
