#pragma once

#include <QFile>
#include <QRegularExpression>

namespace kivora::bench {

// Resident memory of this process in KiB (Linux; 0 where /proc is missing).
inline qint64 residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
    const auto m = rss.match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

} // namespace kivora::bench
