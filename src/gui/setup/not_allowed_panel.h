#pragma once

class QWidget;

namespace kivora {

class PosMau;

// Stands in for the orders view where the store does not let sales staff see orders.
QWidget* khongDuocXem(const PosMau& mau, QWidget* parent);

} // namespace kivora
