#pragma once

#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QDate>
#include <QTime>
#include <optional>

class QWidget;

namespace kivora {

class Theme;

// A touch calendar over the window, limited to `first`..`last`; the picked date, or nothing
// when dismissed. The picker goes with `owner` (the dialog it was opened from).
QCoro::Task<std::optional<QDate>> pickDate(QWidget* owner, const Theme& theme, QDate current,
                                           QDate first, QDate last);
// Hours and minutes with large − / + keys; the picked time, or nothing when cancelled.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* owner, const Theme& theme, QTime current);

} // namespace kivora
