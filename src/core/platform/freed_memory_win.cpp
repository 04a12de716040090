#include "freed_memory.h"

#include <QThreadPool>

#include <windows.h>

namespace kivora {

void giveBackFreedMemorySoon() {
    // The process heap coalesces its free blocks and decommits what it can.
    QThreadPool::globalInstance()->start([] { HeapCompact(GetProcessHeap(), 0); });
}

void keepHeapCompact() {
    // The Windows heap has no per-thread arenas: nothing to limit.
}

} // namespace kivora
