// The text rendering: one line of text per printed line, with what the text cannot show
// (style, alignment, pictures, feeds) named in brackets at the right.

#include "receipt_decoder.h"

#include <functional>

namespace printer {

namespace {
// One mark for styleMarks: its name and a test on a cell's style.
struct Attribute {
    QString name;
    std::function<bool(const CharStyle&)> has;
};

QString sizeName(const CharStyle& s) {
    return QStringLiteral("%1x%2").arg(s.widthMul).arg(s.heightMul);
}

// An attribute on every cell names the line; on some cells it names the words it is on.
QStringList styleMarks(const PrintedLine& l) {
    QStringList marks;
    QList<Attribute> attributes = {
        {QStringLiteral("bold"), [](const CharStyle& s) { return s.bold; }},
    };
    // Each distinct size on the line becomes its own attribute in first-seen order, so a line
    // mixing 2x1 and 2x2 gets two marks.
    QStringList sizes;
    for (const Cell& c : l.cells)
        if ((c.style.widthMul != 1 || c.style.heightMul != 1) && !sizes.contains(sizeName(c.style)))
            sizes << sizeName(c.style);
    for (const QString& size : sizes)
        attributes.append({size, [size](const CharStyle& s) { return sizeName(s) == size; }});
    attributes += {
        {QStringLiteral("underline"), [](const CharStyle& s) { return s.underline == 1; }},
        {QStringLiteral("underline2"), [](const CharStyle& s) { return s.underline == 2; }},
        {QStringLiteral("reverse"), [](const CharStyle& s) { return s.reverse; }},
        {QStringLiteral("fontB"), [](const CharStyle& s) { return s.fontB; }},
        {QStringLiteral("rotated"), [](const CharStyle& s) { return s.rotated; }},
    };
    // Runs of matching cells are joined into spans: with "a" and "b" bold and "c" plain the mark
    // is bold="ab", and with all three bold it is just bold. An attribute found on no cell gives
    // no mark.
    for (const Attribute& a : attributes) {
        QStringList spans;
        QString span;
        bool all = true;
        for (const Cell& c : l.cells) {
            if (a.has(c.style)) {
                span += c.text;
                continue;
            }
            all = false;
            if (!span.isEmpty())
                spans << span;
            span.clear();
        }
        if (!span.isEmpty())
            spans << span;
        if (all && !spans.isEmpty())
            marks << a.name;
        else if (!spans.isEmpty())
            marks << a.name + QStringLiteral("=\"") + spans.join(QStringLiteral("\",\"")) +
                         QLatin1Char('"');
    }
    return marks;
}

QString textLine(const PrintedLine& l, int printableWidth) {
    // The column grid follows the first cell's font, or the line's own style when there are no
    // cells, so a later font B cell on a font A line is placed on the 12-dot grid.
    const bool fontB = !l.cells.isEmpty() ? l.cells.first().style.fontB : l.style.fontB;
    const int grid = fontB ? kFontBWidth : kFontAWidth;
    QString body;
    for (const Cell& c : l.cells) {
        // A font A cell at x 36 lands in column 3; any gap before it is filled with spaces.
        const qsizetype col = c.x / grid;
        if (body.size() < col)
            body += QString(col - body.size(), QLatin1Char(' '));
        // A character moved back over another overprints it; the text keeps the later one.
        const int span = std::max(1, c.width() / grid);
        const QString printed =
            c.text.normalized(QString::NormalizationForm_C) + QString(span - 1, QLatin1Char(' '));
        // A cell at a column already written overwrites what is there; past the end it simply
        // appends.
        body.replace(col, std::min<qsizetype>(printed.size(), body.size() - col), printed);
    }
    QStringList marks;
    for (const Picture& p : l.pictures)
        marks << p.label;
    if (!l.cells.isEmpty()) {
        marks += styleMarks(l);
    } else if (l.pictures.isEmpty()) {
        // An empty line shows what it would have been printed with.
        if (l.style.bold)
            marks << QStringLiteral("bold");
        if (l.style.widthMul != 1 || l.style.heightMul != 1)
            marks << sizeName(l.style);
    }
    if (l.upsideDown)
        marks << QStringLiteral("upside-down");
    if (l.align == 1)
        marks << QStringLiteral("centre");
    else if (l.align == 2)
        marks << QStringLiteral("right");
    if (l.explicitFeed)
        marks << QStringLiteral("feed %1").arg(l.advance);
    // The body is padded to the paper's column count plus two so the bracketed marks line up; a
    // printable width of 576 in font A pads to 50. Longer bodies are not cut.
    QString out = body.leftJustified(printableWidth / grid + 2);
    if (!marks.isEmpty())
        out += QStringLiteral("[") + marks.join(QLatin1Char(' ')) + QStringLiteral("]");
    return out;
}
} // namespace

QString renderText(const Receipt& r) {
    QString out;
    for (const PrintedLine& l : r.lines) {
        switch (l.kind) {
        case PrintedLine::Cut:
            // A cut is a full row of dashes, one per font A column.
            out += QString(r.printableWidth / kFontAWidth, QLatin1Char('-')) +
                   (l.partialCut ? QStringLiteral("  [partial cut]") : QStringLiteral("  [cut]"));
            break;
        case PrintedLine::Drawer:
            out += QStringLiteral("[drawer]");
            break;
        case PrintedLine::Status:
            out += QStringLiteral("[status]");
            break;
        case PrintedLine::Text:
            out += textLine(l, r.printableWidth);
            break;
        }
        out += QLatin1Char('\n');
    }
    // Problems come after all the lines, each prefixed with "! ".
    for (const QString& p : r.problems)
        out += QStringLiteral("! ") + p + QLatin1Char('\n');
    return out;
}

} // namespace printer
