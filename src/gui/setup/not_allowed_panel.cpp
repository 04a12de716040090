/*
 * Builds a stand-alone panel on the theme's background: a lock glyph, a title and an explanation,
 * centred between two equal stretches so they sit in the middle of whatever height they get. The
 * caller owns the returned widget through parent.
 */
#include "not_allowed_panel.h"

#include "shell/theme.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace kivora {

QWidget* notAllowedPanel(const Theme& theme, QWidget* parent) {
    const Palette& colours = theme.palette();
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("notAllowedPanel"));
    // A plain QWidget paints its style-sheet background only with this attribute set.
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        QStringLiteral("QWidget#notAllowedPanel { background: %1; }").arg(colours.bg.name()));
    auto* layout = new QVBoxLayout(panel);
    layout->addStretch(1);
    auto* lock = new QLabel(QStringLiteral("🔒"), panel);
    lock->setStyleSheet(QStringLiteral("font-size: 44px;"));
    auto* title = new QLabel(QStringLiteral("Not allowed to view orders"), panel);
    title->setObjectName(QStringLiteral("notAllowedTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    auto* text = new QLabel(QStringLiteral("The store configuration blocks this for sales staff.\n"
                                           "Change it on the management web, CONFIGURATION "
                                           "page."),
                            panel);
    text->setStyleSheet(
        QStringLiteral("font-size: 15px; color: %1;").arg(colours.text70.name(QColor::HexArgb)));
    // All three labels are centred and stacked in this order.
    for (QLabel* l : {lock, title, text}) {
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    layout->addStretch(1);
    return panel;
}

} // namespace kivora
