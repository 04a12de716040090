/*
 * Builds the two touch pickers shown over the window: a calendar for a date and a pair of steppers
 * for hours and minutes. Both follow one path: pickerCard makes the card and hands back its body
 * layout, the picker fills the body, cancelOk adds the button row, and openOver shows the card
 * through showDialog and waits. Every way out goes through DialogBarrier::finish, so a tap on a
 * day, OK and Cancel all end the same wait. A value comes back as a QVariant and is turned into
 * QDate or QTime, and no value becomes an empty optional.
 */
#include "date_time_pickers.h"

#include "dialog_card.h"
#include "overlays.h"
#include "theme.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {
// The card with its title line; the vertical layout is handed back through `body` so the caller
// can add its widgets below the heading.
QFrame* pickerCard(const Theme& theme, const QString& name, const QString& title,
                   QVBoxLayout** body) {
    QFrame* box = dialogCard(theme, name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(dialogHeading(title, box));
    *body = layout;
    return box;
}

// Cancel and OK; OK closes with what `read` gives.
void cancelOk(QFrame* box, QVBoxLayout* body, const Theme& theme, std::function<QVariant()> read) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = dialogButton(QStringLiteral("Cancel"), theme, false, box);
    auto* ok = dialogButton(QStringLiteral("OK"), theme, true, box);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    ok->setObjectName(QStringLiteral("pickerOk"));
    row->addWidget(cancel);
    row->addWidget(ok);
    body->addLayout(row);
    // Cancel finishes with no value, which the pickers turn into an empty optional.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { DialogBarrier::finish(box); });
    // `read` runs only when OK is tapped, so it gives what the picker shows at that moment, not
    // what it showed when the card was built.
    QObject::connect(ok, &QPushButton::clicked, box,
                     [box, read] { DialogBarrier::finish(box, read()); });
}

// Opens `card` over the window; when `owner` goes first, the picker goes with it unanswered.
QCoro::Task<std::optional<QVariant>> openOver(QWidget* owner, QFrame* card) {
    // showDialog puts the card inside its barrier, so by the next line the card's parent, when it
    // has one, is that barrier.
    auto task = showDialog(owner, card, true);
    // Deleting the barrier along with the owner keeps a picker from outliving the dialog it was
    // opened from; if the barrier goes first, the connection goes with it.
    if (QWidget* barrier = card->parentWidget())
        QObject::connect(owner, &QObject::destroyed, barrier, &QObject::deleteLater);
    co_return co_await std::move(task);
}

// A value between its − and + keys.
QLabel* stepper(QHBoxLayout* row, QWidget* parent, const QString& name, const Theme& theme,
                std::function<void(int)> step) {
    auto* column = new QVBoxLayout;
    auto* up = new QPushButton(QStringLiteral("+"), parent);
    auto* down = new QPushButton(QStringLiteral("−"), parent);
    auto* value = new QLabel(parent);
    up->setObjectName(name + QStringLiteral("Up"));
    down->setObjectName(name + QStringLiteral("Down"));
    value->setObjectName(name);
    value->setAlignment(Qt::AlignCenter);
    value->setStyleSheet(QStringLiteral("font-size: 40px; font-weight: 800; color: %1;")
                             .arg(theme.palette().text.name()));
    for (QPushButton* b : {up, down}) {
        // No focus, so a tap on a key leaves keyboard focus where showDialog put it.
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(
            QStringLiteral("QPushButton { min-height: 56px; min-width: 96px; font-size: 26px; }"));
    }
    // Each key only reports its direction; the caller's `step` changes the value, and the caller
    // redraws the label.
    QObject::connect(up, &QPushButton::clicked, parent, [step] { step(+1); });
    QObject::connect(down, &QPushButton::clicked, parent, [step] { step(-1); });
    column->addWidget(up);
    column->addWidget(value);
    column->addWidget(down);
    row->addLayout(column);
    return value;
}
} // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget* owner, const Theme& theme, QDate current,
                                           QDate first, QDate last) {
    QVBoxLayout* body = nullptr;
    QFrame* card =
        pickerCard(theme, QStringLiteral("datePicker"), QStringLiteral("Pick a date"), &body);
    auto* calendar = new QCalendarWidget(card);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setMinimumSize(420, 340);
    const Palette& colours = theme.palette();
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QAbstractItemView { font-size: 17px; background: %2;"
                       " color: %3; alternate-background-color: %2;"
                       " selection-background-color: %1; selection-color: %4; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %5; }"
                       "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %6; }"
                       "QCalendarWidget QToolButton { min-height: 40px; font-size: 17px;"
                       " color: %3; background: transparent; }")
            .arg(colours.accent.name(), colours.panel2.name(), colours.text.name(),
                 Theme::textOn(colours.accent).name(), colours.text38.name(QColor::HexArgb),
                 colours.tile.name()));
    // Unless both ends are valid, the calendar keeps its own range.
    if (first.isValid() && last.isValid())
        calendar->setDateRange(first, last);
    calendar->setSelectedDate(current);
    body->addWidget(calendar);
    cancelOk(card, body, theme, [calendar] { return QVariant(calendar->selectedDate()); });
    // A tap on a day is the answer, as on a phone.
    QObject::connect(calendar, &QCalendarWidget::clicked, card,
                     [card](QDate d) { DialogBarrier::finish(card, QVariant(d)); });
    // Activation (Enter or a double click) answers too; the barrier ignores any finish after the
    // first, so a double tap still gives one answer.
    QObject::connect(calendar, &QCalendarWidget::activated, card,
                     [card](QDate d) { DialogBarrier::finish(card, QVariant(d)); });
    // `v` is empty when Cancel is tapped, or when the card is dismissed by a tap outside or by
    // Esc, since it is shown dismissible.
    const auto v = co_await openOver(owner, card);
    if (!v)
        co_return std::nullopt;
    co_return v->toDate();
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* owner, const Theme& theme, QTime current) {
    QVBoxLayout* body = nullptr;
    QFrame* card =
        pickerCard(theme, QStringLiteral("timePicker"), QStringLiteral("Pick a time"), &body);
    // Seconds are dropped so the shown HH:mm is the whole value; the step lambdas, the label
    // refresh and OK's reader all share this one time.
    auto time = std::make_shared<QTime>(QTime(current.hour(), current.minute()));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // Hours wrap round midnight: + at 23:40 gives 00:40, and − at 00:40 gives 23:40.
    QLabel* hours = stepper(row, card, QStringLiteral("hour"), theme,
                            [time](int s) { *time = time->addSecs(3600 * s); });
    auto* colon = new QLabel(QStringLiteral(":"), card);
    colon->setStyleSheet(QStringLiteral("font-size: 40px; font-weight: 800;"));
    row->addWidget(colon);
    // Minutes step by five and turn over without moving the hour.
    QLabel* minutes = stepper(row, card, QStringLiteral("minute"), theme, [time](int s) {
        *time = QTime(time->hour(), (time->minute() + 5 * s + 60) % 60);
    });
    body->addLayout(row);
    const auto show = [hours, minutes, time] {
        hours->setText(time->toString(QStringLiteral("HH")));
        minutes->setText(time->toString(QStringLiteral("mm")));
    };
    // Only the stepper keys exist yet, because cancelOk comes later, so Cancel and OK do not
    // refresh the labels; each key's step was connected first, in stepper, so it runs before this
    // refresh.
    for (QPushButton* b : card->findChildren<QPushButton*>())
        QObject::connect(b, &QPushButton::clicked, card, show);
    // Fills both labels before the card is first shown.
    show();
    cancelOk(card, body, theme, [time] { return QVariant(*time); });
    const auto v = co_await openOver(owner, card);
    if (!v)
        co_return std::nullopt;
    co_return v->toTime();
}

} // namespace kivora
