#pragma once

#include "selling/table_book.h"

#include <QHash>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kivora {

class Theme;

// What one tile draws, read from the table book.
struct TileLook {
    qint64 table = 0;
    TableState state = TableState::free;
    bool booked = false;
    bool current = false;
    QString amount;  // "$12.50" for an open table
    QString elapsed; // "12 min"
    bool overnight = false;
    bool operator==(const TileLook&) const = default;
};

// The tables under the selected area: square tiles up to 92 wide at 1280×720, larger on a larger
// window (roomScale), named "table-N".
class TableGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTile = 92;
    static constexpr int kGap = 8;
    static constexpr int kTooltipMs = 250;

    explicit TableGrid(const Theme& theme, QWidget* parent = nullptr);

    void setTiles(QList<TileLook> tiles);
    // The tooltip of a table, asked when it is about to show.
    std::function<QString(qint64)> tooltip;
    // A tap on a tile; in double-click mode a second tap on a free tile within the double-tap
    // time is a double tap instead (the single tap waits for it).
    std::function<void(qint64)> onTap;
    std::function<void(qint64)> onDoubleTapFree;
    bool doubleClickMode = false;

    QRect tileRect(qint64 table) const;
    // The table the keyboard mark is on (0 when there are no tiles).
    qint64 markedTable() const;
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Arrow keys move the keyboard mark between tiles; Enter or Space taps the marked tile
    // (Shift+Enter is the double tap of a free tile).
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    // The widest a tile may be in this window.
    int maxTile() const;
    double scale() const;
    QRect rectAt(qsizetype index) const;
    int columns(int width) const;
    int tileSize(int width) const;
    int tileAt(const QPoint& p) const;
    void paintTile(QPainter& p, const QRect& r, const TileLook& t) const;
    // The tile drawn once for its look and size: a dialog over the screen, or its closing,
    // repaints the whole grid under it, and forty antialiased tiles of shaped text cost a tap
    // a few milliseconds each time.
    const QPixmap& tilePixmap(const QSize& size, const TileLook& t);

    const Theme& m_theme;
    QList<TileLook> m_tiles;
    QTimer m_singleTap;
    // The tooltip shows 250 ms after the pointer comes to rest on a tile.
    QTimer m_tip;
    int m_hovered = -1;
    QPoint m_hoverAt;
    qint64 m_pendingTable = 0;
    int m_keyMark = 0; // the tile the keyboard is on
    QHash<QString, QPixmap> m_tileCache;
};

} // namespace kivora
