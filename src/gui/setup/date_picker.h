#pragma once

#include <QCoroTask>
#include <QDate>
#include <optional>

namespace kivora {

class GuiPrompts;
class PosMau;

// A calendar over the window: completes with the date tapped, or nothing when dismissed.
QCoro::Task<std::optional<QDate>> pickDate(GuiPrompts& prompts, const PosMau& mau, QDate current,
                                           QDate first, QDate last);

} // namespace kivora
