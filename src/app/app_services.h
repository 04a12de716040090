#pragma once

#include "db/app_db.h"
#include "db/so_den.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "shell/config.h"
#include "shell/session.h"

#include <memory>

namespace kivora {

// The process-wide holders, owned by the application root and passed down by reference.
struct AppServices {
    AppServices(std::unique_ptr<Paths> paths, std::unique_ptr<Preferences> prefs,
                std::unique_ptr<SecretStore> secrets, std::unique_ptr<Clock> clock);
    ~AppServices();

    std::unique_ptr<Paths> paths;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<Clock> clock;
    Config config;
    Session session;
    SoDen soDen;
    std::unique_ptr<AppDb> db;
};

} // namespace kivora
