/*
 * Draws the designer's bill preview on white paper. setBill stores the lines, the width in
 * columns, the base size and the feed, then asks for a new size and a repaint. sizeHint and
 * paintEvent walk the same lines with the same fonts and the same 1.3 line factor, so the widget
 * is sized to what it paints.
 */
#include "bill_preview.h"

#include "shell/theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kivora {

namespace {
constexpr int kPad = 16;
constexpr double kLineHeight = 1.3;
} // namespace

BillPreview::BillPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("billPreview"));
}

// Any other text, an empty one included, gives the small size 9.8.
double BillPreview::baseSize(const QString& fontSize) {
    if (fontSize == QLatin1String("Large"))
        return 12.5;
    if (fontSize == QLatin1String("Medium"))
        return 11;
    return 9.8;
}

QFont BillPreview::font(bool bold, bool large) const {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    // Large lines take twice the base, e.g. 19.6 pt on the small base.
    f.setPointSizeF(large ? 2 * m_base : m_base);
    f.setBold(bold);
    return f;
}

void BillPreview::setBill(const QList<PrintLine>& lines, int columns, const QString& fontSize,
                          int feed) {
    m_lines = lines;
    m_columns = columns;
    m_base = baseSize(fontSize);
    m_feed = feed;
    updateGeometry();
    adjustSize();
    update();
}

QSize BillPreview::sizeHint() const {
    const QFontMetricsF normal(font(false, false));
    double h = 2 * kPad;
    for (const PrintLine& l : m_lines)
        h += QFontMetricsF(font(l.bold, l.large)).height() * kLineHeight;
    // After the lines come the feed gap, 12 pixels for the cut line and its offset, and one normal
    // line for the caption.
    h += m_feed * m_base + 12 + normal.height();
    // The paper is as wide as `m_columns` 'M' glyphs: 42 columns give 42 advances plus 16 pixels
    // of padding on each side.
    const double w = normal.horizontalAdvance(QString(m_columns, QLatin1Char('M')));
    return {int(w) + 2 * kPad, int(h)};
}

void BillPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int width = this->width() - 2 * kPad;
    double y = kPad;
    p.setPen(Qt::black);
    for (const PrintLine& l : m_lines) {
        const QFont f = font(l.bold, l.large);
        const double h = QFontMetricsF(f).height() * kLineHeight;
        p.setFont(f);
        // One line, never wrapped: what does not fit is clipped as the paper would.
        p.save();
        p.setClipRect(QRectF(kPad, y, width, h));
        // The text box is far wider than the paper, so nothing is wrapped or elided; the clip
        // above is what trims it.
        p.drawText(QRectF(kPad, y, 10000, h), Qt::AlignLeft | Qt::AlignVCenter, l.text);
        p.restore();
        y += h;
    }
    // This is the same gap sizeHint reserved: with feed 3 and base 9.8, 29.4 pixels.
    y += m_feed * m_base;
    p.setPen(QPen(QColor(0xBB, 0xBB, 0xBB), 1));
    p.drawLine(QPointF(kPad, y + 4), QPointF(kPad + width, y + 4));
    QFont caption = font(false, false);
    caption.setPointSizeF(0.9 * m_base);
    p.setFont(caption);
    p.setPen(Theme::readableOn(QColor(0x88, 0x88, 0x88), Qt::white)); // on the white paper
    p.drawText(QRectF(kPad, y + 8, width, QFontMetricsF(caption).height()), Qt::AlignLeft,
               QStringLiteral("✂ paper cut"));
}

} // namespace kivora
