#pragma once

namespace kivora {

// Hands the heap pages that are free again back to the system, on a pool thread. A catalogue
// import of 20,000 products decodes about 50 MB of JSON and rows on worker threads; the
// allocator keeps those pages in its per-thread arenas after they are freed, so without this
// the till would stay about 40 MB larger for the rest of the day.
void giveBackFreedMemorySoon();

} // namespace kivora
