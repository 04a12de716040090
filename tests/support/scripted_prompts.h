#pragma once

#include "selling/prompt_port.h"

#include <QStringList>
#include <deque>
#include <functional>

namespace kivora::test {

// Answers every question from a script and records what was asked, in order, as text:
// "snack: …", "dialog: title | content", "info: title | text", "number: title", "text: title",
// "approval", "openTable: n", "pickTable: title", "pickFreeTable", "editLine: name".
// A scripted std::nullopt answers nothing (the person dismissed it). A question with no answer
// left in its script fails the running test (a rule asked something the test did not expect),
// and so do answers still unused when the test ends (see verifyScriptsUsed).
class ScriptedPrompts final : public PromptPort {
public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // How an unscripted question is reported; fails the running test unless replaced.
    std::function<void(const QString& question)> onUnscripted;

    // The scripts with answers left, e.g. "dialogs: 1 unused".
    QStringList leftovers() const;
    // Forgets the answers left (once they have been reported).
    void dropLeftovers();

    QStringList asked;
    QStringList snacks;

    std::deque<std::optional<bool>> dialogs;
    std::deque<std::optional<QString>> numbers;
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<QString>> approvals;
    std::deque<std::optional<OpenTableAnswer>> openTables;
    std::deque<std::optional<qint64>> tables;
    std::deque<std::optional<LineEditorAnswer>> lineEdits;
    std::deque<std::optional<PaymentAnswer>> payments;
    std::deque<std::optional<SplitPlan>> splits;
    QStringList offeredMethods; // by the last payment dialog
    std::deque<std::optional<QString>> conflicts;
    // The end-of-day dialog: runs `beforeClosing` (e.g. press "In Z-report") then answers.
    std::deque<std::optional<ShiftFigures>> endSessions;
    std::function<void(const EndSessionAsk&)> beforeClosing;
    // Runs while the payment dialog is open, before it answers (e.g. press PAY again).
    std::function<void()> whilePaying;
    // Which notice ids to answer as read (all when unset).
    std::optional<QList<qint64>> noticesRead;

    std::optional<NumberAsk> lastNumber;
    std::optional<TextAsk> lastText;
    std::optional<OpenTableAsk> lastOpenTable;
    std::optional<LineEditorAsk> lastLineEdit;
    QSet<qint64> lastBusy;
    std::optional<EndSessionAsk> lastEndSession;
    QList<QList<Notice>> noticesShown;
    QList<QPair<QString, QString>> lastReport;

    void snack(const QString& text) override;
    QCoro::Task<std::optional<bool>> dialog(QString title, QString content) override;
    QCoro::Task<> info(QString title, QString text) override;
    QCoro::Task<std::optional<QString>> askNumber(NumberAsk ask) override;
    QCoro::Task<std::optional<QString>> askText(TextAsk ask) override;
    QCoro::Task<std::optional<QString>> askApproval() override;
    QCoro::Task<std::optional<OpenTableAnswer>> openTable(OpenTableAsk ask) override;
    QCoro::Task<std::optional<qint64>> pickTable(QString title) override;
    QCoro::Task<std::optional<qint64>> pickFreeTable(QSet<qint64> busy) override;
    QCoro::Task<std::optional<LineEditorAnswer>> editLine(LineEditorAsk ask) override;
    QCoro::Task<std::optional<PaymentAnswer>> showPaymentPad(QString currency, double total,
                                                             QStringList methods = {},
                                                             QString part = {}) override;
    QCoro::Task<std::optional<SplitPlan>> splitBill(SplitAsk ask) override;
    QCoro::Task<std::optional<QString>> resolveTableConflict(qint64 table, QString amount) override;
    QCoro::Task<std::optional<ShiftFigures>> endSession(EndSessionAsk ask) override;
    QCoro::Task<QList<qint64>> showNotices(QList<Notice> notices) override;
    QCoro::Task<> report(QString title, QList<QPair<QString, QString>> rows) override;
    void busy(std::optional<QString> text) override;

    // Forgets what was asked and shown so far.
    void clearLog() {
        asked.clear();
        snacks.clear();
    }

private:
    template <typename T> std::optional<T> next(std::deque<std::optional<T>>& script);
};

// For a test class's cleanup(): fails the test that just ran when a script it used (still
// alive or already gone) has answers left; the answers are then dropped. Does nothing more for
// a test that already failed.
void verifyScriptsUsed();

} // namespace kivora::test
