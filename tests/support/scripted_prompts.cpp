/*
 * Implements the prompt port for tests: each question is logged as a line in `asked` and answered
 * from the front of the queue of scripted answers for its kind. Each instance registers itself in
 * a process-wide set while alive, and its destructor moves a text summary of its unused answers
 * into a list that outlives it. verifyScriptsUsed, run after each test, collects unused answers
 * from both the destroyed and the live instances, drops them, and fails the test that just ran if
 * any were left. A question whose queue is empty goes to onUnscripted, which by default fails the
 * running test.
 */
#include "scripted_prompts.h"

#include <QSet>
#include <QtTest>

namespace kivora::test {

namespace {
// Every script alive, and what the ones already gone left unused, for verifyScriptsUsed().
QSet<ScriptedPrompts*>& live() {
    // Function-local static, built on first use, so it exists for any instance whatever the order
    // of construction.
    static QSet<ScriptedPrompts*> s;
    return s;
}
QStringList& leftByGone() {
    static QStringList l;
    return l;
}
} // namespace

ScriptedPrompts::ScriptedPrompts() {
    // Default reporter. qFail only records the failure and returns, so the asking code still gets
    // std::nullopt and carries on.
    onUnscripted = [](const QString& question) {
        const QByteArray text = ("Unscripted question: " + question).toUtf8();
        // Outside a running test function (a helper program) there is no test to fail.
        if (QTest::currentTestFunction())
            QTest::qFail(text.constData(), __FILE__, __LINE__);
        else
            qWarning("%s", text.constData());
    };
    live().insert(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    // Removing itself first keeps verifyScriptsUsed from reading a destroyed instance. Its unused
    // answers are kept as text, so the test that created it can still be failed for them.
    live().remove(this);
    leftByGone() << leftovers();
}

QStringList ScriptedPrompts::leftovers() const {
    QStringList out;
    // Adds a line only for a non-empty script: two unused dialog answers give "dialogs: 2 unused",
    // and an empty script adds nothing.
    const auto count = [&](const char* name, size_t n) {
        if (n)
            out << QStringLiteral("%1: %2 unused").arg(QLatin1String(name)).arg(n);
    };
    count("dialogs", dialogs.size());
    count("numbers", numbers.size());
    count("texts", texts.size());
    count("approvals", approvals.size());
    count("openTables", openTables.size());
    count("tables", tables.size());
    count("lineEdits", lineEdits.size());
    count("payments", payments.size());
    count("conflicts", conflicts.size());
    count("endSessions", endSessions.size());
    return out;
}

void ScriptedPrompts::dropLeftovers() {
    dialogs.clear();
    numbers.clear();
    texts.clear();
    approvals.clear();
    openTables.clear();
    tables.clear();
    lineEdits.clear();
    payments.clear();
    conflicts.clear();
    endSessions.clear();
}

template <typename T> std::optional<T> ScriptedPrompts::next(std::deque<std::optional<T>>& script) {
    if (script.empty()) {
        if (onUnscripted)
            onUnscripted(asked.value(asked.size() - 1));
        return std::nullopt;
    }
    // Answers are taken front first, in the order the test listed them. A scripted std::nullopt is
    // returned unchanged and is not reported as unscripted.
    auto answer = script.front();
    script.pop_front();
    return answer;
}

void verifyScriptsUsed() {
    // Copied and cleared first, so answers left by scripts destroyed during this test are counted
    // once and do not carry into the next test.
    QStringList left = leftByGone();
    leftByGone().clear();
    for (ScriptedPrompts* p : live()) {
        left << p->leftovers();
        // Dropped even when nothing will be reported, so a script that lives across tests starts
        // the next test empty.
        p->dropLeftovers();
    }
    // A test that already failed gets no second failure for its unused answers.
    if (left.isEmpty() || QTest::currentTestFailed())
        return;
    const QByteArray text = ("Scripted answers never asked for: " + left.join(", ")).toUtf8();
    QTest::qFail(text.constData(), __FILE__, __LINE__);
}

void ScriptedPrompts::snack(const QString& text) {
    snacks << text;
    asked << QStringLiteral("snack: ") + text;
}

QCoro::Task<std::optional<bool>> ScriptedPrompts::dialog(QString title, QString content) {
    asked << QStringLiteral("dialog: %1 | %2").arg(title, content);
    co_return next(dialogs);
}

QCoro::Task<> ScriptedPrompts::info(QString title, QString text) {
    asked << QStringLiteral("info: %1 | %2").arg(title, text);
    co_return;
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::askNumber(NumberAsk ask) {
    asked << QStringLiteral("number: ") + ask.title;
    lastNumber = ask;
    co_return next(numbers);
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::askText(TextAsk ask) {
    asked << QStringLiteral("text: ") + ask.title;
    lastText = ask;
    co_return next(texts);
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::askApproval() {
    asked << QStringLiteral("approval");
    co_return next(approvals);
}

QCoro::Task<std::optional<OpenTableAnswer>> ScriptedPrompts::openTable(OpenTableAsk ask) {
    asked << QStringLiteral("openTable: %1").arg(ask.table);
    lastOpenTable = ask;
    co_return next(openTables);
}

QCoro::Task<std::optional<qint64>> ScriptedPrompts::pickTable(QString title) {
    asked << QStringLiteral("pickTable: ") + title;
    // pickTable and pickFreeTable both draw from `tables`, so a test that triggers both lists
    // their answers in call order in that one queue.
    co_return next(tables);
}

QCoro::Task<std::optional<qint64>> ScriptedPrompts::pickFreeTable(QSet<qint64> busy) {
    asked << QStringLiteral("pickFreeTable");
    lastBusy = busy;
    co_return next(tables);
}

QCoro::Task<std::optional<LineEditorAnswer>> ScriptedPrompts::editLine(LineEditorAsk ask) {
    asked << QStringLiteral("editLine: ") + ask.line.name;
    lastLineEdit = ask;
    co_return next(lineEdits);
}

QCoro::Task<std::optional<PaymentAnswer>>
ScriptedPrompts::showPaymentPad(QString currency, double total, QStringList methods, QString part) {
    offeredMethods = methods;
    asked << QStringLiteral("pay: %1 %2").arg(total).arg(currency) +
                 (part.isEmpty() ? QString() : QStringLiteral(" · ") + part);
    // The hook runs after the question is logged and before this call takes its answer. A payment
    // dialog opened from inside the hook therefore takes the front answer from `payments` first.
    if (whilePaying)
        whilePaying();
    co_return next(payments);
}

QCoro::Task<std::optional<SplitPlan>> ScriptedPrompts::splitBill(SplitAsk ask) {
    asked << QStringLiteral("split: Table %1, %2 lines").arg(ask.table).arg(ask.lines.size());
    co_return next(splits);
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::resolveTableConflict(qint64 table,
                                                                          QString amount) {
    asked << QStringLiteral("conflict: Table %1 $%2").arg(table).arg(amount);
    co_return next(conflicts);
}

QCoro::Task<std::optional<ShiftFigures>> ScriptedPrompts::endSession(EndSessionAsk ask) {
    asked << QStringLiteral("endSession");
    lastEndSession = ask;
    // beforeClosing gets the same ask stored in lastEndSession, and runs before an answer is taken
    // from `endSessions`.
    if (beforeClosing)
        beforeClosing(ask);
    co_return next(endSessions);
}

QCoro::Task<QList<qint64>> ScriptedPrompts::showNotices(QList<Notice> notices) {
    asked << QStringLiteral("notices: %1").arg(notices.size());
    noticesShown << notices;
    // When set, noticesRead is returned as is, whatever notices were shown; otherwise the id of
    // each shown notice is answered, in the order given.
    if (noticesRead)
        co_return *noticesRead;
    QList<qint64> ids;
    for (const Notice& n : notices)
        ids << n.id;
    co_return ids;
}

QCoro::Task<> ScriptedPrompts::report(QString title, QList<QPair<QString, QString>> rows) {
    asked << QStringLiteral("report: ") + title;
    lastReport = rows;
    co_return;
}

void ScriptedPrompts::busy(std::optional<QString> text) {
    asked << (text ? QStringLiteral("busy: ") + *text : QStringLiteral("busy: done"));
}

} // namespace kivora::test
