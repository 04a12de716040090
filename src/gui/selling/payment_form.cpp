#include "form_parts.h"
#include "keypad.h"
#include "selling/hop_thanh_toan.h"
#include "selling_forms.h"
#include "shell/dialog_card.h"
#include "shell/mo_nhanh.h"
#include "shell/pos_mau.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {
// The payment panel reads the keyboard itself: digits, ".", Backspace.
class PaymentPanel : public QFrame {
public:
    std::function<void(QString)> onKey;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const QString t = e->text();
        if (e->key() == Qt::Key_Backspace)
            onKey(QStringLiteral("⌫"));
        else if (t.size() == 1 && (t[0].isDigit() || t == QLatin1String(".")))
            onKey(t);
        else
            QFrame::keyPressEvent(e); // Enter and Esc go on to the barrier
    }
};
} // namespace

QFrame* paymentForm(const QString& currency, double total, std::shared_ptr<KetQuaTra> out,
                    const PosMau& mau) {
    auto state = std::make_shared<HopThanhToan>(total, currency);
    auto* panel = new PaymentPanel;
    panel->setFocusPolicy(Qt::StrongFocus);
    // The panel takes the card's look; the card's layout lives in it.
    QFrame* styled = dialogCard(mau, QStringLiteral("paymentDialog"));
    panel->setObjectName(QStringLiteral("paymentDialog"));
    panel->setStyleSheet(styled->styleSheet());
    delete styled;
    panel->setFixedWidth(800);
    // Amounts on the left, the keypad on the right: the whole dialog fits a 720-high screen.
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(24, 18, 24, 20);
    outer->setSpacing(14);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(12);
    columns->addLayout(layout, 1);
    outer->addLayout(columns);

    auto* heading = dialogHeading(state->heading(), panel);
    layout->addWidget(heading);
    auto* tabs = new QHBoxLayout;
    QPushButton* usd = formTab(QStringLiteral("USD"), mau, panel);
    QPushButton* khr = formTab(QStringLiteral("KHR"), mau, panel);
    usd->setObjectName(QStringLiteral("currencyUSD"));
    khr->setObjectName(QStringLiteral("currencyKHR"));
    tabs->addWidget(usd);
    tabs->addWidget(khr);
    layout->addLayout(tabs);

    auto* due = new QLabel(panel);
    due->setObjectName(QStringLiteral("amountDue"));
    due->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 800;"));
    layout->addWidget(due);
    auto* tenderedRow = new QHBoxLayout;
    tenderedRow->addWidget(rowLabel(QStringLiteral("Customer gives"), panel));
    auto* tendered = new QLabel(panel);
    tendered->setObjectName(QStringLiteral("tendered"));
    tendered->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tendered->setMinimumHeight(52);
    tendered->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700; padding: 0 12px;"
                                           " border: 2px solid %1; border-radius: 10px;")
                                .arg(mau.bo().accent.name()));
    tenderedRow->addWidget(tendered, 1);
    layout->addLayout(tenderedRow);
    auto* change = new QLabel(panel);
    change->setObjectName(QStringLiteral("changeLine"));
    change->setWordWrap(true);
    change->setStyleSheet(QStringLiteral("font-size: 18px;"));
    layout->addWidget(change);

    auto* pad = new Keypad({{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")},
                            {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")},
                            {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                            {QStringLiteral("000"), QStringLiteral("0"), QStringLiteral(".")},
                            {QStringLiteral("⌫")}},
                           mau, panel, 56);
    pad->setFixedWidth(330);
    columns->addWidget(pad);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* cancel = dialogButton(QStringLiteral("Cancel"), mau, false, panel);
    auto* payPrint = dialogButton(QStringLiteral("Pay + Print"), mau, false, panel);
    auto* pay = dialogButton(QStringLiteral("Pay"), mau, true, panel);
    cancel->setObjectName(QStringLiteral("payCancel"));
    payPrint->setObjectName(QStringLiteral("payPrint"));
    pay->setObjectName(QStringLiteral("payConfirm"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(payPrint);
    buttons->addWidget(pay);
    outer->addLayout(buttons);

    const BoMau& b = mau.bo();
    const auto refresh = [=, ok = b.nenTot, warn = b.nenCanhBao] {
        heading->setText(state->heading());
        (state->currency() == QLatin1String("KHR") ? khr : usd)->setChecked(true);
        due->setText(
            QStringLiteral("Total  %1 %2").arg(state->dangSo(state->phaiTra()), state->currency()));
        tendered->setText(state->cashText().isEmpty() ? QStringLiteral("0") : state->cashText());
        const bool enough = state->duTien();
        change->setText(enough ? QStringLiteral("Change  %1 %2")
                                     .arg(state->dangSo(state->tienThoi()), state->currency())
                               : state->shortLine());
        change->setStyleSheet(QStringLiteral("font-size: 18px; padding: 8px 12px;"
                                             " border-radius: 8px; background: %1;")
                                  .arg((enough ? ok : warn).name()));
        pay->setEnabled(enough);
        payPrint->setEnabled(enough);
    };
    refresh();
    panel->onKey = [state, refresh](const QString& key) {
        state->bam(key);
        refresh();
    };
    QObject::connect(pad, &Keypad::pressed, panel, panel->onKey);
    QObject::connect(usd, &QPushButton::clicked, panel, [state, refresh] {
        state->setCurrency(QStringLiteral("USD"));
        refresh();
    });
    QObject::connect(khr, &QPushButton::clicked, panel, [state, refresh] {
        state->setCurrency(QStringLiteral("KHR"));
        refresh();
    });
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { HopThoai::dong(panel); });
    const auto finish = [panel, state, out](bool print) {
        if (const auto r = state->ketQua(print)) {
            *out = *r;
            HopThoai::dong(panel, true);
        }
    };
    QObject::connect(pay, &QPushButton::clicked, panel, [finish] { finish(false); });
    QObject::connect(payPrint, &QPushButton::clicked, panel, [finish] { finish(true); });
    return panel;
}

QFrame* endSessionForm(const EndSessionAsk& ask, std::shared_ptr<ShiftFigures> out,
                       const PosMau& mau) {
    FormCard c =
        formCard(mau, QStringLiteral("endSessionDialog"), QStringLiteral("End Session"), 560);
    const ShiftFigures& f = ask.figures;
    const QList<QPair<QString, QString>> rows{
        {QStringLiteral("Shift start"),
         ask.shiftStart.toString(QStringLiteral("dd/MM/yyyy HH:mm"))},
        {QStringLiteral("Now"), ask.now.toString(QStringLiteral("dd/MM/yyyy HH:mm"))},
        {QStringLiteral("Orders"), QString::number(f.orders)},
        {QStringLiteral("Sales"), QString::number(f.sales, 'f', 2)},
        {QStringLiteral("Cash"), QString::number(f.cash, 'f', 2)},
        {QStringLiteral("Transfer"), QString::number(f.transfer, 'f', 2)},
        {QStringLiteral("Surcharge"), QString::number(f.surcharge, 'f', 2)},
        {QStringLiteral("Discount"), QString::number(f.discount, 'f', 2)},
        {QStringLiteral("VAT"), QString::number(f.vat, 'f', 2)},
    };
    auto* grid = new QGridLayout;
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(rowLabel(rows[i].first, c.box), i, 0);
        auto* v = new QLabel(rows[i].second, c.box);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setStyleSheet(QStringLiteral("font-size:16px; font-weight:600;"));
        grid->addWidget(v, i, 1);
    }
    c.body->addLayout(grid);
    auto* printZ = dialogButton(QStringLiteral("In Z-report"), mau, false, c.box);
    auto* close = dialogButton(QStringLiteral("Close session & lock"), mau, true, c.box);
    printZ->setObjectName(QStringLiteral("printZ"));
    close->setObjectName(QStringLiteral("closeSession"));
    c.buttons->addWidget(printZ);
    c.buttons->addStretch(1);
    c.buttons->addWidget(close);
    QObject::connect(printZ, &QPushButton::clicked, c.box, [f, print = ask.printZ] {
        if (print)
            print(f);
    });
    QObject::connect(close, &QPushButton::clicked, c.box, [box = c.box, out, f] {
        *out = f;
        HopThoai::dong(box, true);
    });
    return c.box;
}

} // namespace kivora
