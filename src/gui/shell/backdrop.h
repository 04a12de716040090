#pragma once

#include <QBrush>
#include <QPen>
#include <QPixmap>
#include <QWidget>
#include <optional>

class QPainter;

namespace kivora {

class PosMau;

// The light palette's painted background behind a screen; in the dark palette the child
// alone. The painted layer is cached and redrawn only when the size or background changes.
class NenSang : public QWidget {
    Q_OBJECT
public:
    NenSang(QWidget* child, const PosMau& mau, QWidget* parent = nullptr);
    // The layer for a box of `size` (also used by tests and screenshots).
    static QPixmap veLop(const QSize& size);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const PosMau& m_mau;
    QPixmap m_cache;
    QRgb m_cachedFor = 0;
};

// The box style of selected tiles and tabs.
struct ODaiMauOptions {
    bool dam = false;     // dark gradient
    bool theoMau = false; // gradient from the colour itself
    std::optional<QPen> vien;
};
// Paints the box: a gradient with a soft blue shadow in the light palette, the flat colour in
// the dark one.
void veODaiMau(QPainter& p, const QRectF& box, const QColor& colour, const PosMau& mau,
               qreal radius, const ODaiMauOptions& options = {});

// A plain widget drawn with that box style.
class ODaiMau : public QWidget {
    Q_OBJECT
public:
    ODaiMau(const QColor& colour, const PosMau& mau, qreal radius, ODaiMauOptions options = {},
            QWidget* parent = nullptr);
    void setColour(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour;
    const PosMau& m_mau;
    qreal m_radius;
    ODaiMauOptions m_options;
};

} // namespace kivora
