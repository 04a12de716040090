/*
 * Two coroutine prompts built on a form card. Each fills the card's body and button row and wires
 * its buttons to finish the card through DialogBarrier, with or without a value. Each then awaits
 * WindowPrompts::ask and turns the returned variant into the caller's result. Cancel finishes with
 * no value, so both read an absent or invalid answer as "no".
 */
#include "setup_dialogs.h"

#include "shell/dialog_card.h"
#include "shell/form_parts.h"
#include "shell/overlays.h"
#include "shell/theme.h"
#include "shell/window_prompts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

QCoro::Task<std::optional<QString>> askName(WindowPrompts& prompts, const Theme& theme,
                                            QString title, QString text, QString hint,
                                            QString cancel, QString ok, QString label) {
    FormCard c = formCard(theme, QStringLiteral("nameDialog"), title, 480);
    if (!label.isEmpty())
        c.body->addWidget(rowLabel(label, c.box));
    auto* field = new QLineEdit(text, c.box);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(hint);
    // Capitals as they are typed: the names are tabs and area titles shown in capitals.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& t) {
        const int at = field->cursorPosition();
        field->setText(t.toUpper());
        field->setCursorPosition(at);
    });
    c.body->addWidget(field);
    c.buttons->addStretch(1);
    auto* no = dialogButton(cancel, theme, false, c.box);
    no->setObjectName(QStringLiteral("dialogCancel"));
    auto* yes = dialogButton(ok, theme, true, c.box);
    yes->setObjectName(QStringLiteral("dialogOk"));
    c.buttons->addWidget(no);
    c.buttons->addWidget(yes);
    QObject::connect(no, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box); });
    QObject::connect(yes, &QPushButton::clicked, c.box,
                     [box = c.box, field] { DialogBarrier::finish(box, field->text()); });
    // Enter goes through the same click path as the ok button, so it also finishes with the
    // field's text.
    QObject::connect(field, &QLineEdit::returnPressed, yes, &QPushButton::click);
    const auto v = co_await prompts.ask(c.box, true);
    // Only cancel finishes without a value; ok with an empty field still gives a valid, empty
    // string.
    if (!v || !v->isValid())
        co_return std::nullopt;
    co_return v->toString();
}

QCoro::Task<bool> askConfirmation(WindowPrompts& prompts, const Theme& theme, QString title,
                                  QString text, QString confirm) {
    FormCard c = formCard(theme, QStringLiteral("confirmDialog"), title, 520);
    auto* body = new QLabel(text, c.box);
    body->setTextFormat(Qt::PlainText); // it names groups, areas and products from the server
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("font-size: 16px;"));
    c.body->addWidget(body);
    c.buttons->addStretch(1);
    auto* no = dialogButton(QStringLiteral("Cancel"), theme, false, c.box);
    no->setObjectName(QStringLiteral("dialogCancel"));
    auto* yes = dialogButton(confirm, theme, false, c.box);
    yes->setObjectName(QStringLiteral("confirmOk"));
    // The confirm button gets its red look here, on top of dialogButton's non-primary style.
    yes->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: white; border: "
                                      "none; font-weight: 700; }"));
    c.buttons->addWidget(no);
    c.buttons->addWidget(yes);
    QObject::connect(no, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box); });
    QObject::connect(yes, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box, true); });
    const auto v = co_await prompts.ask(c.box, true);
    // Only a true value from the confirm button counts; cancel, or a prompt that ends with no
    // value, gives false.
    co_return v && v->toBool();
}

} // namespace kivora
