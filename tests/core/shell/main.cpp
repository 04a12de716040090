/*
 * Runs the shell suites for config and session, sign-in, and the log file.
 */
#include "test_env.h"

QObject* makeConfigSessionTest();
QObject* makeSignInTest();
QObject* makeLogFileTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv,
                                  {makeConfigSessionTest, makeSignInTest, makeLogFileTest});
}
