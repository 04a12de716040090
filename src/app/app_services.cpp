#include "app_services.h"

namespace kivora {

AppServices::AppServices(std::unique_ptr<Paths> paths_, std::unique_ptr<Preferences> prefs_,
                         std::unique_ptr<SecretStore> secrets_, std::unique_ptr<Clock> clock_)
    : paths(std::move(paths_)), prefs(std::move(prefs_)), secrets(std::move(secrets_)),
      clock(std::move(clock_)), config(*prefs, QStringLiteral(KIVORA_DEFAULT_SERVER)),
      session(*prefs, *secrets, *clock), soDen(*paths),
      db(std::make_unique<AppDb>(*paths, *clock)) {}

AppServices::~AppServices() = default;

} // namespace kivora
