/*
 * Runs the till check and support bundle tests through the shared runner.
 */
#include "test_env.h"

QObject* makeTillCheckTest();
QObject* makeSupportBundleTest();

int main(int argc, char** argv) {
    return kivora::test::runTests(argc, argv, {makeTillCheckTest, makeSupportBundleTest});
}
