#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>

class QPushButton;

namespace kivora {

// Keeps each push button's last drawing and draws it again while nothing that shapes it has
// changed. The till's buttons are drawn through style sheets (rounded borders, per-button
// colours), which costs far more than a copy, and a screen redrawn as a whole redraws every
// button on it. A button is drawn afresh when its size, text, icon, state (down, checked,
// hovered, focused, enabled, default) or window activation differs from its last drawing, or
// when its style, palette or font changes. The buttons of dialogs draw themselves.
class ButtonPaintCache : public QObject {
public:
    // Installs the cache on the application, once.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Shape {
        QSize size;
        qreal ratio = 1;
        QString text;
        qint64 icon = 0;
        QSize iconSize;
        int state = 0;
        bool operator==(const Shape&) const = default;
    };
    struct Drawing {
        Shape shape;
        QPixmap pixmap;       // none: to be drawn afresh
        bool passing = false; // a button of a dialog: always draws itself
    };
    static Shape shapeOf(const QPushButton* b);
    // Draws the kept picture of `b`; false when `b` is to draw itself.
    bool paintKept(QPushButton* b);

    QHash<const QObject*, Drawing> m_drawings;
};

} // namespace kivora
