#pragma once

#include "app_export.h"

namespace kivora {

// Whether the program was started for a support command (--check, --bundle, --repair) instead
// of the till.
KIVORA_APP_EXPORT bool isSupportCommand(int argc, char** argv);
// Runs it against the till's own folders, settings and server; needs a QCoreApplication.
// Returns the exit status (see runSupportCommand).
KIVORA_APP_EXPORT int supportMain();

} // namespace kivora
