#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace printer {

// The printer's dot grid: one picture pixel per dot. Font A is 12 dots wide, font B 9, and a
// text line takes 26 dots of paper unless the job sets its own spacing.
constexpr int kFontAWidth = 12;
constexpr int kFontBWidth = 9;
constexpr int kTextHeight = 26;

struct CharStyle {
    bool bold = false;    // emphasized or double-strike: both print heavier
    int underline = 0;    // 0 none, 1 one dot, 2 two dots
    bool reverse = false; // white on black
    bool fontB = false;
    bool rotated = false; // turned 90 degrees clockwise
    int widthMul = 1;
    int heightMul = 1;
    bool operator==(const CharStyle&) const = default;
};

// One character cell on a line; `text` can hold a letter and its combining marks.
struct Cell {
    QString text;
    int x = 0; // dots from the left edge of the paper's printable area
    CharStyle style;
    int width() const { return (style.fontB ? kFontBWidth : kFontAWidth) * style.widthMul; }
};

// Pixels printed on a line: black is ink.
struct Picture {
    QImage image; // QImage::Format_Mono, colour index 1 is ink
    int x = 0;
    QString label; // what the text rendering shows for it: "qr \"...\"", "image 64x32", ...
};

// One printed line as the paper shows it, or a cut, or an event of the job.
struct PrintedLine {
    enum Kind { Text, Cut, Drawer, Status };
    Kind kind = Text;
    QList<Cell> cells;
    QList<Picture> pictures;
    CharStyle style; // the style in force when the line began, for lines with nothing on them
    int align = 0;   // 0 left, 1 centre, 2 right
    bool upsideDown = false;
    int advance = kTextHeight; // dots the paper moves after this line
    bool explicitFeed = false; // `advance` was asked for (ESC J, ESC 3) rather than derived
    int areaWidth = 0;         // dots the line could use
    bool partialCut = false;
    QString text() const; // the cells' characters, positions aside
};

struct Receipt {
    int paperMm = 80;
    int printableWidth = 0; // dots
    QList<PrintedLine> lines;
    QStringList problems; // unknown commands, cut-short jobs, bad parameters, with offsets
    int cuts = 0;
};

// Reads an ESC/POS job for paper `paperMm` wide (80 or 58). A command it knows but does not
// draw is skipped whole and reported once; bytes that are no command are reported as such.
Receipt decode(const QByteArray& job, int paperMm = 80);

int printableDots(int paperMm);

// The receipt as text: alignment applied, attributes marked at the right.
QString renderText(const Receipt& r);

} // namespace printer
