/*
 * Shows the sync statistics as a dialog card. showStatistics awaits the figures from the core's
 * session actions, builds the card with statisticsCard, fills its grid with fill, then awaits
 * prompts.ask on the card. The wifi mark is orange while the table sync reports anything unsent
 * and green otherwise. Refresh disables itself, awaits fresh figures in a separate coroutine and
 * refills the same grid, so fill has to work on a card that already has rows. QPointer guards on
 * the core and the card let each await stop quietly when either has gone.
 */
#include "statistics_dialog.h"

#include "gui_prompts.h"
#include "selling/selling_core.h"
#include "shell/dialog_card.h"
#include "shell/overlays.h"
#include "shell/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {
// Used both for the mark while anything is unsent and, made readable on the panel colour, for
// warning rows.
const QColor kOrange(0xF5, 0x9E, 0x0B);
const QColor kGreen(0x22, 0xC5, 0x5E);

// Three arcs and a dot, in the state's colour.
class WifiMark : public QWidget {
public:
    explicit WifiMark(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }
    void setColour(const QColor& c) {
        m_colour = c;
        update();
    }
    QColor colour() const { return m_colour; }

protected:
    // The dot sits low, at (20, 31) in the 40×40 box, so the arcs have room above it: the largest
    // arc (radius 22) reaches up to y = 9.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_colour, 3.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QPointF centre(20, 31);
        // Qt angles are in sixteenths of a degree, so each arc starts at 45° and spans 90°, giving
        // the upper quarter of each circle.
        for (const double r : {8.0, 15.0, 22.0})
            p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(centre, 3.0, 3.0);
    }

private:
    QColor m_colour = kGreen;
};

// The pointers are not owned here. Every widget belongs to box, and the struct is copied by value
// into the refresh handlers.
struct StatisticsCard {
    QFrame* box;
    WifiMark* mark;
    QGridLayout* rows;
    QPushButton* refresh;
};

StatisticsCard statisticsCard(const Theme& theme) {
    QFrame* box = dialogCard(theme, QStringLiteral("statisticsDialog"));
    box->setMaximumWidth(540);
    box->setMinimumWidth(460);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 16, 16, 20);
    layout->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* mark = new WifiMark(box);
    mark->setObjectName(QStringLiteral("syncMark"));
    head->addWidget(mark);
    head->addWidget(dialogHeading(QStringLiteral("KIVORA POS"), box), 1);
    auto* close = dialogButton(QStringLiteral("Close"), theme, false, box);
    close->setObjectName(QStringLiteral("dialogClose"));
    // Close ends the dialog through the barrier on this box, which lets the awaited prompts.ask
    // return.
    QObject::connect(close, &QPushButton::clicked, box, [box] { DialogBarrier::finish(box); });
    head->addWidget(close);
    layout->addLayout(head);
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(24);
    rows->setVerticalSpacing(8);
    layout->addLayout(rows);
    auto* refresh = dialogButton(QStringLiteral("Refresh"), theme, true, box);
    refresh->setObjectName(QStringLiteral("statisticsRefresh"));
    layout->addWidget(refresh);
    return {box, mark, rows, refresh};
}

// Rebuilds the grid from scratch on every call. takeAt(0) returns null once the layout is empty,
// which ends the loop, and each old label is deleted along with its layout item before the new
// rows go in.
void fill(const StatisticsCard& c, const QList<StatusRow>& rows, qint64 unsent,
          const Theme& theme) {
    c.mark->setColour(unsent > 0 ? kOrange : kGreen);
    while (QLayoutItem* item = c.rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const QColor colour = rows[i].warning ? Theme::readableOn(kOrange, theme.palette().panel)
                                              : theme.palette().text;
        auto* label = new QLabel(rows[i].label, c.box);
        auto* value = new QLabel(rows[i].value, c.box);
        // Rows are named by position, for example statLabel-0 and statValue-0 for the first row.
        label->setObjectName(QStringLiteral("statLabel-%1").arg(i));
        value->setObjectName(QStringLiteral("statValue-%1").arg(i));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("font-size: 15px; color: %1;").arg(colour.name()));
        value->setStyleSheet(
            QStringLiteral("font-size: 15px; font-weight: 700; color: %1;").arg(colour.name()));
        c.rows->addWidget(label, i, 0);
        c.rows->addWidget(value, i, 1);
    }
}
} // namespace

// The core is watched through a QPointer because it can be destroyed while the statistics are
// awaited. A falsy result means there are no figures, and no dialog is shown.
QCoro::Task<> showStatistics(GuiPrompts& prompts, const Theme& theme, SellingCore& core) {
    QPointer<QObject> alive(&core);
    const auto rows = co_await core.sessionActions.statistics();
    if (!alive || !rows)
        co_return;
    const StatisticsCard c = statisticsCard(theme);
    fill(c, *rows, core.tableSync.unsent(), theme);
    QPointer<QFrame> box(c.box);
    // The connection's context is the card, so the handler stops once the card is deleted. The
    // core and theme are captured by reference, the card's pointers by value.
    QObject::connect(c.refresh, &QPushButton::clicked, c.box, [c, box, alive, &core, &theme] {
        c.refresh->setEnabled(false);
        c.refresh->setText(QStringLiteral("Refreshing…"));
        // The state goes in as coroutine parameters rather than lambda captures. The closure is a
        // temporary that ends when the click handler returns, while parameters live in the
        // coroutine frame across the await.
        [[maybe_unused]] auto t = [](StatisticsCard c, QPointer<QFrame> box,
                                     QPointer<QObject> alive, SellingCore& core,
                                     const Theme& theme) -> QCoro::Task<> {
            // Nothing back (the figures could not be read; the core said why): the button is
            // ready again all the same.
            const auto again = co_await core.sessionActions.refreshStatistics();
            // After the await, either the core or the card may be gone, and c.refresh would then
            // point at a deleted button.
            if (!alive || !box)
                co_return;
            if (again)
                fill(c, *again, core.tableSync.unsent(), theme);
            c.refresh->setText(QStringLiteral("Refresh"));
            c.refresh->setEnabled(true);
        }(c, box, alive, core, theme);
    });
    // The dialog stays up for as long as this await lasts; Close ends it.
    co_await prompts.ask(c.box, true);
}

} // namespace kivora
