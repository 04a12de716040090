/*
 * Runs the API, readable-error and sandbox test objects together through one shared test runner.
 */
#include "test_env.h"

QObject* makeApiTest();
QObject* makeReadableErrorTest();
QObject* makeSandboxTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv,
                                  {makeApiTest, makeReadableErrorTest, makeSandboxTest});
}
