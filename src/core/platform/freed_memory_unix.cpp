#include "freed_memory.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kivora {

void giveBackFreedMemorySoon() {
#if defined(__GLIBC__)
    // malloc_trim walks every arena under its lock: a few milliseconds, kept off the UI.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

void keepHeapCompact() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace kivora
