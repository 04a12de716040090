#pragma once

#include <QByteArray>
#include <QImage>
#include <initializer_list>

namespace printer::test {

// Writes ESC/POS byte by byte from the command reference, the way another program's encoder
// would, so the printer is tested against the standard rather than against the till.
class Job {
public:
    Job& raw(std::initializer_list<int> bytes);
    Job& raw(const QByteArray& bytes);
    Job& esc(char code, std::initializer_list<int> params = {});
    Job& gs(char code, std::initializer_list<int> params = {});
    Job& fs(char code, std::initializer_list<int> params = {});
    Job& text(const QByteArray& latin1);
    Job& line(const QByteArray& latin1) { return text(latin1 + '\n'); }

    // GS ( k: store and print a QR code with modules `module` dots square.
    Job& qr(const QByteArray& data, int module = 4);
    // GS k, the form with a length byte (m = 65..73).
    Job& barcode(int m, const QByteArray& data);
    // GS v 0 / GS ( L / ESC * 33: the same picture in the three image commands.
    Job& raster(const QImage& img);
    Job& graphics(const QImage& img);
    Job& bitImageStripes(const QImage& img);

    QByteArray bytes;
};

// The kind of receipt a tablet ordering app prints through the till's printer sharing: a
// status query, character table, sizes, underline, positions, font B, a QR code, an EAN-13,
// a drawer kick and a cut.
QByteArray tabletReceipt();

// Ink where `img` is dark: one bit per dot, rows first, leftmost dot in the high bit.
QByteArray rowBits(const QImage& img);

} // namespace printer::test
