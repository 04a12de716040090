#include "scripted_prompts.h"
#include "test_env.h"

#include "platform/signal_wait.h"

using namespace kivora;
using namespace kivora::test;

namespace {
QCoro::Task<int> neverAnswered(std::shared_ptr<bool> finished, int afterMs) {
    co_await sleepFor(std::chrono::milliseconds(afterMs));
    *finished = true;
    co_return 7;
}
} // namespace

// The test doubles themselves: a scripted prompt reports a question nobody scripted and answers
// nobody asked for, and a wait that never ends gives up with a message.
class TestTestSupport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unscriptedQuestionsAreReported() {
        ScriptedPrompts port;
        QStringList reported;
        port.onUnscripted = [&](const QString& q) { reported << q; };
        port.dialogs = {true, std::nullopt};
        QCOMPARE(await(port.dialog("Sure?", "a")), std::optional<bool>(true));
        QCOMPARE(await(port.dialog("Sure?", "b")), std::nullopt); // a scripted dismissal
        QVERIFY(reported.isEmpty());
        QCOMPARE(await(port.dialog("Sure?", "c")), std::nullopt);
        QCOMPARE(await(port.pickTable("Move to")), std::nullopt);
        QCOMPARE(reported, (QStringList{"dialog: Sure? | c", "pickTable: Move to"}));
    }

    void leftoverAnswersAreListedAndDropped() {
        ScriptedPrompts port;
        port.dialogs = {true};
        port.tables = {4, 5};
        port.payments = {std::nullopt};
        QCOMPARE(port.leftovers(),
                 (QStringList{"dialogs: 1 unused", "tables: 2 unused", "payments: 1 unused"}));
        port.dropLeftovers();
        QVERIFY(port.leftovers().isEmpty());
        verifyScriptsUsed(); // nothing left anywhere: no failure
    }

    // A task that outlives the limit throws with a message; when it finishes later, nothing it
    // writes lands on the frame that gave up.
    void awaitingGivesUpWithAMessage() {
        auto finished = std::make_shared<bool>(false);
        QVERIFY_THROWS_EXCEPTION(AwaitTimeout, awaitFor(neverAnswered(finished, 300), 20));
        try {
            awaitFor(neverAnswered(std::make_shared<bool>(false), 300), 20);
        } catch (const AwaitTimeout& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains("did not finish within 0.02 s"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(*finished, 30000);
        QCOMPARE(awaitFor(neverAnswered(finished, 0), 60000), 7);
    }
};

QObject* makeTestSupportTest() {
    return new TestTestSupport;
}
#include "tst_test_support.moc"
