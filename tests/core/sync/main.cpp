#include "test_env.h"

QObject* makeCaiDatQuanTest();
QObject* makePullTest();
QObject* makePushTest();
QObject* makeStoreConfigTest();
QObject* makeInvoiceWatermarkTest();

int main(int argc, char** argv) {
    kivora::test::isolateEnvironment();
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    for (QObject* t : {makeCaiDatQuanTest(), makePullTest(), makePushTest(), makeStoreConfigTest(),
                       makeInvoiceWatermarkTest()}) {
        failed += QTest::qExec(t, argc, argv);
        delete t;
    }
    return failed;
}
