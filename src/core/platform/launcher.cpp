#include "launcher.h"

#include <QProcess>

namespace kivora {

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

} // namespace kivora
