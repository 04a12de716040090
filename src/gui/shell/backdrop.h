#pragma once

#include <QBrush>
#include <QPen>
#include <QPixmap>
#include <QWidget>
#include <optional>

class QPainter;

namespace kivora {

class Theme;

// The light palette's painted background behind a screen; in the dark palette the child
// alone. The painted layer is cached and redrawn only when the size or background changes.
class LightBackdrop : public QWidget {
    Q_OBJECT
public:
    LightBackdrop(QWidget* child, const Theme& theme, QWidget* parent = nullptr);
    // The layer for a box of `size` (also used by tests and screenshots).
    static QPixmap paintLayer(const QSize& size);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const Theme& m_theme;
    QPixmap m_cache;
    QRgb m_cachedFor = 0;
};

// The box style of selected tiles and tabs.
struct GradientBoxOptions {
    bool deep = false;       // dark gradient
    bool fromColour = false; // gradient from the colour itself
    std::optional<QPen> outline;
};
// Paints the box: a gradient with a soft blue shadow in the light palette, the flat colour in
// the dark one.
void paintGradientBox(QPainter& p, const QRectF& box, const QColor& colour, const Theme& theme,
                      qreal radius, const GradientBoxOptions& options = {});

// A plain widget drawn with that box style.
class GradientBox : public QWidget {
    Q_OBJECT
public:
    GradientBox(const QColor& colour, const Theme& theme, qreal radius,
                GradientBoxOptions options = {}, QWidget* parent = nullptr);
    void setColour(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour;
    const Theme& m_theme;
    qreal m_radius;
    GradientBoxOptions m_options;
};

} // namespace kivora
