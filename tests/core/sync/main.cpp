/*
 * Runs the sync test suite, handing runTests the command-line arguments and one factory per test
 * class.
 */
#include "test_env.h"

QObject* makeStoreSettingsTest();
QObject* makePullTest();
QObject* makePushTest();
QObject* makeStoreConfigTest();
QObject* makeInvoiceWatermarkTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv,
                                  {makeStoreSettingsTest, makePullTest, makePushTest,
                                   makeStoreConfigTest, makeInvoiceWatermarkTest});
}
