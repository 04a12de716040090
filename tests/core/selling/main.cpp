/*
 * Runs the selling tests: each factory declared here is defined in its own test file and builds
 * one test object, and runTests receives them in the listed order.
 */
#include "test_env.h"

QObject* makeOrderModelTest();
QObject* makeTableMapTest();
QObject* makeFavouritesTest();
QObject* makeTableBookTest();
QObject* makeApprovalsTest();
QObject* makeTableActionsTest();
QObject* makeOrderLinesTest();
QObject* makeCatalogueTest();
QObject* makePaymentTest();
QObject* makeBackgroundTest();
QObject* makeSettingsMenuTest();
QObject* makeBadNumbersTest();
QObject* makeTestSupportTest();
QObject* makeInvoiceLookupTest();
QObject* makeQuickAddTest();
QObject* makeTableLayoutTest();
QObject* makeFavouritesEditingTest();
QObject* makeBillDesignerTest();
QObject* makeOpenTableSyncTest();
QObject* makeScreenClosingTest();
QObject* makeScreenSetupTest();
QObject* makeGuestDisplayTest();
QObject* makeSplitBillsTest();
QObject* makeWebOrdersTest();

// A new test needs its factory declared above and added to this list; a factory that is declared
// but not listed is never run.
int main(int argc, char** argv) {
    return kivora::test::runTests(
        argc, argv, {makeOrderModelTest,    makeTableMapTest,          makeFavouritesTest,
                     makeTableBookTest,     makeApprovalsTest,         makeTableActionsTest,
                     makeOrderLinesTest,    makeCatalogueTest,         makePaymentTest,
                     makeBackgroundTest,    makeSettingsMenuTest,      makeBadNumbersTest,
                     makeTestSupportTest,   makeInvoiceLookupTest,     makeQuickAddTest,
                     makeTableLayoutTest,   makeFavouritesEditingTest, makeBillDesignerTest,
                     makeOpenTableSyncTest, makeScreenClosingTest,     makeScreenSetupTest,
                     makeGuestDisplayTest,  makeSplitBillsTest,        makeWebOrdersTest});
}
