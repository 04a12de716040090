#pragma once

#include "app_export.h"

namespace kivora {

// For start-up measurements: with KIVORA_START_TRACE set, each step of the start up to the
// first paint of the sign-in screen prints "start <ms> <step>" on standard error, the time
// since the first mark (the top of main()).
KIVORA_APP_EXPORT void markStart(const char* step);

// For start-up measurements: when KIVORA_EXIT_AFTER_PAINT is set, the first paint of the
// sign-in screen prints "painted" on standard output and ends the process (code 0).
void exitAfterSignInPaintIfAsked();

} // namespace kivora
