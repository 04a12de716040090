#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivora {

class GuiPrompts;
class PosMau;
class SellingState;

// "Add product" (or with `service`, "Add service") behind the catalogue options' loading
// step. The category named like `tabName` (letter case aside) is chosen first; `printers` are
// the kitchen printers a product can go to. Completes with the name of the last item saved in
// it, or nothing.
QCoro::Task<std::optional<QString>> themMonMbh(GuiPrompts& prompts, const PosMau& mau,
                                               SellingState& s, bool service, QStringList printers,
                                               QString tabName);

} // namespace kivora
