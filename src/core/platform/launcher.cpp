/*
 * Opens links by calling the virtual startDetached, so a subclass's override also serves openUrl.
 * The system launcher starts detached processes through QProcess and keeps the error text of the
 * last failed start.
 */
#include "launcher.h"

#include <QProcess>

namespace kivora {

bool Launcher::openUrl(const QString& link) {
#ifdef Q_OS_WIN
    // rundll32 passes the link to url.dll's protocol handler, which hands it to the browser the
    // system has chosen.
    return startDetached(QStringLiteral("rundll32"),
                         {QStringLiteral("url.dll,FileProtocolHandler"), link});
#else
    return startDetached(QStringLiteral("xdg-open"), {link});
#endif
}

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached()) {
        // A successful start clears the text left by an earlier failure, so lastError only ever
        // describes the most recent attempt.
        m_lastError.clear();
        return true;
    }
    m_lastError = process.errorString();
    return false;
}

} // namespace kivora
