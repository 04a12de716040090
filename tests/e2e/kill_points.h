#pragma once

#include <dlfcn.h>

namespace kivora::test {

// Starts the counting of the kill-at-write injector (tests/support/kill_at_write.c) when it is
// loaded into this process; without it, does nothing. Called where the operation under test
// begins, so setting up its data is never a kill point.
inline void armKillPoints() {
    using Arm = void (*)(int);
    if (auto arm = reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "kivora_kill_arm")))
        arm(1);
}

} // namespace kivora::test
