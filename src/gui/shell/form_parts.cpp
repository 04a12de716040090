/*
 * Builds the shared parts of the selling forms. formCard lays out a fixed-width card as a title
 * row, a body and a button row, and hands the layouts back for the caller to fill. rowLabel and
 * formTab make the labels and tab buttons placed in them.
 */
#include "form_parts.h"

#include "shell/dialog_card.h"
#include "shell/overlays.h"
#include "shell/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

FormCard formCard(const Theme& theme, const QString& name, const QString& title, int width) {
    QFrame* box = dialogCard(theme, name);
    box->setFixedWidth(width);
    auto* layout = new QVBoxLayout(box);
    // The right margin is 16 and the body and button rows add 8 more, so their content sits 24 in
    // from both sides; only the title row reaches nearer the right edge, to make room for the
    // close button.
    layout->setContentsMargins(24, 16, 16, 20);
    layout->setSpacing(12);
    auto* head = new QHBoxLayout;
    QLabel* heading = dialogHeading(title, box);
    // A fixed height keeps a wrapped title from taking more room than its own text.
    heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    head->addWidget(heading, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), box);
    close->setObjectName(QStringLiteral("formClose"));
    close->setFixedSize(44, 44);
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 18px; }"));
    // The close button ends the form with no value, as a Cancel would.
    QObject::connect(close, &QPushButton::clicked, box, [box] { DialogBarrier::finish(box); });
    // Top-aligned so it stays level with the first line when the title wraps.
    head->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(head);
    auto* body = new QVBoxLayout;
    body->setSpacing(10);
    body->setContentsMargins(0, 0, 8, 0);
    layout->addLayout(body);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 8, 0);
    layout->addLayout(buttons);
    return {box, heading, body, buttons};
}

QLabel* rowLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // A common minimum width lines up the fields that sit beside labels of different lengths.
    l->setMinimumWidth(130);
    l->setStyleSheet(QStringLiteral("font-size:16px;"));
    return l;
}

QPushButton* formTab(const QString& text, const Theme& theme, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCheckable(true);
    // Checking one tab unchecks the other checkable auto-exclusive buttons that share its parent,
    // so each set of tabs needs a parent of its own.
    b->setAutoExclusive(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(48);
    const Palette& colours = theme.palette();
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }"
                                    "QPushButton:checked { background: %3; color: %4;"
                                    " border: 1px solid %3; font-weight: 700; }")
                         .arg(colours.tile.name(), colours.text70.name(QColor::HexArgb),
                              colours.accent.name(), Theme::textOn(colours.accent).name()));
    return b;
}

} // namespace kivora
