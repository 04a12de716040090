#include "test_env.h"

QObject* makeOrderModelTest();
QObject* makeSoDoBanTest();
QObject* makeNhomYeuThichTest();
QObject* makeSoBanTest();
QObject* makeApprovalsTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv,
                                  {makeOrderModelTest, makeSoDoBanTest, makeNhomYeuThichTest,
                                   makeSoBanTest, makeApprovalsTest});
}
