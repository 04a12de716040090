#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace kivora::test {

// Writes a picture of `w` to KIVORA_SHOTS_DIR when it is set, to be looked at.
inline void shot(QWidget& w, const QString& name) {
    const QString dir = qEnvironmentVariable("KIVORA_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    w.grab().save(QDir(dir).filePath(name + ".png"));
}

} // namespace kivora::test
