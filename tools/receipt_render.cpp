/*
 * Turns a decoded Receipt into an RGB picture in two passes: renderPng first walks every line to
 * size the image, then paints each one from the top. boxHeight gives each line a box as tall as
 * its tallest cell or picture, and everything on the line is aligned to that box's bottom edge.
 * Cells are drawn one glyph each with a monospace font, pictures as their ink pixels, and cuts as
 * dashed lines. Other kinds draw nothing but still move the pen down by their advance.
 */
#include "receipt_render.h"

#include <QFont>
#include <QPainter>

namespace printer {

namespace {
int boxHeight(const PrintedLine& l) {
    int h = 0;
    for (const Cell& c : l.cells)
        h = std::max(h, kTextHeight * c.style.heightMul);
    for (const Picture& p : l.pictures)
        h = std::max(h, int(p.image.height()));
    return h;
}

void drawCell(QPainter& p, const Cell& c, int top, const QFont& fontA, const QFont& fontB) {
    const CharStyle& s = c.style;
    const int cellW = s.fontB ? kFontBWidth : kFontAWidth;
    // Cell positions are relative to the printable area, so the paper margin is added here.
    const QRect box(kPaperMargin + c.x, top, cellW * s.widthMul, kTextHeight * s.heightMul);
    if (s.reverse)
        p.fillRect(box, QColor::fromRgb(kInk));
    QFont f = s.fontB ? fontB : fontA;
    f.setBold(s.bold);
    p.setFont(f);
    p.setPen(QColor::fromRgb(s.reverse ? kPaper : kInk));
    // Each character in its own cell, stretched the way the print head doubles dots.
    p.save();
    p.translate(box.topLeft());
    p.scale(s.widthMul, s.heightMul);
    if (s.rotated) {
        // Rotation is about the centre of the unscaled cell, so the glyph stays within its 12x26
        // or 9x26 box.
        p.translate(cellW / 2.0, kTextHeight / 2.0);
        p.rotate(90);
        p.translate(-cellW / 2.0, -kTextHeight / 2.0);
    }
    p.drawText(QRect(0, 0, cellW, kTextHeight), Qt::AlignCenter, c.text);
    p.restore();
    if (s.underline > 0) {
        const QColor line = QColor::fromRgb(s.reverse ? kPaper : kInk);
        // The underline sits just above the box's bottom edge; on reversed cells it is drawn in
        // paper colour so it shows on the black fill.
        p.fillRect(box.x(), box.bottom() - 1 - s.underline, box.width(), s.underline, line);
    }
}

void drawPicture(QPainter& p, const Picture& pic, int top) {
    QImage ink = pic.image;
    // Index 0 becomes transparent, so blank dots leave whatever lies beneath the picture visible.
    ink.setColor(0, qRgba(0, 0, 0, 0));
    ink.setColor(1, kInk);
    p.drawImage(kPaperMargin + pic.x, top, ink.convertToFormat(QImage::Format_ARGB32));
}
} // namespace

QImage renderPng(const Receipt& r) {
    const int width = r.printableWidth + 2 * kPaperMargin;
    int height = 0, bottom = 0;
    for (const PrintedLine& l : r.lines) {
        // A line taller than its advance reaches past the following lines' tops; bottom keeps the
        // lowest edge so the picture is tall enough for it.
        bottom = std::max(bottom, height + boxHeight(l));
        height += l.advance;
    }
    height = std::min(std::max(height, bottom) + 2 * kPaperMargin, kMaxPictureHeight);

    // At least 80 pixels tall, so an empty receipt still gives a picture.
    QImage img(width, std::max(height, 80), QImage::Format_RGB32);
    img.fill(QColor::fromRgb(kPaper));
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont fontA(QStringLiteral("DejaVu Sans Mono"));
    fontA.setStyleHint(QFont::Monospace);
    fontA.setPixelSize(20);
    QFont fontB = fontA;
    fontB.setPixelSize(15);
    int y = kPaperMargin;
    for (const PrintedLine& l : r.lines) {
        if (y > img.height())
            break;
        if (l.kind == PrintedLine::Cut) {
            p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine));
            p.drawLine(0, y + l.advance - 15, width, y + l.advance - 15);
        } else if (l.kind == PrintedLine::Text) {
            const int h = boxHeight(l);
            p.save();
            if (l.upsideDown) // the whole line turned about its middle
                p.setTransform(QTransform(-1, 0, 0, -1, width, 2 * y + h));
            for (const Picture& pic : l.pictures)
                drawPicture(p, pic, y + h - int(pic.image.height()));
            for (const Cell& c : l.cells)
                drawCell(p, c, y + h - kTextHeight * c.style.heightMul, fontA, fontB);
            p.restore();
        }
        y += l.advance;
    }
    p.end();
    return img;
}

} // namespace printer
