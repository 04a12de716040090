#include "test_env.h"

QObject* makePrintingTest();
QObject* makeDevicesTest();

int main(int argc, char** argv) {
    kivora::test::isolateEnvironment();
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    for (QObject* t : {makePrintingTest(), makeDevicesTest()}) {
        failed += QTest::qExec(t, argc, argv);
        delete t;
    }
    return failed;
}
