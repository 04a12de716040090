#pragma once

namespace kivora {

// Hands the heap pages that are free again back to the system, on a pool thread. A catalogue
// import of 20,000 products decodes about 50 MB of JSON and rows on worker threads; the
// allocator keeps those pages in its per-thread arenas after they are freed, so without this
// the till would stay about 40 MB larger for the rest of the day.
void giveBackFreedMemorySoon();

// Called once at start, before the workers run. glibc gives each new thread its own arena, and
// which arena a pool thread lands in depends on thread timing: when the one that decoded a
// catalogue later also holds long-lived rows, the freed pages between them stay resident
// (about 20 MB in one start out of three) and no trim can return them. Two arenas (the UI
// thread's and one shared by the few workers) keep the heap compact at no measurable cost.
void keepHeapCompact();

} // namespace kivora
