#include "table_grid.h"

#include "shell/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

namespace kivora {

TableGrid::TableGrid(const Theme& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {
    setObjectName(QStringLiteral("tableGrid"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    m_singleTap.setSingleShot(true);
    m_singleTap.setInterval(int(TableBook::kDoubleTapMs));
    m_tip.setSingleShot(true);
    m_tip.setInterval(kTooltipMs);
    connect(&m_tip, &QTimer::timeout, this, [this] {
        if (m_hovered >= 0 && m_hovered < m_tiles.size() && tooltip)
            QToolTip::showText(mapToGlobal(m_hoverAt), tooltip(m_tiles[m_hovered].table), this,
                               tileRect(m_tiles[m_hovered].table));
    });
    connect(&m_singleTap, &QTimer::timeout, this, [this] {
        if (onTap)
            onTap(std::exchange(m_pendingTable, 0));
    });
}

void TableGrid::setTiles(QList<TileLook> tiles) {
    if (tiles.size() != m_tiles.size()) {
        m_tiles = std::move(tiles);
        updateGeometry();
        update();
        return;
    }
    // A tap changes one or two tiles of the 54: only those are painted again (with the room
    // of the focus mark around them), not every tile's text.
    QRegion changed;
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (tiles[i] == m_tiles[i])
            continue;
        changed += rectAt(i).adjusted(-4, -4, 4, 4);
    }
    m_tiles = std::move(tiles);
    if (!changed.isEmpty())
        update(changed);
}

int TableGrid::columns(int width) const {
    return std::max(1, (width + kGap) / (kMaxTile + kGap) +
                           ((width + kGap) % (kMaxTile + kGap) ? 1 : 0));
}

int TableGrid::tileSize(int width) const {
    const int cols = columns(width);
    return std::min(kMaxTile, (width - kGap * (cols - 1)) / cols);
}

int TableGrid::heightForWidth(int w) const {
    const int cols = columns(w);
    const int rows = int((m_tiles.size() + cols - 1) / cols);
    return rows * (tileSize(w) + kGap);
}

QSize TableGrid::sizeHint() const {
    return {600, heightForWidth(600)};
}

QRect TableGrid::tileRect(qint64 table) const {
    for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i].table == table)
            return rectAt(i);
    return {};
}

QRect TableGrid::rectAt(qsizetype i) const {
    const int cols = columns(width());
    const int size = tileSize(width());
    return {int(i % cols) * (size + kGap), int(i / cols) * (size + kGap), size, size};
}

int TableGrid::tileAt(const QPoint& p) const {
    const int cols = columns(width());
    const int size = tileSize(width());
    const int c = p.x() / (size + kGap), r = p.y() / (size + kGap);
    if (c >= cols || p.x() % (size + kGap) >= size || p.y() % (size + kGap) >= size)
        return -1;
    const int i = r * cols + c;
    return i < m_tiles.size() ? i : -1;
}

void TableGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const int i = tileAt(e->position().toPoint());
    if (i < 0)
        return;
    const TileLook& t = m_tiles[i];
    const bool free = t.state == TableState::free;
    if (!doubleClickMode || !free) {
        if (onTap)
            onTap(t.table);
        return;
    }
    // A free tile in double-click mode: the first tap waits to see whether a second follows.
    if (m_singleTap.isActive() && m_pendingTable == t.table) {
        m_singleTap.stop();
        m_pendingTable = 0;
        if (onDoubleTapFree)
            onDoubleTapFree(t.table);
        return;
    }
    if (m_singleTap.isActive() && onTap)
        onTap(m_pendingTable); // a tap on another tile ends the wait of the first
    m_pendingTable = t.table;
    m_singleTap.start();
}

qint64 TableGrid::markedTable() const {
    return m_tiles.isEmpty() ? 0 : m_tiles[std::clamp(m_keyMark, 0, int(m_tiles.size()) - 1)].table;
}

void TableGrid::keyPressEvent(QKeyEvent* e) {
    if (m_tiles.isEmpty())
        return QWidget::keyPressEvent(e);
    const int cols = columns(width());
    const int last = int(m_tiles.size()) - 1;
    int mark = std::clamp(m_keyMark, 0, last);
    switch (e->key()) {
    case Qt::Key_Left:
        mark = std::max(0, mark - 1);
        break;
    case Qt::Key_Right:
        mark = std::min(last, mark + 1);
        break;
    case Qt::Key_Up:
        mark = mark - cols >= 0 ? mark - cols : mark;
        break;
    case Qt::Key_Down:
        mark = mark + cols <= last ? mark + cols : mark;
        break;
    case Qt::Key_Home:
        mark = 0;
        break;
    case Qt::Key_End:
        mark = last;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        const TileLook& t = m_tiles[mark];
        if ((e->modifiers() & Qt::ShiftModifier) && t.state == TableState::free && onDoubleTapFree)
            onDoubleTapFree(t.table);
        else if (onTap)
            onTap(t.table);
        return;
    }
    default:
        return QWidget::keyPressEvent(e);
    }
    if (mark != m_keyMark) {
        m_keyMark = mark;
        update();
    }
}

void TableGrid::focusInEvent(QFocusEvent* e) {
    // The mark starts on the current table when there is one.
    for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i].current)
            m_keyMark = i;
    update();
    QWidget::focusInEvent(e);
}

void TableGrid::focusOutEvent(QFocusEvent* e) {
    update();
    QWidget::focusOutEvent(e);
}

bool TableGrid::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip)
        return true; // shown by the hover timer, sooner than the style's own delay
    return QWidget::event(e);
}

void TableGrid::mouseMoveEvent(QMouseEvent* e) {
    const int i = tileAt(e->position().toPoint());
    m_hoverAt = e->position().toPoint();
    if (i == m_hovered)
        return;
    m_hovered = i;
    QToolTip::hideText();
    if (i >= 0)
        m_tip.start();
    else
        m_tip.stop();
}

void TableGrid::leaveEvent(QEvent* e) {
    m_hovered = -1;
    m_tip.stop();
    QWidget::leaveEvent(e);
}

void TableGrid::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        if (const QRect r = rectAt(i); e->region().intersects(r))
            paintTile(p, r, m_tiles[i]);
    if (hasFocus() && !m_tiles.isEmpty()) {
        const QRect r = tileRect(markedTable()).adjusted(-3, -3, 3, 3);
        p.setPen(QPen(m_theme.palette().accent, 3, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 12, 12);
    }
}

void TableGrid::paintTile(QPainter& p, const QRect& r, const TileLook& t) const {
    const Palette& colours = m_theme.palette();
    QColor fill = colours.tile;
    switch (t.state) {
    case TableState::open:
        fill = colours.tileBusy;
        break;
    case TableState::serving:
        fill = colours.tileServing;
        break;
    case TableState::billPrinted:
        fill = colours.tilePrinted;
        break;
    case TableState::free:
        break;
    }
    QPainterPath box;
    box.addRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
    if (const auto g = m_theme.gradientFrom(fill); g && t.state != TableState::free)
        p.fillPath(box, *g);
    else
        p.fillPath(box, fill);
    if (t.current)
        p.strokePath(box, QPen(colours.selectedOutline, 3));
    else if (colours.light && t.state == TableState::free)
        p.strokePath(box, QPen(colours.tileOutline, 1));
    const QColor ink = Theme::textOn(fill);

    // The icon: a plate for an open or free table, a bell while serving.
    const QPointF c(r.center().x(), r.top() + 20);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    if (t.state == TableState::serving) {
        QPainterPath bell;
        bell.moveTo(c.x() - 9, c.y() + 5);
        bell.arcTo(QRectF(c.x() - 9, c.y() - 8, 18, 26), 180, -180);
        p.drawPath(bell);
        p.drawLine(QPointF(c.x() - 12, c.y() + 6), QPointF(c.x() + 12, c.y() + 6));
    } else {
        p.drawEllipse(c, 9, 9);
        p.drawEllipse(c, 4, 4);
    }
    if (t.booked && t.state == TableState::free) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF5, 0x9E, 0x0B));
        p.drawRoundedRect(QRectF(r.right() - 22, r.top() + 6, 16, 14), 3, 3);
    }

    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    QRect text = r.adjusted(4, 32, -4, -4);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Table %1").arg(t.table));
    f.setBold(false);
    f.setPixelSize(12);
    p.setFont(f);
    text.adjust(0, 17, 0, 0);
    if (!t.amount.isEmpty()) {
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, t.amount);
        text.adjust(0, 15, 0, 0);
    }
    if (t.state == TableState::serving) {
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Serving"));
        text.adjust(0, 15, 0, 0);
    }
    if (!t.elapsed.isEmpty()) {
        p.setPen(t.overnight ? QColor(0xFF, 0x6B, 0x6B) : ink);
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, t.elapsed);
    }
}

} // namespace kivora
