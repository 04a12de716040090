#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace kivora {

// The till's notion of "now". Everything that stamps or compares times asks a Clock, so tests
// can stand at any instant (a day boundary, seven days after a password was stored, ...).
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
};

} // namespace kivora
