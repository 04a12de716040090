#include "receipt_render.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace printer {

int columnsFor(int paperMm) {
    return paperMm <= 58 ? 32 : 42;
}

QImage renderPng(const Receipt& r, int paperMm) {
    const int columns = columnsFor(paperMm);
    const int cell = 12;       // dot width of one character
    const int lineHeight = 26; // dots per normal line
    const int margin = 16;
    const int width = columns * cell + 2 * margin;
    int height = 2 * margin;
    for (const PrintedLine& l : r.lines)
        height += l.cut ? 30 : (l.doubleHeight ? 2 * lineHeight : lineHeight);

    QImage img(width, std::max(height, 80), QImage::Format_RGB32);
    img.fill(QColor(0xFA, 0xFA, 0xF7));
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont base(QStringLiteral("DejaVu Sans Mono"));
    base.setStyleHint(QFont::Monospace);
    base.setPixelSize(20);
    int y = margin;
    for (const PrintedLine& l : r.lines) {
        if (l.cut) {
            p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine));
            p.drawLine(0, y + 15, width, y + 15);
            y += 30;
            continue;
        }
        const int h = l.doubleHeight ? 2 * lineHeight : lineHeight;
        const int cols = l.doubleWidth ? columns / 2 : columns;
        const int cw = l.doubleWidth ? 2 * cell : cell;
        QString text = l.text.left(cols);
        const int room = cols - int(text.size());
        const int offset = l.align == 1 ? room / 2 : l.align == 2 ? room : 0;
        QFont f = base;
        f.setBold(l.bold);
        p.setFont(f);
        p.setPen(QColor(0x15, 0x15, 0x15));
        // Each character in its own cell, stretched the way the print head doubles dots.
        for (int i = 0; i < text.size(); ++i) {
            p.save();
            p.translate(margin + (offset + i) * cw, y);
            p.scale(l.doubleWidth ? 2.0 : 1.0, l.doubleHeight ? 2.0 : 1.0);
            p.drawText(QRect(0, 0, cell, lineHeight), Qt::AlignCenter, QString(text[i]));
            p.restore();
        }
        y += h;
    }
    p.end();
    return img;
}

} // namespace printer
