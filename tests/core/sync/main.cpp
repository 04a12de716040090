#include "test_env.h"

QObject* makeCaiDatQuanTest();
QObject* makePullTest();
QObject* makePushTest();
QObject* makeStoreConfigTest();
QObject* makeInvoiceWatermarkTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv,
                                  {makeCaiDatQuanTest, makePullTest, makePushTest,
                                   makeStoreConfigTest, makeInvoiceWatermarkTest});
}
