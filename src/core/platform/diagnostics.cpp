/*
 * Defines the logging categories declared in the header and turns the exception being handled into
 * text, by rethrowing it and catching it by type.
 */
#include "diagnostics.h"

#include <exception>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcApi, "kivora.api")
Q_LOGGING_CATEGORY(lcApp, "kivora.app")
Q_LOGGING_CATEGORY(lcDb, "kivora.db")
Q_LOGGING_CATEGORY(lcPrint, "kivora.print")
Q_LOGGING_CATEGORY(lcSelling, "kivora.selling")
Q_LOGGING_CATEGORY(lcShell, "kivora.shell")
Q_LOGGING_CATEGORY(lcSync, "kivora.sync")

namespace kivora {

QString currentError() {
    const std::exception_ptr e = std::current_exception();
    // Outside a catch block there is nothing to rethrow, so a fixed text is returned instead.
    if (!e)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        // typeid gives the dynamic type of the caught exception; its spelling depends on the
        // compiler.
        return QString::fromUtf8(typeid(ex).name()) + QStringLiteral(": ") +
               QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

QString currentReason() {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace kivora
