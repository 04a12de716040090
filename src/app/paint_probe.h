#pragma once

namespace kivora {

// For start-up measurements: when KIVORA_EXIT_AFTER_PAINT is set, the first paint of the
// sign-in screen prints "painted" on standard output and ends the process (code 0).
void exitAfterSignInPaintIfAsked();

} // namespace kivora
