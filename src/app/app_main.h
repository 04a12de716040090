#pragma once

#include "app_export.h"

namespace kivora {

// The till's entry point, run by the host program once the application object exists.
// Returns the process exit code.
KIVORA_APP_EXPORT int appMain(int argc, char** argv);

} // namespace kivora
