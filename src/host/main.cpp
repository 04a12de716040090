#include "app_main.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("kivora"));
    QApplication::setApplicationName(QStringLiteral("kivora"));
    QApplication::setApplicationVersion(QStringLiteral(KIVORA_VERSION));
    return kivora::appMain(argc, argv);
}
