#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace kivora {

class TapButton;
class Theme;

// The pieces the small device dialogs (printer sharing, peripherals) are built from, drawn in
// the current palette.
namespace device {

// Makes `box` the dialog: `width` wide, rounded, with a 2-pixel accent border; returns the
// column its rows go into.
QVBoxLayout* dialogFrame(QFrame* box, const Theme& theme, const QString& name, int width);
// The title row: the title, then `buttons` at the right, a 2-pixel line under it.
QWidget* titleBar(const QString& title, const QList<QWidget*>& buttons, const Theme& theme);
// A button of touch height with a bold caption; without an action it is disabled and dimmed.
TapButton* button(const QString& caption, int width, std::function<void()> action,
                  const Theme& theme, std::optional<QColor> fill = std::nullopt);
// Gives a button made by `button` its action, or takes it away (nothing: disabled and dimmed).
void setAction(TapButton* b, std::function<void()> action, const Theme& theme);
// A check box with a caption; a tap on either calls `changed` with the new value.
QCheckBox* checkBox(const QString& caption, bool value, std::function<void(bool)> changed,
                    const Theme& theme);
// Outcome colours: light green and light red on the dark palette, deeper shades on the light
// one, where the light ones would not read.
QColor successColour(const Theme& theme);
QColor errorColour(const Theme& theme);
// A row label: 13.5-point text in the secondary text colour.
QLabel* rowCaption(const QString& text, const Theme& theme);

} // namespace device
} // namespace kivora
