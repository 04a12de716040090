#include "tap_button.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivora {

NutBam::NutBam(QWidget* content, QWidget* parent)
    : QWidget(parent), m_fade(new QVariantAnimation(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        content->setParent(this);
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

NutBam* NutBam::text(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption);
    label->setAlignment(Qt::AlignCenter);
    return new NutBam(label, parent);
}

void NutBam::setOnTap(std::function<void()> f) {
    m_onTap = std::move(f);
    refresh(true);
}
void NutBam::setOnDoubleTap(std::function<void()> f) {
    m_onDoubleTap = std::move(f);
    refresh(true);
}
void NutBam::setNen(std::optional<QColor> c) {
    m_nen = c;
    update();
}
void NutBam::setNenVe(std::optional<QBrush> b) {
    m_nenVe = std::move(b);
    update();
}
void NutBam::setRadius(qreal r) {
    m_radius = r;
    update();
}
void NutBam::setOutlineOnHover(bool on) {
    m_outline = on;
    update();
}
void NutBam::setDoSang(qreal strength) {
    m_doSang = strength;
    refresh(true);
}

qreal NutBam::targetOpacity() const {
    if (inert())
        return 0;
    if (m_pressed)
        return 0.18 * m_doSang;
    return m_hovered ? 0.09 * m_doSang : 0.0;
}

void NutBam::refresh(bool atOnce) {
    setCursor(inert() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const qreal target = targetOpacity();
    m_fade->stop();
    if (atOnce || m_pressed) {
        m_overlay = target;
        update();
        return;
    }
    m_fade->setStartValue(m_overlay);
    m_fade->setEndValue(target);
    m_fade->start();
}

void NutBam::enterEvent(QEnterEvent*) {
    m_hovered = true;
    refresh(false);
}

void NutBam::leaveEvent(QEvent*) {
    m_hovered = false;
    m_pressed = false;
    refresh(false);
}

void NutBam::mousePressEvent(QMouseEvent* e) {
    if (inert() || e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_pressed = true;
    refresh(true);
}

void NutBam::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    refresh(false);
    if (rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

void NutBam::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_onDoubleTap) {
        m_onDoubleTap();
        return;
    }
    mousePressEvent(e);
}

void NutBam::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    if (m_nenVe)
        p.setBrush(*m_nenVe);
    else if (m_nen)
        p.setBrush(*m_nen);
    else
        p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, m_radius, m_radius);
    if (const qreal o = overlayOpacity(); o > 0) {
        QColor white(Qt::white);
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
