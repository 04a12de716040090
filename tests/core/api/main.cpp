#include "test_env.h"

#include <QCoreApplication>

QObject* makeApiTest();
QObject* makeLoiApiTest();
QObject* makeSandboxTest();

int main(int argc, char** argv) {
    kivora::test::isolateEnvironment();
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    for (QObject* t : {makeApiTest(), makeLoiApiTest(), makeSandboxTest()}) {
        failed += QTest::qExec(t, argc, argv);
        delete t;
    }
    return failed;
}
