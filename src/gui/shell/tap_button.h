#pragma once

#include <QBrush>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace kivora {

// The till's push button: any content, a tap and a double-tap action, a fill colour or a full
// background brush, a white hover/press highlight, and an optional outline on hover. Without
// actions it is inert.
class TapButton : public QWidget {
    Q_OBJECT
public:
    explicit TapButton(QWidget* content, QWidget* parent = nullptr);
    static TapButton* text(const QString& caption, QWidget* parent = nullptr);

    void setOnTap(std::function<void()> f);
    void setOnDoubleTap(std::function<void()> f);
    void setFill(std::optional<QColor> c);
    void setFillBrush(std::optional<QBrush> b); // wins over the colour
    void setRadius(qreal r);
    void setOutlineOnHover(bool on);
    void setHighlightStrength(qreal strength);

    bool inert() const { return !m_onTap && !m_onDoubleTap; }
    bool hovered() const { return m_hovered; }
    bool pressed() const { return m_pressed; }
    // The white overlay's opacity now (0 while inert).
    qreal overlayOpacity() const { return inert() ? 0 : m_overlay; }
    // The opacity the overlay is heading for.
    qreal targetOpacity() const;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refresh(bool atOnce);

    std::function<void()> m_onTap;
    std::function<void()> m_onDoubleTap;
    std::optional<QColor> m_fill;
    std::optional<QBrush> m_fillBrush;
    qreal m_radius = 4;
    bool m_outline = false;
    qreal m_highlightStrength = 1;
    bool m_hovered = false;
    bool m_pressed = false;
    qreal m_overlay = 0;
    QVariantAnimation* m_fade;
};

} // namespace kivora
