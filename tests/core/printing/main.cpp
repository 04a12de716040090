/*
 * Runs the five printing test suites through the shared runner, passing it the command-line
 * arguments and one factory function per suite.
 */
#include "test_env.h"

QObject* makePrintingTest();
QObject* makeDevicesTest();
QObject* makeBillLayoutTest();
QObject* makeKitchenTest();
QObject* makePrinterSetupTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv,
                                  {makePrintingTest, makeDevicesTest, makeBillLayoutTest,
                                   makeKitchenTest, makePrinterSetupTest});
}
