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

class NutBam;
class PosMau;

// The pieces the small device dialogs (printer sharing, peripherals) are built from, drawn in
// the current palette.
namespace device {

// Makes `box` the dialog: `width` wide, rounded, with a 2-pixel accent border; returns the
// column its rows go into.
QVBoxLayout* hop(QFrame* box, const PosMau& mau, const QString& name, int width);
// The title row: the title, then `buttons` at the right, a 2-pixel line under it.
QWidget* thanh(const QString& title, const QList<QWidget*>& buttons, const PosMau& mau);
// A button of touch height with a bold caption; without an action it is disabled and dimmed.
NutBam* nut(const QString& caption, int width, std::function<void()> action, const PosMau& mau,
            std::optional<QColor> nen = std::nullopt);
// Gives a button of `nut` its action, or takes it away (nothing: disabled and dimmed).
void datHanhDong(NutBam* b, std::function<void()> action, const PosMau& mau);
// A check box with a caption; a tap on either calls `changed` with the new value.
QCheckBox* danhDau(const QString& caption, bool value, std::function<void(bool)> changed,
                   const PosMau& mau);
// Outcome colours: light green and light red on the dark palette, deeper shades on the light
// one, where the light ones would not read.
QColor mauTot(const PosMau& mau);
QColor mauLoi(const PosMau& mau);
// A row label: 13.5-point text in the secondary text colour.
QLabel* nhanChu(const QString& text, const PosMau& mau);

} // namespace device
} // namespace kivora
