#include "scripted_prompts.h"

namespace kivora::test {

namespace {
template <typename T> std::optional<T> next(std::deque<std::optional<T>>& script) {
    if (script.empty())
        return std::nullopt;
    auto answer = script.front();
    script.pop_front();
    return answer;
}
} // namespace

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

QCoro::Task<std::optional<KetQuaTra>> ScriptedPrompts::hienHopThanhToan(QString currency,
                                                                        double total) {
    asked << QStringLiteral("pay: %1 %2").arg(total).arg(currency);
    if (whilePaying)
        whilePaying();
    co_return next(payments);
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::resolveTableConflict(qint64 table,
                                                                          QString amount) {
    asked << QStringLiteral("conflict: Table %1 $%2").arg(table).arg(amount);
    co_return next(conflicts);
}

QCoro::Task<std::optional<ShiftFigures>> ScriptedPrompts::endSession(EndSessionAsk ask) {
    asked << QStringLiteral("endSession");
    lastEndSession = ask;
    if (beforeClosing)
        beforeClosing(ask);
    co_return next(endSessions);
}

QCoro::Task<QList<qint64>> ScriptedPrompts::showNotices(QList<ThongBao> notices) {
    asked << QStringLiteral("notices: %1").arg(notices.size());
    noticesShown << notices;
    if (noticesRead)
        co_return *noticesRead;
    QList<qint64> ids;
    for (const ThongBao& n : notices)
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
