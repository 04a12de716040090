/*
 * A horizontal row of tab buttons inside a scroll area whose bars are hidden, with chevron buttons
 * at both ends that ease the scroll position by kScrollStep pixels over kScrollMs. setTabs
 * rebuilds the buttons only when the names change and restyles them for the selection. A click
 * only emits selected with the tab's index; the owner decides what that means and calls setTabs
 * back. Whether the chevrons show comes from a text-length estimate against the strip width,
 * checked again after each rebuild and each resize.
 */
#include "tab_strip.h"

#include "shell/theme.h"

#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace kivora {

TabStrip::TabStrip(const QString& prefix, const Theme& theme, QWidget* parent)
    : QWidget(parent), m_prefix(prefix), m_theme(theme) {
    setFixedHeight(50);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    // Builds one chevron named prefix plus "Left" or "Right". NoFocus keeps a tap from taking
    // keyboard focus.
    const auto chevron = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(prefix + name);
        b->setFixedSize(40, 42);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 20px; }"));
        return b;
    };
    m_left = chevron(QStringLiteral("‹"), QStringLiteral("Left"));
    m_right = chevron(QStringLiteral("›"), QStringLiteral("Right"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                           " { background: transparent; }"));
    // The row takes no parent here; setWidget hands it to the scroll area. The stretch added first
    // stays last, because setTabs inserts each tab at its own index ahead of it, so the tabs pack
    // to the left.
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(8);
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(m_row);
    layout->addWidget(m_left);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_right);
    // Animates the hidden horizontal scroll bar's value, which moves the row.
    m_anim = new QPropertyAnimation(m_scroll->horizontalScrollBar(), "value", this);
    m_anim->setDuration(kScrollMs);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_left, &QPushButton::clicked, this, [this] { scrollTabs(-kScrollStep); });
    connect(m_right, &QPushButton::clicked, this, [this] { scrollTabs(kScrollStep); });
    // At this point there are no names yet, so the estimate is 0 and the chevrons start hidden.
    placeChevrons();
}

// Each name counts 8.6 px per character plus 48 px of padding and spacing. For example, three
// seven-letter names give 3 × (60.2 + 48) = 324.6, which exceeds a room of 300, so the chevrons
// show. The room is the whole strip's width.
bool TabStrip::needsChevrons(const QStringList& names, int room) {
    double estimate = 0;
    for (const QString& n : names)
        estimate += n.size() * 8.6 + 48;
    return estimate > room;
}

void TabStrip::setTabs(const QStringList& names, int selected) {
    // With nothing changed there is no rebuild and no restyle.
    if (names == m_names && selected == m_selected)
        return;
    if (names != m_names) {
        m_names = names;
        // Deleting the old buttons also takes them out of the layout and drops their click
        // connections.
        qDeleteAll(m_tabs);
        m_tabs.clear();
        for (int i = 0; i < names.size(); ++i) {
            auto* tab = new QPushButton(names[i], m_row);
            tab->setObjectName(m_prefix + QString::number(i));
            tab->setFocusPolicy(Qt::NoFocus);
            tab->setMinimumHeight(42);
            tab->setCursor(Qt::PointingHandCursor);
            m_rowLayout->insertWidget(i, tab);
            m_tabs.append(tab);
            // The index is captured by value, so the signal carries the tab's position, not its
            // name.
            connect(tab, &QPushButton::clicked, this, [this, i] { Q_EMIT this->selected(i); });
        }
        placeChevrons();
    }
    // The selection is not checked against the names. An index of -1 or past the end simply styles
    // every tab as not selected.
    m_selected = selected;
    restyle();
}

void TabStrip::restyle() {
    const Palette& colours = m_theme.palette();
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool on = i == m_selected;
        // The selected tab takes the accent for both its fill and its border. The others use the
        // tile colour with text70 written as ARGB, so its alpha survives in the style sheet.
        m_tabs[i]->setStyleSheet(
            on ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1.5px solid %1;"
                                " border-radius: 10px; padding: 0 18px; font-size: 14px;"
                                " font-weight: 700; min-height: 38px; }")
                     .arg(colours.accent.name(), colours.onAccent.name())
               : QStringLiteral("QPushButton { background: %1; color: %2; border: 1.5px solid %3;"
                                " border-radius: 10px; padding: 0 18px; font-size: 14px;"
                                " min-height: 38px; }")
                     .arg(colours.tile.name(), colours.text70.name(QColor::HexArgb),
                          colours.line.name()));
    }
}

void TabStrip::scrollTabs(int delta) {
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // A hidden strip has no layout yet, and a maximum of 0 means the tabs fit.
    if (!isVisible() || bar->maximum() <= 0)
        return; // not laid out, or nothing to scroll
    // While an animation runs, the next step starts from its target, so taps add up. For example,
    // at 0 one tap aims at 260, and a second tap mid-glide aims at 520 (clamped to the bar's
    // maximum).
    const int from =
        m_anim->state() == QAbstractAnimation::Running ? m_anim->endValue().toInt() : bar->value();
    const int to = std::clamp(from + delta, 0, bar->maximum());
    m_anim->stop();
    // The glide starts from where the bar is now, so an interrupted animation continues without a
    // jump.
    m_anim->setStartValue(bar->value());
    m_anim->setEndValue(to);
    m_anim->start();
}

bool TabStrip::chevronsShown() const {
    // This reports the chevron's own flag relative to the strip, so it can be true while the strip
    // itself is hidden.
    return m_left->isVisibleTo(this);
}

int TabStrip::scrollValue() const {
    return m_scroll->horizontalScrollBar()->value();
}

void TabStrip::placeChevrons() {
    const bool show = needsChevrons(m_names, width());
    m_left->setVisible(show);
    m_right->setVisible(show);
}

// A new width can change whether the tabs fit, so the chevrons are placed again.
void TabStrip::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeChevrons();
}

} // namespace kivora
