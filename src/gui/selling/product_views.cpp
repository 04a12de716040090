/*
 * Shows the product catalogue two ways from one list model: as a wrapping grid of picture tiles
 * and as rows of name, category and price. ProductModel holds the current pick and is reset whole
 * on each change. The tile delegate asks PictureCache for each picture, gets a null pixmap until
 * it is decoded, and repaints when the cache's ready signal arrives. Finished tiles are kept in
 * the shared QPixmapCache under a key of everything that shapes their look. TapList makes Enter,
 * Return and Space act as a click on the current item.
 */
#include "product_views.h"

#include "picture_cache.h"
#include "selling/order_model.h"
#include "shell/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>

namespace kivora {

void TapList::keyPressEvent(QKeyEvent* e) {
    const bool choose =
        e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (choose && currentIndex().isValid()) {
        Q_EMIT clicked(currentIndex());
        return;
    }
    // Other keys, and these three with no current item, keep the list's usual handling, such as
    // arrows moving the mark.
    QListView::keyPressEvent(e);
}

void ProductModel::setProducts(ProductPick products) {
    // A whole reset, as the pick may change in size and content at once; views drop every row they
    // had and ask again.
    beginResetModel();
    m_products = std::move(products);
    endResetModel();
}

int ProductModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant ProductModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const Prod& p = m_products.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return p.name;
    case Qt::ToolTipRole:
        return p.name + QStringLiteral("\n$") + m2(p.price);
    default:
        return {};
    }
}

void ProductTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& o,
                                const QModelIndex& i) const {
    // The delegate must only be set on views of a ProductModel; the cast is not checked.
    const auto* model = static_cast<const ProductModel*>(i.model());
    const Prod& prod = model->product(i.row());
    const Palette& colours = m_theme.palette();
    QPixmap pix;
    if (prod.image)
        pix = m_pictures.get(*prod.image);
    // A tile is drawn once for what it shows: a dialog over the screen, or its closing, repaints
    // the grid under it, and a dozen tiles of antialiased, shaped and elided text cost a tap
    // milliseconds each time. The pixmap cache is shared and bounded.
    const bool hover = o.state & QStyle::State_MouseOver;
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QChar sep = QLatin1Char('|');
    // Every input that changes the drawn tile is in the key, so a hover, a resize or a new palette
    // paints a new entry instead of reusing a stale one; 17 significant digits keep prices that
    // differ at all apart.
    const QString key =
        QStringLiteral("kivora-product") + sep + prod.name + sep +
        QString::number(prod.price, 'g', 17) + sep + QString::number(pix.cacheKey()) + sep +
        QString::number(int(hover)) + sep + QString::number(o.rect.width()) + sep +
        QString::number(o.rect.height()) + sep + QString::number(ratio) + sep +
        QString::number(scale) + sep + o.font.key() + sep + QString::number(colours.tile.rgba()) +
        sep + QString::number(colours.tileHover.rgba()) + sep +
        QString::number(colours.tileOutline.rgba()) + sep + QString::number(colours.text38.rgba()) +
        sep + QString::number(colours.text.rgba()) + sep + QString::number(colours.accent.rgba()) +
        sep + QString::number(int(colours.light));
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        tile = QPixmap(o.rect.size() * ratio);
        tile.setDevicePixelRatio(ratio);
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        QStyleOptionViewItem at = o;
        // paintTile draws in the pixmap's own coordinates, so the rect is moved to the origin; the
        // finished pixmap is placed at the real position below.
        at.rect = QRect(QPoint(0, 0), o.rect.size());
        paintTile(&painter, at, prod, pix, hover);
        painter.end();
        QPixmapCache::insert(key, tile);
    }
    p->drawPixmap(o.rect.topLeft(), tile);
}

void ProductTileDelegate::paintTile(QPainter* p, const QStyleOptionViewItem& o, const Prod& prod,
                                    const QPixmap& pix, bool hover) const {
    const Palette& colours = m_theme.palette();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(o.rect).adjusted(ProductGrid::kGap / 2.0, ProductGrid::kGap / 2.0,
                                             -ProductGrid::kGap / 2.0, -ProductGrid::kGap / 2.0);
    QPainterPath box;
    box.addRoundedRect(r, 10, 10);
    p->fillPath(box, hover ? colours.tileHover : colours.tile);
    if (colours.light)
        p->strokePath(box, QPen(colours.tileOutline, 1));

    const QRectF picture(r.left(), r.top(), r.width(), r.height() * 0.62);
    if (!pix.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(picture, 10, 10);
        p->setClipPath(clip);
        // Scaled to cover the picture area and clipped to its rounded shape, so the picture is
        // cropped rather than letterboxed.
        const QSize s = pix.size().scaled(picture.size().toSize(), Qt::KeepAspectRatioByExpanding);
        p->drawPixmap(QRectF(picture.center().x() - s.width() / 2.0,
                             picture.center().y() - s.height() / 2.0, s.width(), s.height()),
                      pix, pix.rect());
        p->setClipping(false);
    } else {
        // A bowl: the dish icon of products without a picture.
        const auto u = [k = scale](double v) { return v * k; };
        p->setPen(QPen(colours.text38, u(2.5)));
        const QPointF c = picture.center();
        QPainterPath bowl;
        bowl.moveTo(c.x() - u(20), c.y() - u(2));
        bowl.arcTo(QRectF(c.x() - u(20), c.y() - u(22), u(40), u(40)), 180, 180);
        bowl.closeSubpath();
        p->drawPath(bowl);
        p->drawLine(QPointF(c.x() - u(8), c.y() + u(22)), QPointF(c.x() + u(8), c.y() + u(22)));
    }
    // The price in the top-right corner.
    QFont f = o.font;
    f.setPixelSize(int(12 * scale));
    f.setBold(true);
    p->setFont(f);
    const QString price = m2(prod.price);
    // The tag is the price's width plus 12 of padding, set 4 in from the top-right corner.
    const int w = QFontMetrics(f).horizontalAdvance(price) + 12;
    const QRectF tag(r.right() - w - 4, r.top() + 4, w, QFontMetrics(f).height() + 6);
    p->setPen(Qt::NoPen);
    p->setBrush(colours.accent);
    p->drawRoundedRect(tag, 6, 6);
    p->setPen(Theme::textOn(colours.accent));
    p->drawText(tag, Qt::AlignCenter, price);
    // The name, two lines at most.
    f.setPixelSize(int(13 * scale));
    f.setBold(false);
    p->setFont(f);
    p->setPen(colours.text);
    const QRectF name(r.left() + 6, picture.bottom() + 3, r.width() - 12,
                      r.bottom() - picture.bottom() - 6);
    const QFontMetrics fm(f);
    QString text = prod.name;
    // lines is how many lines fit, at least 1, and at most 2 are used: with a name box 40 high,
    // line spacing 16 and width 100, a name wrapping past two lines is elided to 2 × 100 − 8 = 192
    // pixels.
    const int lines = std::max(1, int(name.height()) / fm.lineSpacing());
    if (fm.boundingRect(name.toRect(), Qt::TextWordWrap, text).height() >
        fm.lineSpacing() * std::min(lines, 2))
        text = fm.elidedText(text, Qt::ElideRight, int(name.width()) * std::min(lines, 2) - 8);
    p->drawText(name, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, text);
    p->restore();
}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return tile;
}

ProductGrid::ProductGrid(ProductModel* model, const Theme& theme, PictureCache& pictures,
                         QWidget* parent)
    : TapList(parent), m_delegate(new ProductTileDelegate(theme, pictures, this)) {
    setObjectName(QStringLiteral("productGrid"));
    setModel(model);
    setItemDelegate(m_delegate);
    // A wrapping list rather than the icon mode: the list mode lays out rows of one size from
    // their count, while the icon mode makes and indexes an item for each of 40,000 products
    // on every reset.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // A finished decode repaints the visible tiles; each then asks the cache again and finds its
    // picture.
    connect(&pictures, &PictureCache::ready, viewport(), [this] { viewport()->update(); });
    fit();
}

void ProductGrid::fit() {
    const double scale = roomScale(window()->size());
    const int most = int(kMaxTile * scale);
    // The scroll bar's width is taken off whether or not it shows.
    const int room = viewport()->width() - verticalScrollBar()->sizeHint().width();
    // The column count is rounded up so no tile exceeds most and the row is filled: with most 118
    // and 500 of room, cols is 5 and w is 100, giving 100 by 125 tiles.
    const int cols = std::max(1, (room + most - 1) / most);
    const int w = std::min(most, room / cols);
    m_delegate->scale = scale;
    m_delegate->tile = QSize(w, int(w / 0.8));
    setGridSize(m_delegate->tile);
}

void ProductGrid::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    fit();
}

void ProductRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& o,
                               const QModelIndex& i) const {
    const auto* model = static_cast<const ProductModel*>(i.model());
    const Prod& prod = model->product(i.row());
    const Palette& colours = m_theme.palette();
    p->save();
    if (o.state & QStyle::State_MouseOver)
        p->fillRect(o.rect, colours.tileHover);
    p->setPen(colours.line);
    p->drawLine(o.rect.bottomLeft(), o.rect.bottomRight());
    QFont f = o.font;
    f.setPixelSize(16);
    p->setFont(f);
    p->setPen(colours.text);
    const QRect r = o.rect.adjusted(16, 0, -16, 0);
    p->drawText(r.adjusted(0, 0, -r.width() / 2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(f).elidedText(prod.name, Qt::ElideRight, r.width() / 2 - 8));
    p->setPen(colours.text60);
    // The name takes the left half, the category runs from the middle to 120 short of the right
    // edge, and the price sits right-aligned in the full width.
    p->drawText(r.adjusted(r.width() / 2, 0, -120, 0), Qt::AlignVCenter | Qt::AlignLeft,
                prod.category);
    f.setBold(true);
    p->setFont(f);
    p->setPen(colours.text);
    p->drawText(r, Qt::AlignVCenter | Qt::AlignRight, QLatin1Char('$') + m2(prod.price));
    p->restore();
}

QSize ProductRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Rows span the viewport's width at a fixed 52 pixels high.
    return {m_view->viewport()->width(), 52};
}

} // namespace kivora
