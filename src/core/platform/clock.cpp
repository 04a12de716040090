/*
 * Reads the system wall clock as milliseconds since the epoch.
 */
#include "clock.h"

namespace kivora {

qint64 SystemClock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace kivora
