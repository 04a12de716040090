#pragma once

#include "receipt_decoder.h"

#include <QHash>

namespace printer {

// Everything the printer remembers between commands; ESC @ puts it back as it was at power-on.
struct PrinterState {
    CharStyle style;
    bool emphasized = false;
    bool doubleStrike = false;
    int align = 0;
    bool upsideDown = false;
    int spacing = kTextHeight;
    bool customSpacing = false;
    int codePage = 0;
    int internationalSet = 0;
    int charSpacing = 0;
    int leftMargin = 0;
    int areaWidth = 0; // 0: the whole printable width
    QList<int> tabs;   // in dots; empty: every eight font A characters
    bool kanji = false;
    int barHeight = 162;
    int barModule = 3;
    int hriPosition = 0; // 0 none, 1 above, 2 below, 3 both
    bool hriFontB = false;
    int qrModule = 3;
    int qrLevel = 0;
    QByteArray qrData;
    QImage graphics; // stored by GS ( L until printed
};

// One pass over a job: ESC, FS, DLE and text in receipt_decoder.cpp, GS and everything drawn
// as pixels in receipt_graphics.cpp.
class Decoder {
public:
    Decoder(const QByteArray& job, int paperMm);
    Receipt run();

private:
    void textByte(qsizetype at);
    void command(qsizetype at, qint64 length);
    void esc(qsizetype at, qint64 length);
    void fs(qsizetype at);
    void dle(qsizetype at);
    void gs(qsizetype at, qint64 length);
    void twoDimensional(qsizetype at, QByteArrayView body);
    void graphics(qsizetype at, QByteArrayView body);
    void barcode(qsizetype at, qint64 length);
    void rasterImage(qsizetype at);
    void bitImage(qsizetype at);

    quint8 byte(qint64 i) const { return quint8(m_job[i]); }
    int u16(qint64 i) const { return byte(i) + 256 * byte(i + 1); }
    int area() const;
    void beginLine();
    void put(const QString& text);
    void endLine(int explicitFeed = -1);
    void appendLine(const PrintedLine& line);
    void flushPending();
    void pictureLine(const QImage& image, const QString& label);
    void hriLine(const QString& text);
    void event(PrintedLine::Kind kind);
    void cut(bool partial, int feed);
    void skipped(qsizetype at, QString name = {});
    void problem(qsizetype at, const QString& what);
    void setBold();

    const QByteArray& m_job;
    Receipt m_r;
    PrinterState m_st;
    PrintedLine m_line;
    bool m_lineStarted = false;
    bool m_stop = false;
    int m_x = 0;      // next character's position, dots from the left margin
    int m_margin = 0; // the left margin of the line being built
    bool m_kanjiReported = false;
    QHash<QString, std::pair<int, int>> m_skipped; // command -> problem index, times seen
};

} // namespace printer
