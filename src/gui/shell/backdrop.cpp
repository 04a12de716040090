/*
 * Paints the light palette's decorative screen background and the gradient box used for selected
 * tiles and tabs. LightBackdrop hosts one child and draws a cached pixmap from paintLayer behind
 * it. paintGradientBox does the drawing for one box, and GradientBox is a widget that calls it
 * with a fixed inset. Both widgets repaint when the theme changes.
 */
#include "backdrop.h"

#include "shell/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace kivora {

LightBackdrop::LightBackdrop(QWidget* child, const Theme& theme, QWidget* parent)
    : QWidget(parent), m_theme(theme) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        child->setParent(this);
        layout->addWidget(child);
    }
    connect(&theme, &Theme::changed, this, qOverload<>(&QWidget::update));
}

QPixmap LightBackdrop::paintLayer(const QSize& size) {
    QPixmap pm(size);
    const qreal w = size.width();
    const qreal h = size.height();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(0, 0, 0, h);
    base.setColorAt(0, QColor(0xFFE9F2FC));
    base.setColorAt(0.55, QColor(0xFFDDEAF9));
    base.setColorAt(1, QColor(0xFFD2E3F7));
    // The base fill covers every pixel, so the pixmap needs no clearing before the translucent
    // layers go over it.
    p.fillRect(QRectF(0, 0, w, h), base);

    // The centre is given in −1…1 coordinates mapped onto the box: for 1000 × 600 it lands at
    // (925, 30), with a radius of 1.1 × 600 = 660.
    const QPointF centre((0.85 + 1) / 2 * w, (-0.9 + 1) / 2 * h);
    QRadialGradient glow(centre, 1.1 * std::min(w, h));
    QColor hi(0xFFF2F8FF);
    hi.setAlphaF(0.6);
    glow.setColorAt(0, hi);
    hi.setAlphaF(0);
    glow.setColorAt(1, hi);
    p.fillRect(QRectF(0, 0, w, h), glow);

    // The curve runs from 80% of the height on the left to 78% on the right and is closed along
    // the bottom edge, so the fill covers the band below it.
    QPainterPath wave(QPointF(0, 0.8 * h));
    wave.cubicTo(QPointF(0.28 * w, 0.70 * h), QPointF(0.62 * w, 0.94 * h), QPointF(w, 0.78 * h));
    wave.lineTo(w, h);
    wave.lineTo(0, h);
    wave.closeSubpath();
    QLinearGradient across(0, 0, w, 0);
    QColor a(0xFFC9DEF7), b(0xFFD9E9FB), c(0xFFC2D9F5);
    a.setAlphaF(0.65);
    b.setAlphaF(0.5);
    c.setAlphaF(0.65);
    across.setColorAt(0, a);
    across.setColorAt(0.5, b);
    across.setColorAt(1, c);
    p.fillPath(wave, across);
    return pm;
}

void LightBackdrop::paintEvent(QPaintEvent*) {
    const Palette& colours = m_theme.palette();
    if (!colours.light)
        return;
    // The layer does not depend on the background colour; the colour only decides when the layer
    // is redrawn.
    if (m_cache.size() != size() || m_cachedFor != colours.bg.rgba()) {
        m_cache = paintLayer(size());
        m_cachedFor = colours.bg.rgba();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_cache);
}

void paintGradientBox(QPainter& p, const QRectF& box, const QColor& colour, const Theme& theme,
                      qreal radius, const GradientBoxOptions& options) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QBrush fill(colour);
    if (theme.palette().light) {
        const auto gradient = options.fromColour ? theme.gradientFrom(colour)
                              : options.deep     ? theme.deepButtonGradient()
                                                 : theme.buttonGradient();
        if (gradient) {
            QLinearGradient g = *gradient;
            // Bounding mode stretches the gradient's stops over whatever box it fills.
            g.setCoordinateMode(QGradient::ObjectBoundingMode);
            fill = QBrush(g);
        }
        // A soft shadow, 2 down, blurred about 5: a few widening rings of fading blue.
        p.setPen(Qt::NoPen);
        // Widest ring first: alpha runs from 0.012 at i = 5 to 0.06 at i = 1, each ring i/2 wider
        // on every side, so the overlaps darken toward the box.
        for (int i = 5; i >= 1; --i) {
            QColor s(0xFF1E3A8A);
            s.setAlphaF(0.18 * (6 - i) / 15.0);
            p.setBrush(s);
            p.drawRoundedRect(box.translated(0, 2).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0),
                              radius + i / 2.0, radius + i / 2.0);
        }
    }
    p.setBrush(fill);
    p.setPen(options.outline.value_or(QPen(Qt::NoPen)));
    p.drawRoundedRect(box, radius, radius);
    p.restore();
}

GradientBox::GradientBox(const QColor& colour, const Theme& theme, qreal radius,
                         GradientBoxOptions options, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_theme(theme), m_radius(radius),
      m_options(std::move(options)) {
    connect(&theme, &Theme::changed, this, qOverload<>(&QWidget::update));
}

void GradientBox::setColour(const QColor& c) {
    m_colour = c;
    update();
}

void GradientBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The insets leave room for the shadow, which reaches 2 + 2.5 below the box, 2.5 to each side
    // and 0.5 above.
    paintGradientBox(p, QRectF(rect()).adjusted(3, 1, -3, -5), m_colour, m_theme, m_radius,
                     m_options);
}

} // namespace kivora
