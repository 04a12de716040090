/*
 * Builds a grid of touch buttons from rows of captions and re-emits each click as
 * pressed(caption). key() finds a button by the object name set here, so the "key-" prefix must
 * match in both places.
 */
#include "keypad.h"

#include "shell/theme.h"

#include <QGridLayout>
#include <QPushButton>

namespace kivora {

Keypad::Keypad(const QList<QStringList>& rows, const Theme& theme, QWidget* parent, int keyHeight)
    : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const Palette& colours = theme.palette();
    const QString style =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 10px; font-size: 22px; font-weight: 600; padding: 0;"
                       " min-height: %5px; }"
                       "QPushButton:pressed { background: %4; }")
            .arg(colours.tile.name(), colours.text.name(), colours.line.name(),
                 colours.tileHover.name())
            .arg(keyHeight - 2); // the style's height wins over the widget's own minimum
    // Rows may differ in length; each key goes at its own row and column.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString caption = rows[r][c];
            auto* k = new QPushButton(caption, this);
            k->setObjectName(QStringLiteral("key-") + caption);
            k->setFocusPolicy(Qt::NoFocus); // typing stays in the dialog's field
            k->setMinimumSize(64, keyHeight);
            k->setStyleSheet(style);
            grid->addWidget(k, r, c);
            // The caption is captured by value, so each button emits its own text.
            connect(k, &QPushButton::clicked, this, [this, caption] { Q_EMIT pressed(caption); });
        }
}

QPushButton* Keypad::key(const QString& caption) const {
    return findChild<QPushButton*>(QStringLiteral("key-") + caption);
}

} // namespace kivora
