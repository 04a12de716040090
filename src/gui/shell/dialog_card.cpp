/*
 * Builds the common pieces of every dialog: the styled card frame, its title label and its
 * touch-sized buttons, each coloured from the theme's palette at the moment it is made.
 */
#include "dialog_card.h"

#include "theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace kivora {

QFrame* dialogCard(const Theme& theme, const QString& name) {
    const Palette& colours = theme.palette();
    // Made without a parent; the barrier that shows the card becomes its parent.
    auto* f = new QFrame;
    f->setObjectName(name);
    // HexArgb keeps the alpha of palette colours that have one.
    f->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }"
                       "QFrame#%1 QLabel { color: %4; }")
            .arg(name, colours.panel.name(QColor::HexArgb), colours.line.name(QColor::HexArgb),
                 colours.text.name(QColor::HexArgb)));
    return f;
}

QLabel* dialogHeading(const QString& text, QWidget* parent) {
    auto* t = new QLabel(text, parent);
    t->setTextFormat(Qt::PlainText); // a title may carry a name from outside
    t->setObjectName(QStringLiteral("dialogTitle"));
    t->setStyleSheet(QStringLiteral("font-size:20px; font-weight:700;"));
    t->setWordWrap(true);
    return t;
}

QPushButton* dialogButton(const QString& text, const Theme& theme, bool primary, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setMinimumSize(120, 52);
    b->setCursor(Qt::PointingHandCursor);
    // A button that is not primary gets no style of its own and looks as the sheets above it say.
    if (primary) {
        // The default flag is what DialogBarrier's Enter handling looks for, so this button
        // answers Enter when no field takes the key.
        b->setDefault(true);
        const QColor accent = theme.palette().accent;
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                        " font-weight: 700; }"
                                        "QPushButton:disabled { background: %3; color: %4; }")
                             .arg(accent.name(), Theme::textOn(accent).name(),
                                  theme.palette().tile.name(),
                                  theme.palette().text38.name(QColor::HexArgb)));
    }
    return b;
}

} // namespace kivora
