#include "button_paint_cache.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kivora {

namespace {
// Reaches the button's own description of its state for the style (a protected member).
struct OptionAccess : QPushButton {
    using QPushButton::initStyleOption;
};
} // namespace

void ButtonPaintCache::install() {
    static ButtonPaintCache* installed = nullptr;
    if (installed || !qApp)
        return;
    installed = new ButtonPaintCache;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
}

ButtonPaintCache::Shape ButtonPaintCache::shapeOf(const QPushButton* b) {
    Shape s;
    s.size = b->size();
    s.ratio = b->devicePixelRatioF();
    s.text = b->text();
    s.icon = b->icon().isNull() ? 0 : b->icon().cacheKey();
    s.iconSize = b->iconSize();
    s.state = int(b->isDown()) | int(b->isChecked()) << 1 | int(b->underMouse()) << 2 |
              int(b->hasFocus()) << 3 | int(b->isEnabled()) << 4 | int(b->isDefault()) << 5 |
              int(b->isActiveWindow()) << 6 | int(b->isFlat()) << 7;
    return s;
}

bool ButtonPaintCache::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::Paint:
        // Plain push buttons only: a class of its own may paint differently.
        if (watched->metaObject() == &QPushButton::staticMetaObject)
            return paintKept(static_cast<QPushButton*>(watched));
        break;
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::DynamicPropertyChange:
        if (const auto it = m_drawings.find(watched); it != m_drawings.end())
            it->pixmap = QPixmap();
        break;
    default:
        break;
    }
    return false;
}

bool ButtonPaintCache::paintKept(QPushButton* b) {
    const Shape shape = shapeOf(b);
    auto it = m_drawings.find(b);
    if (it == m_drawings.end()) {
        it = m_drawings.insert(b, Drawing{});
        connect(b, &QObject::destroyed, this, [this, b] { m_drawings.remove(b); });
        // A dialog's buttons live for a question or two and are drawn a few times: a picture
        // of them would cost more than it saves, and pictures made and freed with every dialog
        // leave the heap in pieces over a day of service.
        for (const QWidget* w = b->parentWidget(); w && !it->passing; w = w->parentWidget())
            it->passing = w->property("kivoraDialog").toBool();
    }
    if (it->passing)
        return false;
    if (!(it->shape == shape) || it->pixmap.isNull()) {
        QPixmap pixmap(b->size() * shape.ratio);
        pixmap.setDevicePixelRatio(shape.ratio);
        pixmap.fill(Qt::transparent);
        {
            // What QPushButton::paintEvent draws, into the picture.
            QStylePainter p(&pixmap, b);
            p.setFont(b->font());
            p.setPen(b->palette().color(b->foregroundRole()));
            p.setBrush(b->palette().brush(b->backgroundRole()));
            p.setLayoutDirection(b->layoutDirection());
            QStyleOptionButton option;
            (b->*&OptionAccess::initStyleOption)(&option);
            p.drawControl(QStyle::CE_PushButton, option);
        }
        it->shape = shape;
        it->pixmap = pixmap;
    }
    QPainter p(b);
    p.drawPixmap(0, 0, it->pixmap);
    return true;
}

} // namespace kivora
