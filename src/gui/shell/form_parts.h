#pragma once

#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kivora {

class Theme;

// The frame shared by the selling forms: a card with a title row (and its close button), a
// body and a bottom button row.
struct FormCard {
    QFrame* box;
    QLabel* title;
    QVBoxLayout* body;
    QHBoxLayout* buttons;
};
FormCard formCard(const Theme& theme, const QString& name, const QString& title, int width);
// A label on the left of a form row.
QLabel* rowLabel(const QString& text, QWidget* parent);
// A two-state tab button of a form ("Arrange Table" / "Book Table", "USD" / "KHR").
QPushButton* formTab(const QString& text, const Theme& theme, QWidget* parent);

} // namespace kivora
