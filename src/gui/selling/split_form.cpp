/*
 * Builds the split-bill dialog card. A shared SplitState holds the table's lines and, for each
 * bill, how many units of each line it takes, or the share count of an even split. Every tab, list
 * and button handler changes that state and then calls a single refresh closure, which rebuilds
 * the bill tabs, both lists, the totals text and the enabled states from it. Pay turns the state
 * into a SplitPlan, writes it to out and finishes the dialog with true; an empty plan leaves out
 * unchanged and the dialog open.
 */
#include "selling_forms.h"
#include "shell/dialog_card.h"
#include "shell/form_parts.h"
#include "shell/overlays.h"
#include "shell/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {
// What the dialog holds while staff split: the units of each line given to each bill, or the
// number of even shares.
struct SplitState {
    QList<CartLine> lines;
    // units[b][i] is the number of units of line i that bill b takes; each inner list has one
    // entry per line.
    QList<QList<qint64>> units; // per bill, per line
    // An index into units, and the bill whose lines the right-hand list shows.
    int bill = 0;               // the bill that taps fill
    bool even = false;
    // The even-split share count, kept between 2 and SplitPlan::kMaxBills by the minus and plus
    // handlers.
    int shares = 2;

    // The units of a line not yet in any bill: its quantity minus what every bill holds, with
    // value() giving 0 for an index a bill lacks; a line of qty 3 with two bills holding 1 each
    // has 1 left.
    qint64 unitsLeft(qsizetype line) const {
        qint64 left = lines[line].qty;
        for (const auto& b : units)
            left -= b.value(line);
        return left;
    }
    // The even split, or the item split with an empty SplitPlan when byItems gives none; the
    // totals and Pay treat a plan without bills as nothing to pay.
    SplitPlan plan() const {
        return even ? SplitPlan::evenly(lines, shares)
                    : SplitPlan::byItems(lines, units).value_or(SplitPlan{});
    }
};

// Row text such as "2 × " followed by the line's display text.
QString lineText(const CartLine& l, qint64 units) {
    return QStringLiteral("%1 × %2").arg(units).arg(l.display());
}
} // namespace

QFrame* splitForm(const SplitAsk& ask, std::shared_ptr<SplitPlan> out, const Theme& theme) {
    FormCard c = formCard(theme, QStringLiteral("splitDialog"),
                          QStringLiteral("Split bill — Table %1").arg(ask.table), 980);
    QFrame* box = c.box;
    // Every handler holds this shared state, so it lives as long as any of their connections.
    auto state = std::make_shared<SplitState>();
    state->lines = ask.lines;
    // Starts with two empty bills, so "Bill 1" and "Bill 2" show at once.
    state->units = {QList<qint64>(ask.lines.size(), 0), QList<qint64>(ask.lines.size(), 0)};

    auto* tabs = new QHBoxLayout;
    QPushButton* byItems = formTab(QStringLiteral("By items"), theme, box);
    QPushButton* evenly = formTab(QStringLiteral("Evenly"), theme, box);
    byItems->setObjectName(QStringLiteral("splitByItems"));
    evenly->setObjectName(QStringLiteral("splitEvenly"));
    tabs->addWidget(byItems);
    tabs->addWidget(evenly);
    c.body->addLayout(tabs);

    // By items: the table's lines on the left (a tap gives one unit to the chosen bill), the
    // chosen bill on the right (a tap gives one back).
    auto* itemsPage = new QWidget(box);
    auto* items = new QHBoxLayout(itemsPage);
    items->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->addWidget(rowLabel(QStringLiteral("On the table — tap to move one"), itemsPage));
    auto* tableLines = new QListWidget(itemsPage);
    tableLines->setObjectName(QStringLiteral("splitLines"));
    left->addWidget(tableLines);
    items->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* billTabs = new QHBoxLayout;
    billTabs->setSpacing(4);
    right->addLayout(billTabs);
    auto* billLines = new QListWidget(itemsPage);
    billLines->setObjectName(QStringLiteral("splitBillLines"));
    right->addWidget(billLines);
    items->addLayout(right, 1);
    for (QListWidget* l : {tableLines, billLines}) {
        l->setStyleSheet(QStringLiteral("QListWidget { font-size: 16px; }"
                                        " QListWidget::item { min-height: 44px; }"));
        l->setMinimumHeight(220);
    }
    c.body->addWidget(itemsPage);

    // Evenly: the number of shares.
    auto* evenPage = new QWidget(box);
    auto* even = new QHBoxLayout(evenPage);
    even->setContentsMargins(0, 0, 0, 0);
    even->addWidget(rowLabel(QStringLiteral("Shares"), evenPage));
    auto* fewer = dialogButton(QStringLiteral("−"), theme, false, evenPage);
    auto* shares = new QLabel(evenPage);
    auto* more = dialogButton(QStringLiteral("+"), theme, false, evenPage);
    fewer->setObjectName(QStringLiteral("splitFewer"));
    shares->setObjectName(QStringLiteral("splitShares"));
    more->setObjectName(QStringLiteral("splitMore"));
    shares->setAlignment(Qt::AlignCenter);
    shares->setMinimumWidth(80);
    shares->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 800;"));
    even->addWidget(fewer);
    even->addWidget(shares);
    even->addWidget(more);
    even->addStretch(1);
    c.body->addWidget(evenPage);

    auto* totals = new QLabel(box);
    totals->setObjectName(QStringLiteral("splitTotals"));
    totals->setWordWrap(true);
    totals->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; padding: 6px 0;"));
    c.body->addWidget(totals);

    auto* pay = dialogButton(QStringLiteral("Pay the bills"), theme, true, box);
    pay->setObjectName(QStringLiteral("splitPay"));
    c.buttons->addWidget(pay);

    // The bill tabs of the last redraw, deleted and built again on every refresh.
    auto tabButtons = std::make_shared<QList<QPushButton*>>();
    auto refresh = std::make_shared<std::function<void()>>();
    // The tabs it makes call it again; a weak hold keeps it from owning itself.
    const std::weak_ptr<std::function<void()>> redraw = refresh;
    *refresh = [=, &theme] {
        byItems->setChecked(!state->even);
        evenly->setChecked(state->even);
        itemsPage->setVisible(!state->even);
        evenPage->setVisible(state->even);
        shares->setText(QString::number(state->shares));
        fewer->setEnabled(state->shares > 2);
        more->setEnabled(state->shares < SplitPlan::kMaxBills);
        // Bill tabs, and "+ Bill" up to the most bills a table takes.
        qDeleteAll(*tabButtons);
        tabButtons->clear();
        // The loop runs one past the last bill to add the "+ Bill" tab, which is left out once the
        // bill count reaches kMaxBills; with 2 bills and a higher limit it draws Bill 1, Bill 2
        // and + Bill.
        for (qsizetype b = 0; b <= state->units.size(); ++b) {
            if (b == state->units.size() && b >= SplitPlan::kMaxBills)
                break;
            const bool add = b == state->units.size();
            QPushButton* t =
                formTab(add ? QStringLiteral("+ Bill") : QStringLiteral("Bill %1").arg(b + 1),
                        theme, itemsPage);
            t->setObjectName(add ? QStringLiteral("splitAddBill")
                                 : QStringLiteral("splitBill%1").arg(b + 1));
            // Not auto-exclusive: which tab is checked comes from state->bill on every redraw.
            t->setAutoExclusive(false);
            t->setChecked(!add && b == state->bill);
            billTabs->addWidget(t);
            tabButtons->append(t);
            // "+ Bill" appends an empty bill and selects it, since b equals the old bill count,
            // which is the new bill's index.
            QObject::connect(t, &QPushButton::clicked, box, [state, redraw, b, add] {
                if (add)
                    state->units.append(QList<qint64>(state->lines.size(), 0));
                state->bill = int(b);
                // Once the refresh closure is gone the lock fails and the click only changes the
                // state.
                if (const auto r = redraw.lock())
                    (*r)();
            });
        }
        tableLines->clear();
        for (qsizetype i = 0; i < state->lines.size(); ++i)
            if (const qint64 n = state->unitsLeft(i); n > 0) {
                auto* item = new QListWidgetItem(lineText(state->lines[i], n), tableLines);
                item->setData(Qt::UserRole, int(i));
            }
        billLines->clear();
        const QList<qint64>& bill = state->units[state->bill];
        for (qsizetype i = 0; i < state->lines.size(); ++i)
            if (bill.value(i) > 0) {
                auto* item = new QListWidgetItem(lineText(state->lines[i], bill[i]), billLines);
                item->setData(Qt::UserRole, int(i));
            }
        // What each bill comes to, with its share of the discount, surcharge and VAT.
        const SplitPlan plan = state->plan();
        // figuresOf is optional; without it there are no figures and the label asks staff to move
        // dishes into the bills.
        const QList<BillFigures> figures =
            ask.figuresOf ? ask.figuresOf(plan) : QList<BillFigures>();
        QStringList parts;
        for (qsizetype b = 0; b < figures.size(); ++b)
            parts << (b < plan.bills.size() ? QStringLiteral("Bill %1: %2").arg(b + 1)
                                            : QStringLiteral("Stays on the table: %1"))
                         .arg(m2(figures[b].total));
        totals->setText(parts.isEmpty() ? QStringLiteral("Move dishes into the bills")
                                        : parts.join(QStringLiteral("   ·   ")));
        pay->setEnabled(!plan.bills.isEmpty());
    };
    QObject::connect(tableLines, &QListWidget::itemClicked, box,
                     [state, refresh](QListWidgetItem* item) {
                         const int line = item->data(Qt::UserRole).toInt();
                         // A tap moves one unit only while some are left, so a bill never takes
                         // more than the line's quantity.
                         if (state->unitsLeft(line) > 0)
                             ++state->units[state->bill][line];
                         (*refresh)();
                     });
    QObject::connect(billLines, &QListWidget::itemClicked, box,
                     [state, refresh](QListWidgetItem* item) {
                         const int line = item->data(Qt::UserRole).toInt();
                         // A unit goes back only if the bill holds one, so counts never fall below
                         // zero.
                         if (state->units[state->bill][line] > 0)
                             --state->units[state->bill][line];
                         (*refresh)();
                     });
    QObject::connect(byItems, &QPushButton::clicked, box, [state, refresh] {
        state->even = false;
        (*refresh)();
    });
    QObject::connect(evenly, &QPushButton::clicked, box, [state, refresh] {
        state->even = true;
        (*refresh)();
    });
    QObject::connect(fewer, &QPushButton::clicked, box, [state, refresh] {
        // The clamp to 2..kMaxBills matches the enabled state that refresh gives the two buttons.
        state->shares = std::max(2, state->shares - 1);
        (*refresh)();
    });
    QObject::connect(more, &QPushButton::clicked, box, [state, refresh] {
        state->shares = std::min(SplitPlan::kMaxBills, state->shares + 1);
        (*refresh)();
    });
    QObject::connect(pay, &QPushButton::clicked, box, [box, state, out] {
        const SplitPlan plan = state->plan();
        // A click on an empty plan does nothing, leaving out unchanged and the dialog open.
        if (plan.bills.isEmpty())
            return;
        *out = plan;
        DialogBarrier::finish(box, true);
    });
    (*refresh)();
    return box;
}

} // namespace kivora
