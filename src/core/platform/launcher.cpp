#include "launcher.h"

#include <QProcess>

namespace kivora {

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached()) {
        m_lastError.clear();
        return true;
    }
    m_lastError = process.errorString();
    return false;
}

} // namespace kivora
