#pragma once

#include <QString>

namespace kivora {

// The computer's network host name, sent as the device name at activation.
QString hostName();

} // namespace kivora
