/*
 * Builds the end-of-session dialog card: a read-only grid of the shift's figures, two editable
 * money fields for the opening float and the counted cash, live "Expected at close" and
 * "Difference" lines, and three buttons. The typed lambda is the single path from the two fields
 * to a ShiftFigures copy. redraw runs it on every keystroke to refresh the totals and to turn
 * printing and closing on or off. Closing writes the typed figures into the shared `out` and
 * finishes the dialog with true. Printing hands them to ask.printZ and leaves the dialog open.
 */
#include "selling/order_model.h"
#include "selling/shift.h"
#include "selling/typed_number.h"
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
// Day/month and 24-hour time, zero-padded: 5 March at 14:07 shows as "05/03 14:07".
const QString kShort = QStringLiteral("dd/MM HH:mm");

// A one-pixel horizontal rule in the theme's line colour; the caller stretches it across both grid
// columns.
QFrame* divider(const Theme& theme, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme.palette().line.name()));
    return line;
}

// "$ " and a money field; digits and one decimal mark ("." or ",").
QLineEdit* moneyField(const QString& name, const QString& text, QWidget* parent, QHBoxLayout* row) {
    row->addWidget(new QLabel(QStringLiteral("$ "), parent));
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setMinimumWidth(100);
    // Asks an on-screen keyboard, where the platform has one, for a numeric layout with a decimal
    // mark.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The pattern also accepts an empty field or a lone "." or ",". Whether such text counts as a
    // number is left to readTypedNumber in the typed lambda, which is why the buttons can still go
    // off while typing.
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), field));
    row->addWidget(field, 1);
    return field;
}
} // namespace

// `out` is shared with the caller, which reads it only after the dialog finished with true. The
// close lambda holds its own copy of the shared_ptr, so the slot lives as long as that connection.
QFrame* endSessionForm(const EndSessionAsk& ask, std::shared_ptr<ShiftFigures> out,
                       const Theme& theme) {
    FormCard c =
        formCard(theme, QStringLiteral("endSessionDialog"), QStringLiteral("End Session"), 400);
    QFrame* box = c.box;
    // The rule is scoped to the frame named endSessionDialog, so child QFrames such as the
    // dividers do not take the panel background.
    box->setStyleSheet(box->styleSheet() + QStringLiteral("QFrame#endSessionDialog { background: "
                                                          "%1; }")
                                               .arg(theme.palette().panel.name()));
    c.body->setSpacing(4);
    // A copy of the reported figures: typed captures this copy by value, so editing the fields
    // never changes ask.figures.
    const ShiftFigures f = ask.figures;
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(1);
    int row = 0;
    // Adds one label and value row to whatever `grid` points at when called, then advances `row`.
    // Both are captured by reference, which lets the totals section below rebind grid and reset
    // row to reuse this. A big row uses 17 px and 22 px text at weight 800. It returns the value
    // label so it can be updated later.
    const auto figure = [&](const QString& label, const QString& value, const QString& name = {},
                            bool big = false) {
        auto* l = new QLabel(label, box);
        auto* v = new QLabel(value, box);
        v->setObjectName(name);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setStyleSheet(QStringLiteral("font-size: %1px;").arg(big ? 17 : 14));
        v->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2;")
                             .arg(big ? 22 : 14)
                             .arg(big ? 800 : 600));
        grid->addWidget(l, row, 0);
        grid->addWidget(v, row, 1);
        ++row;
        return v;
    };
    // The divider spans both columns and uses up a row of its own.
    const auto line = [&] { grid->addWidget(divider(theme, box), row++, 0, 1, 2); };
    figure(QStringLiteral("Start session"), ask.shiftStart.toString(kShort));
    figure(QStringLiteral("End session"), ask.now.toString(kShort));
    line();
    figure(QStringLiteral("Orders"), QString::number(f.orders), QStringLiteral("zOrders"));
    figure(QStringLiteral("Doanh thu"), m2(f.sales), QStringLiteral("zSales"), true);
    figure(QStringLiteral("  Cash USD"), m2(f.cash), QStringLiteral("zCash"));
    // Riel is counted on its own: it is not part of the expected dollar drawer below.
    if (f.cashRiel != 0)
        figure(QStringLiteral("  Cash KHR"), QString::number(f.cashRiel),
               QStringLiteral("zCashRiel"));
    figure(QStringLiteral("  Transfer"), m2(f.transfer), QStringLiteral("zTransfer"));
    // Other ways of paying, a short payment's unpaid rest and the change rounding show when
    // the shift had any.
    if (f.card != 0)
        figure(QStringLiteral("  Card"), m2(f.card), QStringLiteral("zCard"));
    if (f.prepaid != 0)
        figure(QStringLiteral("  Prepaid"), m2(f.prepaid), QStringLiteral("zPrepaid"));
    if (f.unpaid != 0)
        figure(QStringLiteral("Unpaid"), m2(f.unpaid), QStringLiteral("zUnpaid"));
    if (f.roundingRiel != 0)
        figure(QStringLiteral("Cash rounding KHR"), QString::number(f.roundingRiel),
               QStringLiteral("zRounding"));
    if (f.splitBills != 0)
        figure(QStringLiteral("Split bills"), QString::number(f.splitBills),
               QStringLiteral("zSplitBills"));
    // Surcharge, discount and VAT always show, even at zero, unlike the optional rows above.
    figure(QStringLiteral("Surcharge"), m2(f.surcharge));
    figure(QStringLiteral("Discount"), m2(f.discount));
    figure(QStringLiteral("VAT"), m2(f.vat));
    line();
    auto* heading = new QLabel(QStringLiteral("Cash reconciliation"), box);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    grid->addWidget(heading, row++, 0, 1, 2);
    c.body->addLayout(grid);

    // A second grid: captions in row 0, the fields in row 1, with the float on the left and the
    // count on the right.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(2);
    auto* floatLabel = new QLabel(QStringLiteral("Opening float"), box);
    auto* countedLabel = new QLabel(QStringLiteral("Counted"), box);
    fields->addWidget(floatLabel, 0, 0);
    fields->addWidget(countedLabel, 0, 1);
    auto* floatRow = new QHBoxLayout;
    auto* countedRow = new QHBoxLayout;
    // Both fields start with the reported figures formatted by m2, so leaving them alone gives the
    // prefilled numbers back through typed.
    QLineEdit* opening =
        moneyField(QStringLiteral("openingFloat"), m2(f.openingFloat), box, floatRow);
    QLineEdit* counted = moneyField(QStringLiteral("countedCash"), m2(f.counted), box, countedRow);
    fields->addLayout(floatRow, 1, 0);
    fields->addLayout(countedRow, 1, 1);
    c.body->addLayout(fields);

    // The same figure lambda fills this grid. Because it captured grid and row by reference,
    // rebinding grid and setting row to 0 starts it at the top of the new layout.
    auto* totals = new QGridLayout;
    row = 0;
    // Expected and difference start with empty text; redraw fills them in straight after the
    // buttons are made.
    grid = totals;
    QLabel* expected =
        figure(QStringLiteral("Expected at close"), QString(), QStringLiteral("expectedAtClose"));
    QLabel* difference =
        figure(QStringLiteral("Difference"), QString(), QStringLiteral("drawerDifference"));
    // The riel in the drawer is counted apart from the dollars.
    if (f.cashRiel != 0)
        figure(QStringLiteral("Expected KHR at close"), QString::number(f.cashRiel) + " KHR",
               QStringLiteral("expectedRiel"));
    c.body->addLayout(totals);

    // The figures as typed: the opening float and the count replace the prefilled ones; a
    // field that is not a number gives no figures at all.
    const auto typed = [f, opening, counted]() -> std::optional<ShiftFigures> {
        const auto openingFloat = readTypedNumber(opening->text());
        const auto count = readTypedNumber(counted->text());
        if (!openingFloat || !count)
            return std::nullopt;
        // Only the float and the count change. Every other figure stays as the shift reported it,
        // so expected() and difference() combine the typed values with the shift's own takings.
        ShiftFigures now = f;
        now.openingFloat = *openingFloat;
        now.counted = *count;
        return now;
    };

    auto* cancel = dialogButton(QStringLiteral("Cancel"), theme, false, box);
    auto* printZ = dialogButton(QStringLiteral("🖨  In Z-report"), theme, false, box);
    auto* close = dialogButton(QStringLiteral("Close session && lock"), theme, false, box);
    cancel->setObjectName(QStringLiteral("endCancel"));
    printZ->setObjectName(QStringLiteral("printZ"));
    close->setObjectName(QStringLiteral("closeSession"));
    // Only the close button gets the red fill with white bold text, laid on top of dialogButton's
    // styling.
    close->setStyleSheet(QStringLiteral("QPushButton { background: #C62828; color: white;"
                                        " border: none; font-weight: 700; }"));
    // Cancel and print share the top row at equal stretch; close takes the full width below them.
    auto* buttons = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(cancel, 1);
    top->addWidget(printZ, 1);
    buttons->addLayout(top);
    buttons->addWidget(close);
    c.buttons->addLayout(buttons, 1);
    // Cancel finishes the dialog without the true result and leaves `out` untouched.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { DialogBarrier::finish(box); });
    // Until both fields read as numbers there is nothing to report or close with.
    const auto redraw = [typed, expected, difference, printZ, close] {
        const auto now = typed();
        // An em dash stands in for both totals while either field fails to read as a number.
        expected->setText(now ? m2(now->expected()) : QStringLiteral("—"));
        difference->setText(now ? drawerDifference(now->difference()) : QStringLiteral("—"));
        printZ->setEnabled(now.has_value());
        close->setEnabled(now.has_value());
    };
    // Runs once now, so the totals and the button states match the prefilled fields before any
    // typing.
    redraw();
    QObject::connect(opening, &QLineEdit::textChanged, box, redraw);
    QObject::connect(counted, &QLineEdit::textChanged, box, redraw);
    // The print callback is captured by value. Printing never closes the dialog. When no callback
    // was given, it tests false and a click does nothing.
    QObject::connect(printZ, &QPushButton::clicked, box, [typed, print = ask.printZ] {
        if (const auto now = typed(); now && print)
            print(*now);
    });
    // The fields are read again at the click instead of relying on the button being enabled. `out`
    // is written before finish, so the figures are in place when the caller's await resumes.
    QObject::connect(close, &QPushButton::clicked, box, [box, out, typed] {
        const auto now = typed();
        if (!now)
            return;
        *out = *now;
        // The true result is what GuiPrompts::endSession checks before returning *out.
        DialogBarrier::finish(box, true);
    });
    return box;
}

} // namespace kivora
