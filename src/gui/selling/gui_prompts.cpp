/*
 * Implements the selling prompts as coroutines. Each one builds a form with a shared_ptr answer
 * slot and awaits ask() on it. It returns the filled answer only when the dialog finished with a
 * true result, and nullopt otherwise. The table-conflict prompt builds its own card instead: its
 * buttons finish with a QVariant, and the string inside it is the answer.
 */
#include "gui_prompts.h"

#include "shell/dialog_card.h"
#include "shell/overlays.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

// The form writes into `out` before finishing true; `out` is read only after the await succeeds.
// The customer buttons use whatever setCustomerSources last set.
QCoro::Task<std::optional<OpenTableAnswer>> GuiPrompts::openTable(OpenTableAsk a) {
    auto out = std::make_shared<OpenTableAnswer>();
    QFrame* box = openTableForm(a, out, theme(), m_customers);
    if (!co_await ask(box, true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<qint64>> GuiPrompts::pickTable(QString title) {
    // The slot starts at 0 and is returned only when the picker finished true.
    auto out = std::make_shared<qint64>(0);
    if (!co_await ask(tablePickerForm(title, std::nullopt, out, theme()), true))
        co_return std::nullopt;
    co_return *out;
}

// Unlike pickTable, which passes nullopt, this hands the form the set of busy tables.
QCoro::Task<std::optional<qint64>> GuiPrompts::pickFreeTable(QSet<qint64> busy) {
    auto out = std::make_shared<qint64>(0);
    if (!co_await ask(tablePickerForm(QStringLiteral("Pick a free table"), busy, out, theme()),
                      true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<LineEditorAnswer>> GuiPrompts::editLine(LineEditorAsk a) {
    auto out = std::make_shared<LineEditorAnswer>();
    if (!co_await ask(lineEditorForm(a, out, theme()), true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<PaymentAnswer>>
GuiPrompts::showPaymentPad(QString currency, double total, QStringList methods, QString part) {
    auto out = std::make_shared<PaymentAnswer>();
    if (!co_await ask(paymentForm(currency, total, methods, part, out, theme()), true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<SplitPlan>> GuiPrompts::splitBill(SplitAsk a) {
    auto out = std::make_shared<SplitPlan>();
    if (!co_await ask(splitForm(a, out, theme()), true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<QString>> GuiPrompts::resolveTableConflict(qint64 table, QString amount) {
    PromptCard c = promptCard(theme(), QStringLiteral("conflictDialog"),
                              QStringLiteral("Table %1 already has an order").arg(table),
                              900); // room for the three long answers side by side
    c.body->addWidget(promptText(QStringLiteral("Table %1 has an open order of $%2.\nWho is this "
                                                "new QR order for?")
                                     .arg(table)
                                     .arg(amount),
                                 c.box));
    // Each button finishes the dialog with its own value as the result.
    const auto button = [&](const QString& text, const QString& name, const QVariant& value,
                            bool primary) {
        auto* b = dialogButton(text, theme(), primary, c.box);
        b->setObjectName(name);
        c.buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, c.box,
                         [box = c.box, value] { DialogBarrier::finish(box, value); });
    };
    // Hold finishes with an invalid QVariant, which the check below turns into nullopt, the same
    // as an empty result.
    button(QStringLiteral("Hold"), QStringLiteral("conflictHold"), QVariant(), false);
    button(QStringLiteral("New guests — pick a free table"), QStringLiteral("conflictOther"),
           QStringLiteral("other"), false);
    button(QStringLiteral("Same guests — add to the order"), QStringLiteral("conflictMerge"),
           QStringLiteral("merge"), true);
    // Otherwise the answer is the string "other" or "merge".
    const auto v = co_await ask(c.box, true);
    if (!v || !v->isValid())
        co_return std::nullopt;
    co_return v->toString();
}

QCoro::Task<std::optional<ShiftFigures>> GuiPrompts::endSession(EndSessionAsk a) {
    // Only the form's close button fills `out` and finishes with true.
    auto out = std::make_shared<ShiftFigures>();
    if (!co_await ask(endSessionForm(a, out, theme()), true))
        co_return std::nullopt;
    co_return *out;
}

} // namespace kivora
