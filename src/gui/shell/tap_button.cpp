/*
 * Draws a rounded fill with a white highlight whose opacity follows hover and press, and turns a
 * left press and release inside the widget into the tap action. Every state change goes through
 * refresh, which sets the cursor and either sets the overlay at once or starts a 90 ms fade toward
 * targetOpacity; paintEvent reads the overlay. Without a tap or double-tap action the widget is
 * inert: no highlight, an arrow cursor, and presses passed on.
 */
#include "tap_button.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivora {

TapButton::TapButton(QWidget* content, QWidget* parent)
    : QWidget(parent), m_fade(new QVariantAnimation(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        content->setParent(this);
        // Clicks go through the content to the button, which handles every press itself.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(content);
    }
    setAttribute(Qt::WA_Hover);
    m_fade->setDuration(90);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_overlay = v.toReal();
        update();
    });
    refresh(true);
}

TapButton* TapButton::text(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption);
    label->setAlignment(Qt::AlignCenter);
    return new TapButton(label, parent);
}

void TapButton::setOnTap(std::function<void()> f) {
    m_onTap = std::move(f);
    // Adding or removing an action can change inertness, so the cursor and overlay are set again.
    refresh(true);
}
void TapButton::setOnDoubleTap(std::function<void()> f) {
    m_onDoubleTap = std::move(f);
    refresh(true);
}
void TapButton::setFill(std::optional<QColor> c) {
    m_fill = c;
    update();
}
void TapButton::setFillBrush(std::optional<QBrush> b) {
    m_fillBrush = std::move(b);
    update();
}
void TapButton::setRadius(qreal r) {
    m_radius = r;
    update();
}
void TapButton::setOutlineOnHover(bool on) {
    m_outline = on;
    update();
}
void TapButton::setHighlightStrength(qreal strength) {
    m_highlightStrength = strength;
    refresh(true);
}

qreal TapButton::targetOpacity() const {
    if (inert())
        return 0;
    // With strength 1 a press gives 0.18 and a hover 0.09; strength 2 doubles both.
    if (m_pressed)
        return 0.18 * m_highlightStrength;
    return m_hovered ? 0.09 * m_highlightStrength : 0.0;
}

void TapButton::refresh(bool atOnce) {
    setCursor(inert() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const qreal target = targetOpacity();
    m_fade->stop();
    // A press jumps at once so feedback is immediate; release and leave fade from the current
    // value.
    if (atOnce || m_pressed) {
        m_overlay = target;
        update();
        return;
    }
    m_fade->setStartValue(m_overlay);
    m_fade->setEndValue(target);
    m_fade->start();
}

void TapButton::enterEvent(QEnterEvent*) {
    m_hovered = true;
    refresh(false);
}

void TapButton::leaveEvent(QEvent*) {
    m_hovered = false;
    m_pressed = false;
    refresh(false);
}

void TapButton::mousePressEvent(QMouseEvent* e) {
    if (inert() || e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_pressed = true;
    refresh(true);
}

void TapButton::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    refresh(false);
    // A release outside the widget runs no tap, and a leave clears the press first.
    if (rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

void TapButton::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_onDoubleTap) {
        m_onDoubleTap();
        return;
    }
    // Without a double-tap action the second click of a pair counts as a new press, so two quick
    // taps give two taps.
    mousePressEvent(e);
}

void TapButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px outline falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    if (m_fillBrush)
        p.setBrush(*m_fillBrush);
    else if (m_fill)
        p.setBrush(*m_fill);
    else
        p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, m_radius, m_radius);
    if (const qreal o = overlayOpacity(); o > 0) {
        QColor white(Qt::white);
        // Alpha is capped at 1 because a large strength can push the opacity above it.
        white.setAlphaF(std::min<qreal>(o, 1));
        p.setBrush(white);
        p.drawRoundedRect(box, m_radius, m_radius);
    }
    if (m_outline && m_hovered && !inert()) {
        QColor edge(Qt::white);
        edge.setAlphaF(0.35);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(edge, 1));
        p.drawRoundedRect(box, m_radius, m_radius);
    }
}

} // namespace kivora
