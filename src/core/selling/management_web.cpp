/*
 * Asks the server for a sign-in link and hands it to the launcher. Every failure — no API, no
 * link, a link that is not a web address, a refusal by the launcher — is thrown, caught once, and
 * shown in one explanation dialog.
 */
#include "management_web.h"

#include "api/pos_api.h"
#include "api/readable_error.h"
#include "platform/launcher.h"
#include "prompt_port.h"
#include "selling_state.h"

#include <QJsonObject>
#include <QUrl>
#include <stdexcept>

namespace kivora {

QCoro::Task<> ManagementWeb::open() {
    const auto alive = m_s.alive();
    m_s.port().snack(QStringLiteral("Opening the management web…"));
    // Captured and reported after the handler, because a coroutine cannot co_await inside a catch
    // block.
    std::exception_ptr failure;
    try {
        if (!m_s.api)
            throw std::runtime_error("The server returned no link");
        const QJsonObject answer = co_await m_s.api->webSso(PosApi::kWebSsoTimeoutMs);
        if (alive.expired())
            co_return;
        const QString link = answer.value(QLatin1String("url")).toString();
        if (link.isEmpty())
            throw std::runtime_error("The server returned no link");
        // The system's URL handler also runs files, shares and other programs' protocols:
        // only a web page may reach it.
        const QUrl url(link, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            throw std::runtime_error("The server returned a link that is not a web address");
        if (!m_launcher.openUrl(url.toString(QUrl::FullyEncoded)))
            throw std::runtime_error(m_launcher.lastError().toStdString());
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Once the selling state is gone, nothing is shown.
    if (alive.expired())
        co_return;
    const ReadableError e = readableError(failure, m_s.serverAddress);
    co_await m_s.port().info(
        QStringLiteral("Could not open the management web"),
        e.message + QLatin1Char('\n') + e.advice.value_or(QString()) +
            QStringLiteral("\n\nThe management web lives on the server, so it needs a network. "
                           "Selling keeps working offline as usual."));
}

} // namespace kivora
