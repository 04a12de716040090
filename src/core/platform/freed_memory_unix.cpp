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
    // Fixed thresholds: glibc otherwise raises both after the first large answer is freed
    // (to 2 x its size, tens of MB), and a worker arena's free top below that threshold is
    // never given back, not even by malloc_trim.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace kivora
