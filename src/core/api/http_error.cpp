/*
 * Builds the messages of the HTTP error types and sorts a captured failure by whether its request
 * may have reached the server.
 */
#include "http_error.h"

namespace kivora {

HttpError::HttpError(FailureKind kind, QString path, std::optional<HttpResponse> response,
                     bool causedBySocket, QString kindName)
    : m_kind(kind), m_path(std::move(path)), m_response(std::move(response)),
      m_socket(causedBySocket), m_kindName(std::move(kindName)) {
    // With a response the text names its status, as in "HTTP 404 for /me"; without one it names
    // the transport's kind name instead.
    m_what = m_response
                 ? QStringLiteral("HTTP %1 for %2").arg(m_response->status).arg(m_path).toUtf8()
                 : QStringLiteral("%1 for %2").arg(m_kindName, m_path).toUtf8();
}

bool mayHaveReachedServer(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError& e) {
        return e.mayHaveArrived();
    } catch (...) {
        // Any other exception, FormatError and CallerTimeout included, counts as possibly
        // delivered, since nothing shows the request stayed unsent.
        return true;
    }
}

AnswerTooLarge::AnswerTooLarge(const QString& path, qint64 limit)
    : FormatError(QStringLiteral("answer over %1 bytes for %2").arg(limit).arg(path)),
      m_limit(limit) {}

} // namespace kivora
