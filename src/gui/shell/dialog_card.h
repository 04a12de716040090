#pragma once

#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace kivora {

class Theme;

// The rounded panel every dialog sits on, named `name` so its style does not leak into
// other frames.
QFrame* dialogCard(const Theme& theme, const QString& name);
// A dialog's title line.
QLabel* dialogHeading(const QString& text, QWidget* parent);
// A dialog button of touch size; `primary` is the accent-coloured one that Enter presses.
QPushButton* dialogButton(const QString& text, const Theme& theme, bool primary, QWidget* parent);

} // namespace kivora
