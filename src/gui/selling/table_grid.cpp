/*
 * Draws the tables as one widget of square tiles. The tiles are laid out from the width (columns,
 * tileSize, rectAt), and points are mapped back to tiles with tileAt. Each tile is painted once
 * into a pixmap, keyed by everything it shows, and reused on later paints. When the count stays
 * the same, setTiles repaints only the tiles whose look changed. Input arrives through mouse
 * release, the keyboard mark and a hover timer, and leaves through the onTap, onDoubleTapFree and
 * tooltip callbacks. In double-click mode, a tap on a free tile is held in m_pendingTable until
 * m_singleTap times out or a second tap comes.
 */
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
    // Height-for-width lets a resizable scroll area give the grid exactly the height its rows need
    // at the current width.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    m_singleTap.setSingleShot(true);
    m_singleTap.setInterval(int(TableBook::kDoubleTapMs));
    m_tip.setSingleShot(true);
    m_tip.setInterval(kTooltipMs);
    // The hovered index is checked again when the timer fires, because the tiles may have been
    // replaced since it started.
    connect(&m_tip, &QTimer::timeout, this, [this] {
        if (m_hovered >= 0 && m_hovered < m_tiles.size() && tooltip)
            QToolTip::showText(mapToGlobal(m_hoverAt), tooltip(m_tiles[m_hovered].table), this,
                               tileRect(m_tiles[m_hovered].table));
    });
    // The wait ended without a second tap. std::exchange hands the pending table to onTap and
    // resets it to 0 in one step.
    connect(&m_singleTap, &QTimer::timeout, this, [this] {
        if (onTap)
            onTap(std::exchange(m_pendingTable, 0));
    });
    // Cached pixmaps carry the old colours, so all of them go.
    connect(&theme, &Theme::changed, this, [this] {
        m_tileCache.clear();
        update();
    });
}

void TableGrid::setTiles(QList<TileLook> tiles) {
    // A different count can move every tile, so the layout and the whole widget are redone.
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
        // Grown by 4 px on each side so the repaint also covers the dashed focus mark, which is
        // drawn 3 px outside the tile with a 3 px pen.
        changed += rectAt(i).adjusted(-4, -4, 4, 4);
    }
    m_tiles = std::move(tiles);
    if (!changed.isEmpty())
        update(changed);
}

double TableGrid::scale() const {
    return roomScale(window()->size());
}

int TableGrid::maxTile() const {
    return int(kMaxTile * scale());
}

// The column count is the ceiling of (width + gap) / (tile + gap), and at least 1. With a 92 px
// tile and an 8 px gap, width 600 gives 608 / 100 = 6 remainder 8, so 7 columns. Width 592 gives
// exactly 6.
int TableGrid::columns(int width) const {
    const int most = maxTile();
    return std::max(1, (width + kGap) / (most + kGap) + ((width + kGap) % (most + kGap) ? 1 : 0));
}

int TableGrid::tileSize(int width) const {
    const int cols = columns(width);
    // The tiles shrink to fill the width instead of leaving a gap. For example, (600 − 6 × 8) / 7
    // = 78 px. They never grow past maxTile.
    return std::min(maxTile(), (width - kGap * (cols - 1)) / cols);
}

int TableGrid::heightForWidth(int w) const {
    const int cols = columns(w);
    // Rows are rounded up, and each row counts one gap. For example, 54 tiles in 7 columns give 8
    // rows of 78 + 8, which is 688 px.
    const int rows = int((m_tiles.size() + cols - 1) / cols);
    return rows * (tileSize(w) + kGap);
}

QSize TableGrid::sizeHint() const {
    return {600, heightForWidth(600)};
}

QRect TableGrid::tileRect(qint64 table) const {
    // A linear search by table number. A table that is not shown gives an empty rect.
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
    // Divides by the pitch (tile plus gap). A remainder at or past the tile size lands in a gap.
    // For example, at width 600 the pitch is 86, and x = 170 gives column 1 with remainder 84 ≥
    // 78, which is a gap, so the result is -1.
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
    // With the mode off, or on a tile that is not free, the tap is reported at once.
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
    // A pending tap on a different tile is delivered first, then this tile starts its own wait.
    if (m_singleTap.isActive() && onTap)
        onTap(m_pendingTable); // a tap on another tile ends the wait of the first
    m_pendingTable = t.table;
    m_singleTap.start();
}

qint64 TableGrid::markedTable() const {
    // The mark is clamped because the tiles may have shrunk since it was set.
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
        // Up and Down stay put when the move would leave the grid. For example, with 7 columns and
        // 54 tiles, Down from tile 50 would reach 57, so the mark stays on 50.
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
        // Shift gives the double tap only on a free tile with a handler. Anything else, including
        // Shift on a busy tile, is a plain tap.
        if ((e->modifiers() & Qt::ShiftModifier) && t.state == TableState::free && onDoubleTapFree)
            onDoubleTapFree(t.table);
        else if (onTap)
            onTap(t.table);
        // Activating a tile leaves the mark where it is.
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
    // These changes can alter how a tile paints, and the cache key does not include them.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange ||
        e->type() == QEvent::PaletteChange)
        m_tileCache.clear();
    return QWidget::event(e);
}

const QPixmap& TableGrid::tilePixmap(const QSize& size, const TileLook& t) {
    const qreal ratio = devicePixelRatioF();
    const QChar sep = QLatin1Char('|');
    // The flags pack into one number: booked 1, current 2, overnight 4. For example, a booked tile
    // opened overnight gives 5.
    const QString key = QString::number(t.table) + sep + QString::number(int(t.state)) + sep +
                        QString::number(int(t.booked) + 2 * int(t.current) + 4 * int(t.overnight)) +
                        sep + t.amount + sep + t.elapsed + sep + QString::number(size.width()) +
                        sep + QString::number(size.height()) + sep + QString::number(ratio) + sep +
                        QString::number(scale());
    if (const auto it = m_tileCache.constFind(key); it != m_tileCache.cend())
        return *it;
    // Looks no longer shown (amounts and times move on) go now and then, all at once.
    if (m_tileCache.size() > 4 * m_tiles.size() + 64)
        m_tileCache.clear();
    // Painted at physical pixels with the device ratio set, so the tile stays sharp on
    // high-density screens.
    QPixmap tile(size * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    paintTile(p, QRect(QPoint(0, 0), size), t);
    p.end();
    return *m_tileCache.insert(key, tile);
}

void TableGrid::mouseMoveEvent(QMouseEvent* e) {
    const int i = tileAt(e->position().toPoint());
    // The position updates on every move, but the timer restarts only when the pointer crosses
    // into another tile. The tooltip then opens where the pointer was last seen.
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
            p.drawPixmap(r.topLeft(), tilePixmap(r.size(), m_tiles[i]));
    if (hasFocus() && !m_tiles.isEmpty()) {
        // The mark is drawn here, outside the tile pixmaps, so moving it never invalidates the
        // cache.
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
    // A free tile always gets the flat fill; others use the theme's gradient when it supplies one.
    if (const auto g = m_theme.gradientFrom(fill); g && t.state != TableState::free)
        p.fillPath(box, *g);
    else
        p.fillPath(box, fill);
    // The current table always gets the thick outline. A thin one is drawn only on free tiles in a
    // light theme.
    if (t.current)
        p.strokePath(box, QPen(colours.selectedOutline, 3));
    else if (colours.light && t.state == TableState::free)
        p.strokePath(box, QPen(colours.tileOutline, 1));
    const QColor ink = Theme::textOn(fill);
    // Icon, type and spacing grow with the tile on a larger window.
    const double k = scale();
    // u converts the design sizes for the base window into this window's size.
    const auto u = [k](double v) { return v * k; };

    // The icon: a plate for an open or free table, a bell while serving.
    const QPointF c(r.center().x(), r.top() + u(20));
    p.setPen(QPen(ink, u(2)));
    p.setBrush(Qt::NoBrush);
    if (t.state == TableState::serving) {
        QPainterPath bell;
        bell.moveTo(c.x() - u(9), c.y() + u(5));
        bell.arcTo(QRectF(c.x() - u(9), c.y() - u(8), u(18), u(26)), 180, -180);
        p.drawPath(bell);
        p.drawLine(QPointF(c.x() - u(12), c.y() + u(6)), QPointF(c.x() + u(12), c.y() + u(6)));
    } else {
        p.drawEllipse(c, u(9), u(9));
        p.drawEllipse(c, u(4), u(4));
    }
    // The booked badge shows only while the table is free.
    if (t.booked && t.state == TableState::free) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF5, 0x9E, 0x0B));
        p.drawRoundedRect(QRectF(r.right() - u(22), r.top() + u(6), u(16), u(14)), 3, 3);
    }

    QFont f = font();
    f.setPixelSize(int(u(13)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    // The text starts 32 scaled px below the top. Each optional line (amount, then "Serving", then
    // elapsed) pushes the next one down by one line height.
    QRect text = r.adjusted(4, int(u(32)), -4, -4);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Table %1").arg(t.table));
    f.setBold(false);
    f.setPixelSize(int(u(12)));
    p.setFont(f);
    const int line = QFontMetrics(f).height();
    text.adjust(0, int(u(17)), 0, 0);
    if (!t.amount.isEmpty()) {
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, t.amount);
        text.adjust(0, line, 0, 0);
    }
    if (t.state == TableState::serving) {
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Serving"));
        text.adjust(0, line, 0, 0);
    }
    if (t.elapsed.isEmpty())
        return;
    if (!t.overnight) {
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, t.elapsed);
        return;
    }
    // Opened on an earlier day: white on a red pill, which reads on every tile colour where red
    // type on the orange of a busy table would not.
    const int w = std::min(text.width(), QFontMetrics(f).horizontalAdvance(t.elapsed) + 10);
    const QRect pill(text.center().x() - w / 2, text.top(), w, line);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(FixedColours::failed));
    p.drawRoundedRect(pill, line / 2.0, line / 2.0);
    p.setPen(Theme::textOn(QColor::fromRgba(FixedColours::failed)));
    p.drawText(pill, Qt::AlignCenter, t.elapsed);
}

} // namespace kivora
