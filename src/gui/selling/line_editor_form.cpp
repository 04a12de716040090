/*
 * Builds the card that edits one order line: a quantity field with −/+ buttons and a keypad, a
 * kitchen note with quick-note buttons, and discount and unit-price money fields. The shared
 * answer is written only when a button ends the dialog. Save copies all four field texts and
 * Remove sets only the kind; both finish with true. Close finishes without the flag and leaves the
 * answer untouched. The discount and price fields still exist when the ask forbids changing them,
 * so Save always has a text to copy for each.
 */
#include "keypad.h"
#include "selling/approvals.h"
#include "selling_forms.h"
#include "shell/dialog_card.h"
#include "shell/form_parts.h"
#include "shell/overlays.h"
#include "shell/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kivora {

namespace {
// The loop below places these four per row, so the seven notes fill two rows: four on the first
// and three on the second.
const QStringList kQuickNotes{QStringLiteral("Less spicy"), QStringLiteral("Extra spicy"),
                              QStringLiteral("Extra ice"),  QStringLiteral("Less ice"),
                              QStringLiteral("No onion"),   QStringLiteral("Takeaway"),
                              QStringLiteral("Dine in")};

// A money field with its "$ " prefix; read-only with "— not allowed" when the staff member
// may not change it.
QLineEdit* moneyRow(QVBoxLayout* body, QWidget* box, const QString& label, const QString& name,
                    const QString& text, bool allowed) {
    auto* row = new QHBoxLayout;
    row->addWidget(rowLabel(label, box));
    row->addWidget(new QLabel(QStringLiteral("$ "), box));
    auto* field = new QLineEdit(text, box);
    field->setObjectName(name);
    // The pattern accepts digits with at most one '.' or ',' anywhere, so "12,5", "7." and even an
    // empty field or a lone "." all pass. Turning the text into an amount is left to whoever reads
    // the answer.
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), field));
    // A forbidden field still shows the value it came with, but it is both read-only and disabled,
    // so it can be neither typed in nor focused. The trailing label says why.
    if (!allowed) {
        field->setReadOnly(true);
        field->setEnabled(false);
        row->addWidget(field, 1);
        row->addWidget(new QLabel(QStringLiteral("— not allowed"), box));
    } else {
        row->addWidget(field, 1);
    }
    body->addLayout(row);
    // Save reads this field even when it is disabled, so a forbidden value goes back exactly as it
    // arrived in the ask.
    return field;
}
} // namespace

QFrame* lineEditorForm(const LineEditorAsk& ask, std::shared_ptr<LineEditorAnswer> out,
                       const Theme& theme) {
    // The card's title is the line's name. The rows below go into c.body, and the Remove, Close
    // and Save buttons go into c.buttons.
    FormCard c = formCard(theme, QStringLiteral("lineEditor"), ask.line.name, 620);
    QFrame* box = c.box;

    auto* qtyRow = new QHBoxLayout;
    qtyRow->addWidget(rowLabel(QStringLiteral("Quantity"), box));
    auto* minus = new QPushButton(QStringLiteral("−"), box);
    auto* qty = new QLineEdit(ask.qty, box);
    auto* plus = new QPushButton(QStringLiteral("+"), box);
    minus->setObjectName(QStringLiteral("qtyMinus"));
    plus->setObjectName(QStringLiteral("qtyPlus"));
    qty->setObjectName(QStringLiteral("qtyField"));
    qty->setAlignment(Qt::AlignCenter);
    // Together with the validator this keeps the quantity to at most four digits. An empty text
    // passes, so emptying the field while typing is allowed.
    qty->setMaxLength(4);
    qty->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), qty));
    for (QPushButton* b : {minus, plus}) {
        b->setFixedSize(56, 48);
        // With no focus policy, tapping − or + leaves keyboard focus and the caret in the quantity
        // field.
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 22px; }"));
    }
    qtyRow->addWidget(minus);
    qtyRow->addWidget(qty, 1);
    qtyRow->addWidget(plus);
    c.body->addLayout(qtyRow);
    // stepQty alone decides the stepped text. Setting it bypasses nothing the validator would
    // catch only if stepQty keeps to four digits.
    QObject::connect(minus, &QPushButton::clicked, box,
                     [qty] { qty->setText(stepQty(qty->text(), -1)); });
    QObject::connect(plus, &QPushButton::clicked, box,
                     [qty] { qty->setText(stepQty(qty->text(), +1)); });

    auto* noteRow = new QHBoxLayout;
    noteRow->addWidget(rowLabel(QStringLiteral("Note"), box));
    auto* note = new QLineEdit(ask.note, box);
    note->setObjectName(QStringLiteral("noteField"));
    note->setPlaceholderText(QStringLiteral("e.g. less spicy, extra egg… (printed to kitchen)"));
    noteRow->addWidget(note, 1);
    c.body->addLayout(noteRow);

    auto* quick = new QGridLayout;
    quick->setSpacing(6);
    // Each button goes to row i / 4, column i % 4; for example "Takeaway" (i = 5) lands in row 1,
    // column 1.
    for (int i = 0; i < kQuickNotes.size(); ++i) {
        auto* b = new QPushButton(kQuickNotes[i], box);
        b->setObjectName(QStringLiteral("quickNote-") + kQuickNotes[i]);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 10px; font-size: 15px; }"));
        quick->addWidget(b, i / 4, i % 4);
        // Each button captures its own phrase by value, and addQuickNote combines it with whatever
        // is already in the note.
        QObject::connect(b, &QPushButton::clicked, box, [note, text = kQuickNotes[i]] {
            note->setText(addQuickNote(note->text(), text));
        });
    }
    c.body->addLayout(quick);

    QLineEdit* discount = moneyRow(c.body, box, QStringLiteral("Line discount"),
                                   QStringLiteral("discountField"), ask.discount, ask.mayDiscount);
    QLineEdit* price = moneyRow(c.body, box, QStringLiteral("Unit price (edits are audited)"),
                                QStringLiteral("priceField"), ask.price, ask.mayEditPrice);

    // The keypad edits only the quantity; the note, discount and price are typed on the keyboard.
    auto* pad = new Keypad(
        {{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("⌫")},
         {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("C")},
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("000")},
         {QStringLiteral("0")}},
        theme, box, 48);
    QObject::connect(pad, &Keypad::pressed, box, [qty](const QString& key) {
        qty->setText(qtyKeypadPress(qty->text(), key));
        // Moving the caret to the end after every press makes further typing append rather than
        // land in the middle.
        qty->setCursorPosition(int(qty->text().size()));
    });
    c.body->addWidget(pad);

    auto* remove = dialogButton(QStringLiteral("Remove item"), theme, false, box);
    remove->setObjectName(QStringLiteral("lineRemove"));
    remove->setStyleSheet(
        QStringLiteral("QPushButton { background: #C62828; color: white; border: none; }"));
    auto* close = dialogButton(QStringLiteral("Close"), theme, false, box);
    auto* save = dialogButton(QStringLiteral("Save"), theme, true, box);
    save->setObjectName(QStringLiteral("lineSave"));
    c.buttons->addWidget(remove);
    c.buttons->addStretch(1);
    c.buttons->addWidget(close);
    c.buttons->addWidget(save);
    QObject::connect(close, &QPushButton::clicked, box, [box] { DialogBarrier::finish(box); });
    // Remove records only the kind, so out's qty, note, discount and price keep whatever they held
    // before.
    QObject::connect(remove, &QPushButton::clicked, box, [box, out] {
        out->kind = LineEditorAnswer::Kind::remove;
        DialogBarrier::finish(box, true);
    });
    // The field texts are read at click time, so the last edits are what is saved, including
    // unchanged values from read-only fields.
    QObject::connect(save, &QPushButton::clicked, box, [=] {
        out->kind = LineEditorAnswer::Kind::save;
        out->qty = qty->text();
        out->note = note->text();
        out->discount = discount->text();
        out->price = price->text();
        DialogBarrier::finish(box, true);
    });
    box->setFocusProxy(qty); // typing goes to the quantity
    // With the whole quantity selected, the first digit typed replaces it instead of being
    // appended.
    qty->selectAll();
    return box;
}

} // namespace kivora
