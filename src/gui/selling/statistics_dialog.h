#pragma once

#include <QCoroTask>

namespace kivora {

class GuiPrompts;
class Theme;
class SellingCore;

// "Statistics": the sync figures under a wifi mark (orange while anything is unsent), with
// "Refresh" pushing first and counting again. Nothing when the permission check refuses.
QCoro::Task<> showStatistics(GuiPrompts& prompts, const Theme& theme, SellingCore& core);

} // namespace kivora
