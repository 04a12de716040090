#include "test_env.h"

#include <QGuiApplication>

QObject* makeCommandsTest();
QObject* makePicturesTest();
QObject* makeJobsTest();
QObject* makeConnectionTest();

// The printer draws its receipts with fonts, so its tests run with a (headless) GUI
// application; each test object runs in turn.
int main(int argc, char** argv) {
    kivora::test::isolateEnvironment();
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    for (auto make : {makeCommandsTest, makePicturesTest, makeJobsTest, makeConnectionTest}) {
        std::unique_ptr<QObject> t(make());
        failed += kivora::test::execTest(t.get(), argc, argv);
    }
    return failed;
}
