#include "app_main.h"

#include "app_services.h"
#include "paint_probe.h"
#include "platform/diagnostics.h"
#include "platform/freed_memory.h"
#include "platform/log_file.h"
#include "pos_app.h"
#include "shell/theme.h"
#include "single_instance.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

namespace kivora {

namespace {
// Frameless, not resizable, over the primary display's full geometry (task bar included).
void coverFullScreen(QWidget& window) {
    if (window.isMaximized() || window.isMinimized())
        window.showNormal();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect full = screen->geometry();
        window.setFixedSize(full.size());
        window.move(full.topLeft());
    }
}

// Closes in order: at most 3 s for the upload queue, the database, then the process (code 0).
QCoro::Task<> closeApp(AppServices& services) {
    co_await services.shutDown(3000);
    QApplication::exit(0);
}

QCoro::Task<> start(AppServices& services, Theme& theme, QWidget& window) {
    co_await services.start();
    auto* root = new PosApp(services, theme, &window);
    window.layout()->addWidget(root);
    markStart("sign-in built");
    QObject::connect(root, &PosApp::closeRequested, &window, [&services] { closeApp(services); });
}
} // namespace

int appMain(int argc, char** argv, std::function<void(QWidget&)> prepareWindow) {
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (!QGuiApplication::primaryScreen())
        return 1; // nowhere to create the window
    keepHeapCompact();
    exitAfterSignInPaintIfAsked();
    QWidget window;
    SingleInstance guard;
    const bool goOn = guard.hold([&window] {
        coverFullScreen(window);
        window.show();
        window.raise();
        window.activateWindow();
    });
    if (!goOn)
        return 0;

    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("kivora POS"));
    if (prepareWindow)
        prepareWindow(window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    coverFullScreen(window);
    window.show();
    window.activateWindow();
    markStart("window shown");

    // Support's trail of what failed, in the till's data folder; closed after everything else.
    LogFile::install(QDir(SystemPaths().dataDir()).filePath(QStringLiteral("logs")));
    const auto closeLog = qScopeGuard([] { LogFile::uninstall(); });
    qCInfo(lcApp) << "kivora POS" << KIVORA_VERSION << "started";
    markStart("log opened");
    AppServices services(std::make_unique<SystemPaths>(), std::make_unique<SettingsPreferences>(),
                         std::make_unique<KeychainSecretStore>(QStringLiteral("kivora")),
                         std::make_unique<SystemClock>(), std::make_unique<SystemLauncher>());
    Theme theme;
    auto task = start(services, theme, window);
    const int code = QApplication::exec();
    // The interface goes before the services it uses: the selling screen saves its tables as
    // it closes, on the store database that the services still hold.
    qDeleteAll(window.findChildren<PosApp*>(Qt::FindDirectChildrenOnly));
    return code;
}

} // namespace kivora
