#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivora {

class WindowPrompts;
class Theme;
class SellingState;

// "Add product" (or with `service`, "Add service") behind the catalogue options' loading
// step. The category named like `tabName` (letter case aside) is chosen first; `printers` are
// the kitchen printers a product can go to. Completes with the name of the last item saved in
// it, or nothing.
QCoro::Task<std::optional<QString>> quickAddProduct(WindowPrompts& prompts, const Theme& theme,
                                                    SellingState& s, bool service,
                                                    QStringList printers, QString tabName);

} // namespace kivora
