#pragma once

class QFile;

namespace kivora {

// Forces what was written to an open file onto the disk (fsync / FlushFileBuffers), beyond the
// flush into the operating system's cache that QFile::flush() gives.
bool syncToDisk(QFile& file);

} // namespace kivora
