#include "app_main.h"

#include "app_services.h"
#include "shell/placeholder_page.h"

#include <QApplication>
#include <QCoroTask>

namespace kivora {

namespace {
QCoro::Task<> start(AppServices& services, QWidget& window) {
    services.config.nap();
    co_await services.session.load();
    // Touch the default database so it exists with its schema from the first start.
    co_await services.db->getSetting(QStringLiteral("pham_vi.quan"));
    window.show();
}
} // namespace

int appMain(int argc, char** argv) {
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    AppServices services(std::make_unique<SystemPaths>(), std::make_unique<SettingsPreferences>(),
                         std::make_unique<KeychainSecretStore>(QStringLiteral("kivora")),
                         std::make_unique<SystemClock>());
    PlaceholderPage window(QStringLiteral("kivora"));
    window.resize(1280, 720);
    auto task = start(services, window);
    return QApplication::exec();
}

} // namespace kivora
