#include "test_env.h"

QObject* makeApiTest();
QObject* makeLoiApiTest();
QObject* makeSandboxTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv, {makeApiTest, makeLoiApiTest, makeSandboxTest});
}
