#pragma once

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace kivora::test {

// Starts the counting of the kill-at-write injector (tests/support/kill_at_write.c) when it is
// loaded into this process; without it, does nothing. Called where the operation under test
// begins, so setting up its data is never a kill point.
inline void armKillPoints() {
#ifndef _WIN32 // the injector is a Linux preload
    using Arm = void (*)(int);
    if (auto arm = reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "kivora_kill_arm")))
        arm(1);
#endif
}

} // namespace kivora::test
