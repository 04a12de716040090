#pragma once

class QWidget;

namespace kivora {

class Theme;

// Stands in for the orders view where the store does not let sales staff see orders.
QWidget* notAllowedPanel(const Theme& theme, QWidget* parent);

} // namespace kivora
