/*
 * Builds a calendar inside a form card, limited to first..last and starting on current, and waits
 * on prompts.ask for the card to close. A click or activation of a day passes that date to
 * HopThoai::dong together with the card. The value the prompt completes with is read back as a
 * QDate. A missing or invalid value, as on dismissal, gives nothing.
 */
#include "date_picker.h"

#include "selling/form_parts.h"
#include "selling/gui_prompts.h"
#include "shell/mo_nhanh.h"
#include "shell/pos_mau.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace kivora {

QCoro::Task<std::optional<QDate>> pickDate(GuiPrompts& prompts, const PosMau& mau, QDate current,
                                           QDate first, QDate last) {
    FormCard c =
        formCard(mau, QStringLiteral("datePickerDialog"), QStringLiteral("Pick a date"), 480);
    auto* calendar = new QCalendarWidget(c.box);
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(current);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // Touch-sized day cells.
    calendar->setMinimumSize(420, 380);
    const BoMau& b = mau.bo();
    // name() without HexArgb drops alpha, so only the disabled-day colour keeps its transparency.
    // %2 is used twice, for the day text and for the navigation buttons.
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QAbstractItemView { background: %1; color: %2;"
                       " selection-background-color: %3; selection-color: %4; font-size: 16px; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %5; }"
                       "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %6; }"
                       "QCalendarWidget QToolButton { color: %2; font-size: 16px; min-height: 40px;"
                       " min-width: 44px; background: transparent; }")
            .arg(b.panel2.name(), b.chu.name(), b.accent.name(), PosMau::chuTren(b.accent).name(),
                 b.chu30.name(QColor::HexArgb), b.tile.name()));
    QTextCharFormat header;
    header.setBackground(b.panel2);
    header.setForeground(b.chu60);
    calendar->setHeaderTextFormat(header);
    c.body->addWidget(calendar);
    // Both signals close the card, so either a mouse click or a keyboard activation of a day
    // finishes it.
    QObject::connect(calendar, &QCalendarWidget::clicked, c.box,
                     [box = c.box](QDate d) { HopThoai::dong(box, d); });
    QObject::connect(calendar, &QCalendarWidget::activated, c.box,
                     [box = c.box](QDate d) { HopThoai::dong(box, d); });
    const auto v = co_await prompts.ask(c.box, true);
    if (!v || !v->isValid())
        co_return std::nullopt;
    co_return v->toDate();
}

} // namespace kivora
