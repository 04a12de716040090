/*
 * LinesModel holds the current table's cart lines. It gives each line's name for display and
 * accessibility, and a tooltip. LineDelegate paints every row itself and turns releases into row
 * signals instead of opening editors. paint, editorEvent and helpEvent all take button areas from
 * LineRegions::of on the same row rectangle, so what is drawn and what is hit agree. Changing a
 * region in of moves both at once. The delegate reads lines by casting the index's model to
 * LinesModel, so it works only with that model.
 */
#include "order_lines_view.h"

#include "selling/order_views.h"
#include "shell/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

namespace kivora {

void LinesModel::setLines(const QList<CartLine>& lines) {
    // An identical list emits nothing, so the view neither repaints nor loses its current row on
    // repeated refreshes.
    if (lines == m_lines)
        return;
    // With the same count, one dataChanged over every row keeps the view's current index and
    // selection. This branch never sees zero rows, because two empty lists already compared equal
    // above.
    if (lines.size() == m_lines.size()) {
        m_lines = lines;
        Q_EMIT dataChanged(index(0), index(int(m_lines.size()) - 1));
        return;
    }
    // A change in row count resets the model, which also drops the view's current index.
    beginResetModel();
    m_lines = lines;
    endResetModel();
}

int LinesModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat list, so any valid parent has no children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LinesModel::data(const QModelIndex& index, int role) const {
    // A row beyond the list returns an empty QVariant rather than indexing out of range.
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_lines[index.row()].name;
    if (role == Qt::ToolTipRole)
        return lineTooltip(m_lines[index.row()]);
    return {};
}

// Regions are laid out from the right edge leftwards. For a 340-wide row at x 0 with height 54,
// price is x 281 and 33 high, and discount is x 281 at y 29 and 21 high. Plus is at x 247, qty at
// x 221 and 26 wide, minus at x 187, and remove at x 2. The 34×34 buttons sit at y 10. The name
// starts at x 41 and gets the remaining 142 pixels.
LineRegions LineRegions::of(const QRect& row) {
    // The name gets what the buttons leave: the panel is only 340 wide.
    LineRegions g;
    const int h = row.height(), top = row.top(), right = row.right();
    g.price = QRect(right - 58, top, 58, h / 2 + 6);
    g.discount = QRect(right - 58, top + h / 2 + 2, 58, h / 2 - 6);
    g.plus = QRect(g.price.left() - 34, top + (h - 34) / 2, 34, 34);
    g.qty = QRect(g.plus.left() - 26, top, 26, h);
    g.minus = QRect(g.qty.left() - 34, top + (h - 34) / 2, 34, 34);
    g.remove = QRect(row.left() + 2, top + (h - 34) / 2, 34, 34);
    g.name = QRect(g.remove.right() + 6, top, g.minus.left() - g.remove.right() - 10, h);
    return g;
}

void LineDelegate::paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const {
    // This static_cast assumes the view's model is a LinesModel.
    const auto* model = static_cast<const LinesModel*>(i.model());
    const CartLine& l = model->line(i.row());
    const Palette& colours = m_theme.palette();
    const LineRegions g = LineRegions::of(o.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (o.state & QStyle::State_Selected)
        p->fillRect(o.rect, colours.tileHover);
    p->setPen(colours.line);
    p->drawLine(o.rect.bottomLeft(), o.rect.bottomRight());

    const auto roundButton = [&](const QRect& r, const QString& text, const QColor& ink) {
        p->setPen(Qt::NoPen);
        p->setBrush(colours.tile);
        // The painted button is inset 3 pixels on each side, while taps use the full region, so
        // the hit area is slightly larger than what is drawn.
        p->drawRoundedRect(r.adjusted(3, 3, -3, -3), 8, 8);
        p->setPen(ink);
        QFont f = o.font;
        f.setPixelSize(18);
        f.setBold(true);
        p->setFont(f);
        p->drawText(r, Qt::AlignCenter, text);
    };
    roundButton(g.remove, QStringLiteral("✕"),
                Theme::readableOn(QColor::fromRgba(FixedColours::danger), colours.tile));
    roundButton(g.minus, QStringLiteral("−"), colours.text);
    roundButton(g.plus, QStringLiteral("+"), colours.text);

    QFont f = o.font;
    f.setPixelSize(14);
    f.setBold(!l.kitchenSent); // not yet in the kitchen: bold
    p->setFont(f);
    p->setPen(colours.text);
    const QFontMetrics fm(f);
    const bool note = !l.note.isEmpty();
    // With a note, the name is bottom-aligned in the upper half, shifted 6 pixels down, and the
    // note starts 2 pixels below the middle. Without a note, the name is centred vertically in the
    // whole row.
    const QRect nameRect = note ? g.name.adjusted(0, 6, 0, -g.name.height() / 2) : g.name;
    p->drawText(nameRect, Qt::AlignLeft | (note ? Qt::AlignBottom : Qt::AlignVCenter),
                fm.elidedText(l.name, Qt::ElideRight, g.name.width()));
    if (note) {
        QFont it = o.font;
        it.setPixelSize(13);
        it.setItalic(true);
        p->setFont(it);
        p->setPen(colours.text60);
        p->drawText(g.name.adjusted(0, g.name.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    QFontMetrics(it).elidedText(l.note, Qt::ElideRight, g.name.width()));
    }
    f.setBold(true);
    f.setPixelSize(16);
    p->setFont(f);
    p->setPen(colours.text);
    p->drawText(g.qty, Qt::AlignCenter, QString::number(l.qty));
    f.setBold(false);
    f.setPixelSize(13);
    p->setFont(f);
    p->setPen(colours.text60);
    p->drawText(g.discount.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignTop,
                l.reduction > 0 ? QStringLiteral("−") + m0(l.reduction) : QString());
    f.setPixelSize(15);
    p->setFont(f);
    p->setPen(colours.text);
    p->drawText(g.price.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignBottom, m2(l.price));
    p->restore();
}

QSize LineDelegate::sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const {
    // Every row has the same fixed height, which lets the view use uniform item sizes.
    return {o.rect.width(), kRowHeight};
}

bool LineDelegate::editorEvent(QEvent* e, QAbstractItemModel*, const QStyleOptionViewItem& o,
                               const QModelIndex& i) {
    // Only a mouse release is handled. Presses, moves and other events return false so default
    // handling still runs.
    if (e->type() != QEvent::MouseButtonRelease)
        return false;
    // The tap is tested against the regions in order: remove, minus, plus, and otherwise the row
    // itself.
    const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
    const LineRegions g = LineRegions::of(o.rect);
    if (g.remove.contains(at))
        Q_EMIT removeTapped(i.row());
    else if (g.minus.contains(at))
        Q_EMIT qtyTapped(i.row(), -1);
    else if (g.plus.contains(at))
        Q_EMIT qtyTapped(i.row(), +1);
    else
        Q_EMIT rowTapped(i.row());
    // A handled release is always consumed, so the view never starts an editor or does its own
    // release handling.
    return true;
}

bool LineDelegate::helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& o,
                             const QModelIndex& i) {
    const LineRegions g = LineRegions::of(o.rect);
    // The model's line tooltip is the default, and it is replaced only over the three buttons.
    QString tip = i.data(Qt::ToolTipRole).toString();
    if (g.remove.contains(e->pos()))
        tip = QStringLiteral("Remove this item");
    else if (g.minus.contains(e->pos()))
        tip = QStringLiteral("Decrease quantity");
    else if (g.plus.contains(e->pos()))
        tip = QStringLiteral("Increase quantity");
    // A line's name and note may come from a guest's web order: a tooltip that looks like
    // markup is shown as written instead.
    if (Qt::mightBeRichText(tip))
        tip = Qt::convertFromPlainText(tip, Qt::WhiteSpacePre);
    // Passing the row rectangle keeps the tooltip up while the pointer stays inside the row.
    QToolTip::showText(e->globalPos(), tip, view->viewport(), o.rect);
    return true;
}

} // namespace kivora
