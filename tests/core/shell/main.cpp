#include "test_env.h"

QObject* makeConfigSessionTest();
QObject* makeDangNhapTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv, {makeConfigSessionTest, makeDangNhapTest});
}
