/*
 * Paints a preview of a printer job. setJob parses the bytes into ReceiptLine rows for the paper's
 * column count. sizeHint derives the preview's width and height from those rows. paintEvent draws
 * each character in a fixed cell, scaled by the line's width and height multipliers. Cut lines are
 * drawn as a dashed rule with scissors.
 */
#include "receipt_sample.h"

#include <QFontMetrics>
#include <QPainter>

namespace kivora {

namespace {
constexpr int kMargin = 14;
constexpr int kLineHeight = 20;
const QColor kPaper(0xFA, 0xFA, 0xF7);
const QColor kInk(0x15, 0x15, 0x15);
} // namespace

ReceiptSample::ReceiptSample(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("receiptSample"));
}

QFont ReceiptSample::font(bool bold) const {
    // A monospace font is used so the advance of 'M' can serve as the cell width for every glyph.
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(14);
    f.setBold(bold);
    return f;
}

void ReceiptSample::setJob(const QByteArray& job, int paperColumns) {
    m_job = job;
    m_columns = paperColumns;
    m_lines = readReceipt(job, paperColumns);
    // The line count and column count may have changed, so layouts must ask for sizeHint again.
    updateGeometry();
    update();
}

QSize ReceiptSample::sizeHint() const {
    // Width is columns × cell plus both margins; for example, 48 columns with an 8 px cell gives
    // 384 + 28 = 412. A cut row takes one 20 px line, and other rows take 20 × heightMul.
    const int cell = QFontMetrics(font(true)).horizontalAdvance(QLatin1Char('M'));
    int h = 2 * kMargin;
    for (const ReceiptLine& l : m_lines)
        h += l.cut ? kLineHeight : kLineHeight * l.heightMul;
    return {m_columns * cell + 2 * kMargin, h};
}

void ReceiptSample::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSize want = sizeHint();
    // The width comes from the content and the height from the widget, so the paper fills the
    // widget vertically.
    const QRect paper(0, 0, want.width(), height());
    p.fillRect(paper, kPaper);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int cell = QFontMetrics(font(true)).horizontalAdvance(QLatin1Char('M'));
    int y = kMargin;
    for (const ReceiptLine& l : m_lines) {
        if (l.cut) {
            p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine));
            p.drawLine(0, y + kLineHeight / 2, paper.width(), y + kLineHeight / 2);
            p.setPen(QColor(0x70, 0x70, 0x70));
            p.setFont(font(false));
            p.drawText(QRect(kMargin, y, paper.width(), kLineHeight), Qt::AlignVCenter,
                       QStringLiteral("✂"));
            y += kLineHeight;
            continue;
        }
        const int h = kLineHeight * l.heightMul;
        p.setPen(kInk);
        p.setFont(font(l.bold));
        for (int i = 0; i < l.chars.size(); ++i) {
            // Each character in its own cell, stretched the way the print head doubles dots.
            p.save();
            // x = margin + (indent + i × widthMul) × cell; for a double-width line with indent 0
            // and an 8 px cell, character 3 starts at 14 + 6 × 8 = 62. The scale then stretches
            // that cell.
            p.translate(kMargin + (l.indent + i * l.widthMul) * cell, y);
            p.scale(l.widthMul, l.heightMul);
            p.drawText(QRect(0, 0, cell, kLineHeight), Qt::AlignCenter, QString(l.chars[i]));
            p.restore();
        }
        // Moves down by the scaled height, matching the height that sizeHint reserved for this
        // row.
        y += h;
    }
}

} // namespace kivora
