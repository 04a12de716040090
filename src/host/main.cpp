#include "app_main.h"
#include "host_window.h"
#include "paint_probe.h"
#include "support_main.h"

#include <QApplication>

int main(int argc, char** argv) {
    kivora::markStart("main");
    // Support commands (the till check, the support bundle) run without a window, also where
    // no display is available, and leave a running till alone.
    if (kivora::isSupportCommand(argc, argv)) {
        kivora::host::attachConsole();
        QCoreApplication command(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("kivora"));
        QCoreApplication::setApplicationName(QStringLiteral("kivora"));
        QCoreApplication::setApplicationVersion(QStringLiteral(KIVORA_VERSION));
        return kivora::supportMain();
    }
    // Exact scale factors (150 % stays 1.5), so a 1280 × 720 layout fills a 1920 × 1080 screen.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    kivora::markStart("application");
    QApplication::setOrganizationName(QStringLiteral("kivora"));
    QApplication::setApplicationName(QStringLiteral("kivora"));
    QApplication::setApplicationVersion(QStringLiteral(KIVORA_VERSION));
    QApplication::setWindowIcon(kivora::host::appIcon());
    kivora::host::useInstalledUiFont();
    kivora::markStart("icon and font");
    return kivora::appMain(argc, argv,
                           [](QWidget& window) { kivora::host::prepareWindow(window); });
}
