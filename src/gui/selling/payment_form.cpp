/*
 * Builds the payment dialog panel. A shared PaymentPad holds all payment state (method, currency,
 * amounts handed over, due and change), and the widgets only display it. Every input goes the same
 * way: the on-screen keypads, the physical keyboard, the method and currency tabs, the tender rows
 * and the change-currency button. Each calls one PaymentPad method and then the shared refresh
 * lambda, which redraws every label, style and enabled state from the pad. Pay, Pay + Print, Enter
 * and Accept short each ask the pad for an answer. Only an answer that has a value is written to
 * out and closes the dialog with DialogBarrier::finish(panel, true).
 */
#include "keypad.h"
#include "selling/payment_pad.h"
#include "selling_forms.h"
#include "shell/dialog_card.h"
#include "shell/form_parts.h"
#include "shell/overlays.h"
#include "shell/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {
// The payment panel reads the keyboard itself: digits, ".", Backspace and Enter.
class PaymentPanel : public QFrame {
public:
    // Set by paymentForm before the panel can receive keys; calling an empty std::function throws.
    std::function<void(QString)> onKey;

protected:
    // Keys are translated to the same strings the keypads emit, e.g. Backspace becomes "⌫" and
    // Return becomes "Enter". The keyboard and the buttons therefore reach onKey identically.
    void keyPressEvent(QKeyEvent* e) override {
        const QString t = e->text();
        if (e->key() == Qt::Key_Backspace)
            onKey(QStringLiteral("⌫"));
        else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            onKey(QStringLiteral("Enter")); // pays only when the cash covers the amount
        else if (t.size() == 1 && (t[0].isDigit() || t == QLatin1String(".")))
            onKey(t);
        else
            QFrame::keyPressEvent(e); // Esc goes on to the barrier
    }
};
} // namespace

QFrame* paymentForm(const QString& currency, double total, const QStringList& methods,
                    const QString& part, std::shared_ptr<PaymentAnswer> out, const Theme& theme) {
    // Shared ownership lets every lambda below hold the same pad, which stays alive as long as any
    // connection does.
    auto state = std::make_shared<PaymentPad>(total, currency, methods);
    auto* panel = new PaymentPanel;
    // Without focus, the panel would never see keyPressEvent.
    panel->setFocusPolicy(Qt::StrongFocus);
    // The panel takes the card's look; the card's layout lives in it.
    QFrame* styled = dialogCard(theme, QStringLiteral("paymentDialog"));
    // The card is built only to copy its style sheet. The panel takes the same object name so the
    // sheet's selectors match it, and the card is then deleted.
    panel->setObjectName(QStringLiteral("paymentDialog"));
    panel->setStyleSheet(styled->styleSheet());
    delete styled;
    panel->setFixedWidth(1010);
    const Palette& colours = theme.palette();

    // Amounts on the left, the keypad on the right: the whole dialog fits a 720-high screen.
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(24, 14, 16, 16);
    outer->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* heading = dialogHeading(state->heading(), panel);
    heading->setObjectName(QStringLiteral("payHeading"));
    head->addWidget(heading, 1);
    // The part label appears only when the caller passes one, drawn as an accent pill beside the
    // heading.
    if (!part.isEmpty()) {
        auto* bill = new QLabel(part, panel);
        bill->setObjectName(QStringLiteral("payPart"));
        bill->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; padding: 4px 12px;"
                                           " border-radius: 8px; background: %1; color: %2;")
                                .arg(colours.accent.name(), Theme::textOn(colours.accent).name()));
        head->addWidget(bill);
    }
    auto* close = dialogButton(QStringLiteral("Close"), theme, false, panel);
    close->setObjectName(QStringLiteral("payClose"));
    head->addWidget(close);
    outer->addLayout(head);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(8);
    columns->addLayout(layout, 1);
    outer->addLayout(columns);

    // Cash and each method the store takes; then the currency the keypad types in.
    auto* tabs = new QHBoxLayout;
    auto* methodBox = new QWidget(panel);
    auto* methodRow = new QHBoxLayout(methodBox);
    methodRow->setContentsMargins(0, 0, 0, 0);
    QList<QPair<QString, QPushButton*>> methodTabs;
    // Cash always comes first, followed by the store's methods. The pairs keep the method key so
    // refresh() can check the tab whose key equals state->method().
    for (const QString& m : QStringList{QStringLiteral("cash")} + methods) {
        QPushButton* t = formTab(methodLabel(m), theme, methodBox);
        t->setObjectName(QStringLiteral("method") + methodLabel(m));
        t->setMinimumWidth(96);
        methodRow->addWidget(t);
        methodTabs.append({m, t});
    }
    tabs->addWidget(methodBox);
    tabs->addStretch(1);
    auto* currencies = new QWidget(panel); // keeps the two currency tabs exclusive of the methods
    auto* currencyRow = new QHBoxLayout(currencies);
    currencyRow->setContentsMargins(0, 0, 0, 0);
    QPushButton* usd = formTab(QStringLiteral("USD"), theme, currencies);
    QPushButton* khr = formTab(QStringLiteral("KHR"), theme, currencies);
    usd->setObjectName(QStringLiteral("currencyUSD"));
    khr->setObjectName(QStringLiteral("currencyKHR"));
    for (QPushButton* t : {usd, khr}) {
        t->setMinimumWidth(80);
        currencyRow->addWidget(t);
    }
    tabs->addWidget(currencies);
    layout->addLayout(tabs);

    // Amount; a row per amount handed over (tap one to type into it); still due; change.
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(6);
    // Each call fills one grid row, with the caption in column 0 and a right-aligned value in
    // column 1, and returns the value label for refresh() to update.
    const auto amountLabel = [&](int row, const QString& label, const QString& name, int size) {
        rows->addWidget(rowLabel(label, panel), row, 0);
        auto* value = new QLabel(panel);
        value->setObjectName(name);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumHeight(44);
        value->setMinimumWidth(300);
        value->setStyleSheet(
            QStringLiteral("font-size: %1px; font-weight: 700; padding: 0 12px;").arg(size));
        rows->addWidget(value, row, 1);
        return value;
    };
    QLabel* due = amountLabel(0, QStringLiteral("Amount"), QStringLiteral("amountDue"), 28);
    using Row = PaymentPad::Row;
    // Both arrays are indexed by int(Row); refresh() and the click handlers turn the index back
    // into a Row with Row(r).
    QLabel* tenderLabels[3];
    QPushButton* tenderRows[3];
    const QString rowNames[3] = {QStringLiteral("tenderUSD"), QStringLiteral("tenderKHR"),
                                 QStringLiteral("tenderOther")};
    for (int r = 0; r < 3; ++r) {
        tenderLabels[r] = rowLabel(QString(), panel);
        rows->addWidget(tenderLabels[r], r + 1, 0);
        tenderRows[r] = new QPushButton(panel);
        tenderRows[r]->setObjectName(rowNames[r]);
        tenderRows[r]->setMinimumHeight(48);
        tenderRows[r]->setFocusPolicy(Qt::NoFocus);
        rows->addWidget(tenderRows[r], r + 1, 1);
    }
    tenderLabels[int(Row::Usd)]->setText(QStringLiteral("Cash USD"));
    tenderLabels[int(Row::Khr)]->setText(QStringLiteral("Cash KHR"));
    // Rows 1–3 hold the tender rows, so still due and change take rows 4 and 5.
    QLabel* still = amountLabel(4, QStringLiteral("Still due"), QStringLiteral("stillDue"), 16);
    QLabel* change = amountLabel(5, QStringLiteral("Change"), QStringLiteral("changeAmount"), 22);
    auto* changeIn = new QPushButton(panel);
    changeIn->setObjectName(QStringLiteral("changeCurrency"));
    changeIn->setMinimumHeight(44);
    changeIn->setToolTip(QStringLiteral("Give the change in the other currency"));
    // Column 2 puts the currency toggle beside the change amount.
    rows->addWidget(changeIn, 5, 2);
    layout->addLayout(rows);
    auto* shortLine = new QLabel(panel);
    shortLine->setObjectName(QStringLiteral("changeLine"));
    shortLine->setWordWrap(true);
    shortLine->setStyleSheet(QStringLiteral("font-size: 15px; padding: 6px 12px;"
                                            " border-radius: 8px; background: %1;")
                                 .arg(colours.warningBackground.name()));
    layout->addWidget(shortLine);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* acceptShort = dialogButton(QStringLiteral("Accept short"), theme, false, panel);
    acceptShort->setObjectName(QStringLiteral("payShort"));
    acceptShort->setToolTip(
        QStringLiteral("Take what was handed over; the rest stays unpaid (manager approval)"));
    auto* payPrint = dialogButton(QStringLiteral("Pay + Print"), theme, false, panel);
    auto* pay = dialogButton(QStringLiteral("Pay"), theme, true, panel);
    payPrint->setObjectName(QStringLiteral("payPrint"));
    pay->setObjectName(QStringLiteral("payConfirm"));
    for (QPushButton* p : {acceptShort, payPrint, pay})
        buttons->addWidget(p, 1);
    layout->addLayout(buttons);

    // 7 8 9 / 4 5 6 / 1 2 3 / 000 0 . with backspace and Enter at the right.
    auto* keys = new QHBoxLayout;
    keys->setSpacing(8);
    auto* pad = new Keypad({{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")},
                            {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")},
                            {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                            {QStringLiteral("000"), QStringLiteral("0"), QStringLiteral(".")}},
                           theme, panel, 64);
    pad->setFixedWidth(250);
    keys->addWidget(pad);
    // "⌫" and "Enter" are the same strings PaymentPanel sends from the keyboard.
    auto* side = new Keypad({{QStringLiteral("⌫")}, {QStringLiteral("Enter")}}, theme, panel, 136);
    side->setFixedWidth(90);
    side->key(QStringLiteral("⌫"))->setToolTip(QStringLiteral("Delete the last digit"));
    // Appending keeps the keypad's own style for the Enter key and overrides only its colours and
    // size.
    side->key(QStringLiteral("Enter"))
        ->setStyleSheet(side->key(QStringLiteral("Enter"))->styleSheet() +
                        QStringLiteral("QPushButton { background: %1; color: %2;"
                                       " font-size: 18px; }")
                            .arg(colours.accent.name(), Theme::textOn(colours.accent).name()));
    keys->addWidget(side);
    columns->addLayout(keys);

    // The colours are copied into the lambda, so later redraws use the palette as it was when the
    // dialog was built.
    const auto refresh = [=, ok = colours.successBackground, accent = colours.accent,
                          line = colours.line, text = colours.text] {
        heading->setText(state->heading());
        for (const auto& [m, t] : methodTabs)
            t->setChecked(m == state->method());
        usd->setChecked(state->selected() == Row::Usd);
        khr->setChecked(state->selected() == Row::Khr);
        due->setText(state->formatAmount(state->due()) + QLatin1Char(' ') + state->currency());
        tenderLabels[int(Row::Other)]->setText(methodLabel(state->method()));
        for (int r = 0; r < 3; ++r) {
            const Row row = Row(r);
            const bool shown = state->hasRow(row);
            tenderLabels[r]->setVisible(shown);
            tenderRows[r]->setVisible(shown);
            const QString t = state->text(row);
            // An empty row shows "0" rather than a blank button.
            tenderRows[r]->setText(t.isEmpty() ? QStringLiteral("0") : t);
            // The row the keypad types into is framed; while the next key replaces its
            // suggested amount, the amount reads as selected.
            const bool selected = state->selected() == row;
            const bool replacing = selected && state->replacing();
            // For example, a selected row whose next key replaces it gets 26 px text, an accent
            // border, an accent fill and matching text. A selected row that is not replacing keeps
            // a transparent fill. Other rows get 20 px text and a line-coloured border.
            tenderRows[r]->setStyleSheet(
                QStringLiteral("QPushButton { font-size: %1px; font-weight: 700; padding: 0 12px;"
                               " text-align: right; border: 2px solid %2; border-radius: 10px;"
                               " background: %3; color: %4; }")
                    .arg(selected ? 26 : 20)
                    .arg(selected ? accent.name() : line.name(),
                         replacing ? accent.name() : QStringLiteral("transparent"),
                         replacing ? Theme::textOn(accent).name() : text.name()));
        }
        // Still due is always shown in both USD and KHR, whichever currency the keypad types in.
        still->setText(PaymentPad::formatIn(QStringLiteral("USD"), state->stillDue("USD")) +
                       QStringLiteral(" USD  ·  ") +
                       PaymentPad::formatIn(QStringLiteral("KHR"), state->stillDue("KHR")) +
                       QStringLiteral(" KHR"));
        // Pay and Pay + Print stay disabled, and the change keeps no success background, until the
        // pad reports enough.
        const bool enough = state->enough();
        const QString changeCur = state->changeCurrency();
        change->setText(PaymentPad::formatIn(changeCur, state->change()) + QLatin1Char(' ') +
                        changeCur);
        change->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; padding: 0 12px;"
                                             " border-radius: 8px; background: %1;")
                                  .arg(enough ? ok.name() : QStringLiteral("transparent")));
        changeIn->setText(changeCur == QLatin1String("KHR") ? QStringLiteral("in USD")
                                                            : QStringLiteral("in KHR"));
        shortLine->setText(state->shortLine());
        shortLine->setVisible(!state->shortLine().isEmpty());
        // Accept short is offered only while the pad can produce a short answer.
        acceptShort->setVisible(state->shortAnswer(false).has_value());
        pay->setEnabled(enough);
        payPrint->setEnabled(enough);
    };
    // Fills every label once before the panel is shown.
    refresh();
    // An answer without a value leaves out untouched and the dialog open.
    const auto finish = [panel, state, out](std::optional<PaymentAnswer> r) {
        if (r) {
            *out = *r;
            DialogBarrier::finish(panel, true);
        }
    };
    panel->onKey = [state, refresh, finish](const QString& key) {
        // Enter pays without printing; it never reaches press(), so it types nothing into a row.
        if (key == QLatin1String("Enter")) {
            finish(state->answer(false)); // does nothing while not enough
            return;
        }
        state->press(key);
        refresh();
    };
    // Both keypads share the keyboard's handler, so each key behaves the same from every source.
    QObject::connect(pad, &Keypad::pressed, panel, panel->onKey);
    QObject::connect(side, &Keypad::pressed, panel, panel->onKey);
    for (const auto& [m, t] : methodTabs)
        QObject::connect(t, &QPushButton::clicked, panel, [state, refresh, m = m] {
            state->setMethod(m);
            refresh();
        });
    for (int r = 0; r < 3; ++r)
        QObject::connect(tenderRows[r], &QPushButton::clicked, panel, [state, refresh, r] {
            state->select(Row(r));
            refresh();
        });
    QObject::connect(usd, &QPushButton::clicked, panel, [state, refresh] {
        state->setCurrency(QStringLiteral("USD"));
        refresh();
    });
    QObject::connect(khr, &QPushButton::clicked, panel, [state, refresh] {
        state->setCurrency(QStringLiteral("KHR"));
        refresh();
    });
    // Toggles between the two currencies: any value other than "KHR" switches to KHR.
    QObject::connect(changeIn, &QPushButton::clicked, panel, [state, refresh] {
        state->setChangeCurrency(state->changeCurrency() == QLatin1String("KHR")
                                     ? QStringLiteral("USD")
                                     : QStringLiteral("KHR"));
        refresh();
    });
    // Close finishes without the true flag and without writing to out.
    QObject::connect(close, &QPushButton::clicked, panel,
                     [panel] { DialogBarrier::finish(panel); });
    QObject::connect(pay, &QPushButton::clicked, panel,
                     [state, finish] { finish(state->answer(false)); });
    QObject::connect(payPrint, &QPushButton::clicked, panel,
                     [state, finish] { finish(state->answer(true)); });
    QObject::connect(acceptShort, &QPushButton::clicked, panel,
                     [state, finish] { finish(state->shortAnswer(false)); });
    // The panel is built with no parent, so the caller takes ownership of it.
    return panel;
}

} // namespace kivora
