#pragma once

#include "test_env.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>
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

// main() for a widget test: a GUI application object, isolated folders.
#define KIVORA_WIDGET_TEST_MAIN(TestClass)                                                         \
    int main(int argc, char** argv) {                                                              \
        kivora::test::isolateEnvironment();                                                        \
        QApplication app(argc, argv);                                                              \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        TestClass tc;                                                                              \
        return kivora::test::execTest(&tc, argc, argv);                                            \
    }
