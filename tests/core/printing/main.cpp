#include "test_env.h"

QObject* makePrintingTest();
QObject* makeDevicesTest();
QObject* makeBillLayoutTest();
QObject* makeKitchenTest();

int main(int argc, char** argv) {
    kivora::test::isolateEnvironment();
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    for (QObject* t :
         {makePrintingTest(), makeDevicesTest(), makeBillLayoutTest(), makeKitchenTest()}) {
        failed += QTest::qExec(t, argc, argv);
        delete t;
    }
    return failed;
}
