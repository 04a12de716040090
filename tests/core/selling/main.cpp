#include "test_env.h"

QObject* makeOrderModelTest();
QObject* makeSoDoBanTest();
QObject* makeNhomYeuThichTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv,
                                  {makeOrderModelTest, makeSoDoBanTest, makeNhomYeuThichTest});
}
