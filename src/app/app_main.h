#pragma once

#include "app_export.h"

#include <functional>

class QWidget;

namespace kivora {

// The till's entry point, run by the host program once the application object exists.
// `prepareWindow` lets the host set up the main window (title, icon, title-bar theme) before it
// is shown. Returns the process exit code: 1 when there is no screen to put the window on.
KIVORA_APP_EXPORT int appMain(int argc, char** argv,
                              std::function<void(QWidget&)> prepareWindow = {});

} // namespace kivora
