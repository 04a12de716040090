#pragma once

#include "printing/printer_config.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

class QWidget;

namespace kivora {

class Theme;

// "Add kitchen printer" / "Edit printer": name, address, port and the product groups sent to
// the printer. The printer to store, or nothing (cancelled, or saved with a blank name).
QCoro::Task<std::optional<KitchenPrinter>> askKitchenPrinter(QWidget* context, KitchenPrinter old,
                                                             bool isNew, QStringList offered,
                                                             const Theme& theme);

} // namespace kivora
