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
    std::function<void(QString)> onKey;

protected:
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

QFrame* paymentForm(const QString& currency, double total, std::shared_ptr<PaymentAnswer> out,
                    const Theme& theme) {
    auto state = std::make_shared<PaymentPad>(total, currency);
    auto* panel = new PaymentPanel;
    panel->setFocusPolicy(Qt::StrongFocus);
    // The panel takes the card's look; the card's layout lives in it.
    QFrame* styled = dialogCard(theme, QStringLiteral("paymentDialog"));
    panel->setObjectName(QStringLiteral("paymentDialog"));
    panel->setStyleSheet(styled->styleSheet());
    delete styled;
    panel->setFixedWidth(820);
    const Palette& colours = theme.palette();

    // Amounts on the left, the keypad on the right: the whole dialog fits a 720-high screen.
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(24, 16, 16, 20);
    outer->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* heading = dialogHeading(state->heading(), panel);
    heading->setObjectName(QStringLiteral("payHeading"));
    head->addWidget(heading, 1);
    auto* close = dialogButton(QStringLiteral("Close"), theme, false, panel);
    close->setObjectName(QStringLiteral("payClose"));
    head->addWidget(close);
    outer->addLayout(head);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(10);
    columns->addLayout(layout, 1);
    outer->addLayout(columns);

    auto* tabs = new QHBoxLayout;
    QPushButton* cash = formTab(QStringLiteral("Cash"), theme, panel);
    cash->setObjectName(QStringLiteral("methodCash"));
    cash->setAutoExclusive(false);
    cash->setChecked(true);
    cash->setMinimumWidth(110);
    tabs->addWidget(cash);
    tabs->addStretch(1);
    auto* currencies = new QWidget(panel); // keeps the two currency tabs exclusive of "Cash"
    auto* currencyRow = new QHBoxLayout(currencies);
    currencyRow->setContentsMargins(0, 0, 0, 0);
    QPushButton* usd = formTab(QStringLiteral("USD"), theme, currencies);
    QPushButton* khr = formTab(QStringLiteral("KHR"), theme, currencies);
    usd->setObjectName(QStringLiteral("currencyUSD"));
    khr->setObjectName(QStringLiteral("currencyKHR"));
    for (QPushButton* t : {usd, khr}) {
        t->setMinimumWidth(90);
        currencyRow->addWidget(t);
    }
    tabs->addWidget(currencies);
    layout->addLayout(tabs);

    // Amount, Cash (marked while the next key replaces it) and Change.
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(8);
    const auto amountRow = [&](int row, const QString& label, const QString& name, int size) {
        rows->addWidget(rowLabel(label, panel), row, 0);
        auto* value = new QLabel(panel);
        value->setObjectName(name);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumHeight(52);
        value->setStyleSheet(
            QStringLiteral("font-size: %1px; font-weight: 700; padding: 0 12px;").arg(size));
        rows->addWidget(value, row, 1);
        return value;
    };
    QLabel* due = amountRow(0, QStringLiteral("Amount"), QStringLiteral("amountDue"), 30);
    QLabel* tendered = amountRow(1, QStringLiteral("Cash"), QStringLiteral("tendered"), 28);
    QLabel* change = amountRow(2, QStringLiteral("Change"), QStringLiteral("changeAmount"), 24);
    layout->addLayout(rows);
    auto* shortLine = new QLabel(panel);
    shortLine->setObjectName(QStringLiteral("changeLine"));
    shortLine->setWordWrap(true);
    shortLine->setStyleSheet(QStringLiteral("font-size: 16px; padding: 8px 12px;"
                                            " border-radius: 8px; background: %1;")
                                 .arg(colours.warningBackground.name()));
    layout->addWidget(shortLine);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* payPrint = dialogButton(QStringLiteral("Pay + Print"), theme, false, panel);
    auto* pay = dialogButton(QStringLiteral("Pay"), theme, true, panel);
    payPrint->setObjectName(QStringLiteral("payPrint"));
    pay->setObjectName(QStringLiteral("payConfirm"));
    for (QPushButton* p : {payPrint, pay})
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
    pad->setFixedWidth(270);
    keys->addWidget(pad);
    auto* side = new Keypad({{QStringLiteral("⌫")}, {QStringLiteral("Enter")}}, theme, panel, 136);
    side->setFixedWidth(96);
    side->key(QStringLiteral("⌫"))->setToolTip(QStringLiteral("Delete the last digit"));
    side->key(QStringLiteral("Enter"))
        ->setStyleSheet(side->key(QStringLiteral("Enter"))->styleSheet() +
                        QStringLiteral("QPushButton { background: %1; color: %2;"
                                       " font-size: 18px; }")
                            .arg(colours.accent.name(), Theme::textOn(colours.accent).name()));
    keys->addWidget(side);
    columns->addLayout(keys);

    const auto refresh = [=, ok = colours.successBackground, accent = colours.accent] {
        heading->setText(state->heading());
        (state->currency() == QLatin1String("KHR") ? khr : usd)->setChecked(true);
        due->setText(state->formatAmount(state->due()) + QLatin1Char(' ') + state->currency());
        tendered->setText(state->cashText().isEmpty() ? QStringLiteral("0") : state->cashText());
        // While the next key replaces the prefilled amount, the amount reads as selected.
        tendered->setStyleSheet(
            QStringLiteral("font-size: 28px; font-weight: 700; padding: 0 12px;"
                           " border: 2px solid %1; border-radius: 10px; %2")
                .arg(accent.name(), state->replacing()
                                        ? QStringLiteral("background: %1; color: %2;")
                                              .arg(accent.name(), Theme::textOn(accent).name())
                                        : QString()));
        const bool enough = state->enough();
        change->setText(state->formatAmount(state->change()) + QLatin1Char(' ') +
                        state->currency());
        change->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 700; padding: 0 12px;"
                                             " border-radius: 8px; background: %1;")
                                  .arg(enough ? ok.name() : QStringLiteral("transparent")));
        shortLine->setText(state->shortLine());
        shortLine->setVisible(!enough);
        pay->setEnabled(enough);
        payPrint->setEnabled(enough);
    };
    refresh();
    const auto finish = [panel, state, out](bool print) {
        if (const auto r = state->answer(print)) {
            *out = *r;
            DialogBarrier::finish(panel, true);
        }
    };
    panel->onKey = [state, refresh, finish](const QString& key) {
        if (key == QLatin1String("Enter")) {
            finish(false); // does nothing while the cash does not cover the amount
            return;
        }
        state->press(key);
        refresh();
    };
    QObject::connect(pad, &Keypad::pressed, panel, panel->onKey);
    QObject::connect(side, &Keypad::pressed, panel, panel->onKey);
    QObject::connect(cash, &QPushButton::clicked, panel, [cash] { cash->setChecked(true); });
    QObject::connect(usd, &QPushButton::clicked, panel, [state, refresh] {
        state->setCurrency(QStringLiteral("USD"));
        refresh();
    });
    QObject::connect(khr, &QPushButton::clicked, panel, [state, refresh] {
        state->setCurrency(QStringLiteral("KHR"));
        refresh();
    });
    QObject::connect(close, &QPushButton::clicked, panel,
                     [panel] { DialogBarrier::finish(panel); });
    QObject::connect(pay, &QPushButton::clicked, panel, [finish] { finish(false); });
    QObject::connect(payPrint, &QPushButton::clicked, panel, [finish] { finish(true); });
    return panel;
}

} // namespace kivora
