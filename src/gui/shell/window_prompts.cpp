/*
 * Builds the window's standard question cards and shows each through ask, which opens it over the
 * window with showDialog and remembers the layer that adds so the destructor can delete it. Every
 * card comes from promptCard, and its buttons end the wait by calling DialogBarrier::finish on the
 * card, with an answer or with nothing. Each question turns that result into its own answer type,
 * and the typed-in questions share askTypedIn. The busy card and the notices dialog go through the
 * same layer tracking.
 */
#include "window_prompts.h"

#include "notice_bar.h"
#include "shell/dialog_card.h"
#include "shell/notice_dialog.h"
#include "shell/overlays.h"
#include "shell/simple_dialogs.h"
#include "shell/theme.h"

#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kivora {

// The frame's fixed width makes long text wrap inside it. The leading stretch in the button row
// pushes every button added later to the right. All three layouts hang from the frame's layout, so
// deleting `box` deletes them.
PromptCard promptCard(const Theme& theme, const QString& name, const QString& title, int width) {
    QFrame* box = dialogCard(theme, name);
    box->setFixedWidth(width);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(dialogHeading(title, box));
    auto* body = new QVBoxLayout;
    body->setSpacing(10);
    layout->addLayout(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return {box, body, buttons};
}

QLabel* promptText(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // names, notes and the server's words, never markup
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("font-size:16px;"));
    return l;
}

namespace {
// "Cancel" and "OK" under a card whose answer is the text `read` gives on OK.
QCoro::Task<std::optional<QString>> askTypedIn(WindowPrompts& prompts, const Theme& theme,
                                               const PromptCard& c, std::function<QString()> read) {
    // Cancel finishes with no value, which comes back here as nullopt. OK finishes with whatever
    // `read` returns at the moment of the click, so the answer is the field as last edited.
    auto* cancel = dialogButton(QStringLiteral("Cancel"), theme, false, c.box);
    auto* ok = dialogButton(QStringLiteral("OK"), theme, true, c.box);
    ok->setObjectName(QStringLiteral("dialogOk"));
    c.buttons->addWidget(cancel);
    c.buttons->addWidget(ok);
    QObject::connect(cancel, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box); });
    QObject::connect(ok, &QPushButton::clicked, c.box,
                     [box = c.box, read] { DialogBarrier::finish(box, read()); });
    const auto v = co_await prompts.ask(c.box, true);
    if (!v)
        co_return std::nullopt;
    // A present value is the QString from `read`, passed on unchanged; it is empty when the field
    // was left empty.
    co_return v->toString();
}
} // namespace

// `context` must be non-null here because its top-level window becomes the notice bar's parent.
// Later calls tolerate it going away because m_context is a QPointer.
WindowPrompts::WindowPrompts(QWidget* context, const Theme& theme)
    : m_context(context), m_theme(theme), m_notice(new NoticeBar(context->window(), theme)) {}

WindowPrompts::~WindowPrompts() {
    // Deleted, not closed: nothing that waits on them is resumed.
    for (const QPointer<QWidget>& layer : std::as_const(m_layers))
        delete layer.data();
    delete m_notice;
}

void WindowPrompts::remember(const QObjectList& before) {
    if (!m_context)
        return;
    // A layer is a widget child of the window that was not there before `open` ran, compared by
    // pointer. With `before` = [A, B] and children [A, B, C], only C is remembered.
    for (QObject* child : m_context->window()->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !before.contains(child))
            m_layers.append(w);
    // Drops entries whose widgets were already deleted, so closed dialogs do not pile up in the
    // list.
    m_layers.removeAll(nullptr);
    // The notice bar is raised back above the layer just added.
    m_notice->keepOnTop();
}

QCoro::Task<std::optional<QVariant>> WindowPrompts::ask(QWidget* dialog, bool dismissible) {
    // The lambda captures by reference, but tracked calls it before returning, so the references
    // do not outlive this call.
    return tracked([&] { return showDialog(m_context, dialog, dismissible); });
}

void WindowPrompts::snack(const QString& text) {
    m_notice->show(text);
}

QCoro::Task<std::optional<bool>> WindowPrompts::dialog(QString title, QString content) {
    PromptCard c = promptCard(m_theme, QStringLiteral("askDialog"), title, 520);
    c.body->addWidget(promptText(content, c.box));
    auto* cancel = dialogButton(QStringLiteral("Cancel"), m_theme, false, c.box);
    auto* ok = dialogButton(QStringLiteral("OK"), m_theme, true, c.box);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    ok->setObjectName(QStringLiteral("dialogOk"));
    c.buttons->addWidget(cancel);
    c.buttons->addWidget(ok);
    // Cancel answers false rather than nothing, so the caller can tell a deliberate No from
    // nullopt, which comes when ask yields no value.
    QObject::connect(cancel, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box, false); });
    QObject::connect(ok, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box, true); });
    const auto v = co_await ask(c.box, true);
    if (!v)
        co_return std::nullopt;
    co_return v->toBool();
}

QCoro::Task<> WindowPrompts::info(QString title, QString text) {
    PromptCard c = promptCard(m_theme, QStringLiteral("infoDialog"), title, 520);
    c.body->addWidget(promptText(text, c.box));
    auto* close = dialogButton(QStringLiteral("Close"), m_theme, true, c.box);
    close->setObjectName(QStringLiteral("dialogClose"));
    c.buttons->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box); });
    // Any answer is dropped; info only returns once the card is closed.
    co_await ask(c.box, true);
}

QCoro::Task<std::optional<QString>> WindowPrompts::askNumber(NumberAsk a) {
    PromptCard c = promptCard(m_theme, QStringLiteral("numberDialog"), a.title, 460);
    if (!a.message.isEmpty())
        c.body->addWidget(promptText(a.message, c.box));
    if (!a.label.isEmpty())
        c.body->addWidget(promptText(a.label, c.box));
    auto* row = new QHBoxLayout;
    if (!a.prefix.isEmpty())
        row->addWidget(new QLabel(a.prefix, c.box));
    auto* field = new QLineEdit(a.text, c.box);
    field->setObjectName(QStringLiteral("numberField"));
    field->setPlaceholderText(a.hint);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Digits and one decimal point; a minus in front only where a negative amount means
    // something.
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(a.allowMinus ? QStringLiteral("-?[0-9]*[.,]?[0-9]*")
                                        : QStringLiteral("[0-9]*[.,]?[0-9]*")),
        field));
    // The preset `a.text` is selected, so the first keystroke replaces it instead of appending.
    field->selectAll();
    row->addWidget(field, 1);
    if (!a.suffix.isEmpty())
        row->addWidget(new QLabel(a.suffix, c.box));
    c.body->addLayout(row);
    // The text comes back exactly as typed, with either separator. Since every part of the pattern
    // is optional, "", "." and (with allowMinus) "-" are also accepted, so callers must parse the
    // answer themselves. "1.2.3" cannot be typed at all.
    co_return co_await askTypedIn(*this, m_theme, c, [field] { return field->text(); });
}

QCoro::Task<std::optional<QString>> WindowPrompts::askText(TextAsk a) {
    PromptCard c = promptCard(m_theme, QStringLiteral("textDialog"), a.title, 520);
    std::function<QString()> read;
    // A maxLines of 1 or less, including 0 and negatives, gives a single-line field; anything more
    // gives a multi-line editor.
    if (a.maxLines <= 1) {
        auto* field = new QLineEdit(a.text, c.box);
        field->setObjectName(QStringLiteral("textField"));
        field->setPlaceholderText(a.hint);
        c.body->addWidget(field);
        read = [field] { return field->text(); };
    } else {
        auto* field = new QPlainTextEdit(a.text, c.box);
        field->setObjectName(QStringLiteral("textField"));
        field->setPlaceholderText(a.hint);
        // Height is 28 px a line plus 24, so 3 lines give 108 px.
        field->setFixedHeight(28 * a.maxLines + 24);
        c.body->addWidget(field);
        read = [field] { return field->toPlainText(); };
    }
    co_return co_await askTypedIn(*this, m_theme, c, read);
}

QCoro::Task<std::optional<QString>> WindowPrompts::askApproval() {
    PromptCard c = promptCard(m_theme, QStringLiteral("approvalDialog"),
                              QStringLiteral("Manager approval"), 460);
    auto* field = new QLineEdit(c.box);
    field->setObjectName(QStringLiteral("approvalField"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(QStringLiteral("Approval password"));
    c.body->addWidget(field);
    // Untrimmed: a password may begin or end with a space.
    co_return co_await askTypedIn(*this, m_theme, c, [field] { return field->text(); });
}

QCoro::Task<> WindowPrompts::report(QString title, QList<QPair<QString, QString>> rows) {
    PromptCard c = promptCard(m_theme, QStringLiteral("reportDialog"), title, 560);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    // Row i puts its label in column 0 and its value, right-aligned, in column 1. An empty `rows`
    // leaves only the heading and Close.
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(promptText(rows[i].first, c.box), i, 0);
        auto* value = promptText(rows[i].second, c.box);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // This replaces promptText's style sheet, so the 16 px size is repeated alongside the
        // weight.
        value->setStyleSheet(QStringLiteral("font-size:16px; font-weight:600;"));
        grid->addWidget(value, i, 1);
    }
    c.body->addLayout(grid);
    auto* close = dialogButton(QStringLiteral("Close"), m_theme, true, c.box);
    close->setObjectName(QStringLiteral("dialogClose"));
    c.buttons->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box); });
    co_await ask(c.box, true);
}

void WindowPrompts::busy(std::optional<QString> text) {
    // Any running busy card is finished first, so new text replaces it and busy(std::nullopt) only
    // closes it.
    if (m_busy) {
        DialogBarrier::finish(m_busy);
        m_busy = nullptr;
    }
    if (!text)
        return;
    // Most waits (an invoice stored) end within a few milliseconds: drawing the screen under a
    // card, then the screen after the wait, would flash a frame nobody reads and cost a full
    // redraw. The barrier takes every tap at once; the card is built and shown only once the
    // wait is long enough to notice.
    auto* slot = new QWidget;
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    m_busy = slot;
    // The task is not awaited. The slot is closed by the finish call at the top of the next busy
    // call, and unlike the questions it is opened not dismissible.
    [[maybe_unused]] auto t = ask(slot, false);
    // If the slot's parent after ask is not a DialogBarrier, no card is ever built and the wait
    // shows nothing.
    if (auto* barrier = qobject_cast<DialogBarrier*>(slot->parentWidget()))
        barrier->stayQuietFor(kBusyCardDelayMs, [this, slot, layout, title = *text] {
            // Runs after kBusyCardDelayMs (200 ms) and fills the empty slot; adjustSize then grows
            // the slot to fit the 420 px card.
            PromptCard c = promptCard(m_theme, QStringLiteral("busyDialog"), title, 420);
            c.body->addWidget(promptText(QStringLiteral("Please wait…"), c.box));
            layout->addWidget(c.box);
            slot->adjustSize();
        });
}

QCoro::Task<QList<qint64>> WindowPrompts::showNotices(QList<Notice> notices) {
    // tracked remembers what showNoticeDialog adds, so the notices dialog is deleted with this
    // object like the other cards.
    co_return co_await tracked(
        [&] { return showNoticeDialog(m_context, std::move(notices), m_theme); });
}

} // namespace kivora
