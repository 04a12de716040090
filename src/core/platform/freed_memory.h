#pragma once

namespace kivora {

// Hands the heap pages that are free again back to the system, on a pool thread. A catalogue
// import of 20,000 products decodes about 50 MB of JSON and rows on worker threads; the
// allocator keeps those pages in its per-thread arenas after they are freed, so without this
// the till would stay about 40 MB larger for the rest of the day.
void giveBackFreedMemorySoon();

// Called once at start, before the workers run. glibc gives new threads arenas of their own
// and, after a large answer is freed, raises its trim threshold to tens of MB; a worker arena
// whose free top stays below that threshold keeps it resident for good (malloc_trim trims only
// the main arena's top). Which arena the catalogue decode lands in depends on thread timing,
// so one start in three stayed 15-20 MB larger. Two arenas and fixed thresholds keep the heap
// compact whatever the timing.
void keepHeapCompact();

} // namespace kivora
