/*
 * Builds ESC/POS byte streams for printer tests by appending to `bytes` through chained calls.
 * esc, gs and fs write their prefix byte and command code before the parameters. The image
 * commands turn a QImage into one bit per dark dot, and tabletReceipt chains many commands into
 * one sample receipt.
 */
#include "job_builder.h"

namespace printer::test {

namespace {
bool ink(const QImage& img, int x, int y) {
    // Coordinates past the right or bottom edge count as blank, so an image whose size is not a
    // multiple of 8 or 24 is padded with zero bits.
    return x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
}
} // namespace

Job& Job::raw(std::initializer_list<int> values) {
    // char() keeps only the low byte of each value, so 256 is written as 0; callers split larger
    // numbers into low and high bytes.
    for (int v : values)
        bytes += char(v);
    return *this;
}

Job& Job::raw(const QByteArray& b) {
    bytes += b;
    return *this;
}

Job& Job::esc(char code, std::initializer_list<int> params) {
    raw({0x1B, code});
    return raw(params);
}

Job& Job::gs(char code, std::initializer_list<int> params) {
    raw({0x1D, code});
    return raw(params);
}

Job& Job::fs(char code, std::initializer_list<int> params) {
    raw({0x1C, code});
    return raw(params);
}

Job& Job::text(const QByteArray& latin1) {
    return raw(latin1);
}

Job& Job::qr(const QByteArray& data, int module) {
    gs('(', {'k', 4, 0, 49, 65, 50, 0});  // model 2
    gs('(', {'k', 3, 0, 49, 67, module}); // module size
    gs('(', {'k', 3, 0, 49, 69, 48});     // error correction L
    // The stored length counts the data plus the three bytes that follow the length: 28 bytes of
    // data give p = 31, sent as 31 then 0.
    const int p = int(data.size()) + 3;
    gs('(', {'k', p % 256, p / 256, 49, 80, 48});
    raw(data);
    return gs('(', {'k', 3, 0, 49, 81, 48}); // print
}

Job& Job::barcode(int m, const QByteArray& data) {
    gs('k', {m, int(data.size())});
    return raw(data);
}

QByteArray rowBits(const QImage& img) {
    QByteArray out;
    // Rows are rounded up to whole bytes: a 100-dot-wide image gives 13 bytes per row, with the
    // last 4 bits blank.
    const int bytesPerRow = (img.width() + 7) / 8;
    for (int y = 0; y < img.height(); ++y)
        for (int bx = 0; bx < bytesPerRow; ++bx) {
            int b = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (ink(img, bx * 8 + bit, y))
                    b |= 0x80 >> bit;
            out += char(b);
        }
    return out;
}

Job& Job::raster(const QImage& img) {
    // Here the width is sent in bytes, not dots, and both sizes go low byte then high byte: a 100
    // by 300 dot image gives w = 13 and h sent as 44, 1.
    const int w = (img.width() + 7) / 8, h = img.height();
    gs('v', {'0', 0, w % 256, w / 256, h % 256, h / 256});
    return raw(rowBits(img));
}

Job& Job::graphics(const QImage& img) {
    const int w = img.width(), h = img.height();
    // p counts the ten bytes from the first parameter after the length through the size fields,
    // plus the image data; unlike raster, the width here is in dots.
    const qsizetype p = 10 + rowBits(img).size();
    gs('(', {'L', int(p % 256), int(p / 256), 48, 112, 48, 1, 1, 49, w % 256, w / 256, h % 256,
             h / 256});
    raw(rowBits(img));
    return gs('(', {'L', 2, 0, 48, 50});
}

Job& Job::bitImageStripes(const QImage& img) {
    esc('3', {24}); // stripes 24 dots apart, so they meet
    // Each stripe is 24 dots tall and sent column by column, three bytes per column with the top
    // dot in the high bit. A 40-row image gives stripes at rows 0 and 24, and the second is padded
    // with blank bits below row 39.
    for (int top = 0; top < img.height(); top += 24) {
        const int n = img.width();
        esc('*', {33, n % 256, n / 256});
        for (int x = 0; x < n; ++x)
            for (int k = 0; k < 3; ++k) {
                int b = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (ink(img, x, top + k * 8 + bit))
                        b |= 0x80 >> bit;
                bytes += char(b);
            }
        text("\n");
    }
    return esc('2');
}

QByteArray tabletReceipt() {
    Job j;
    j.raw({0x10, 0x04, 1}); // is the printer there?
    j.esc('@').fs('.').esc('t', {16}).esc('M', {0});
    j.esc('a', {1}).esc('!', {0x38}).line("Caf\xE9 Lumi\xE8re").esc('!', {0});
    j.line("12 Rue des Lilas");
    j.esc('a', {0}).esc('-', {1}).text("Order 42").esc('-', {0}).line(" - table 7");
    // The literal is split so the hex escape stops after its two digits; written together, the
    // following "e" would be read as part of the escape. The position 432 is sent as 176 then 1,
    // low byte first.
    j.text("2 x Cr\xE8me br\xFBl\xE9"
           "e")
        .esc('$', {432 % 256, 432 / 256})
        .line("\x80"
              "9,00");
    j.text("1 x Caf\xE9")
        .esc('$', {432 % 256, 432 / 256})
        .line("\x80"
              "2,50");
    j.esc('M', {1}).line("Prices include VAT 10%").esc('M', {0});
    j.esc('E', {1})
        .text("TOTAL")
        .esc('$', {432 % 256, 432 / 256})
        .line("\x80"
              "11,50");
    j.esc('E', {0}).esc('a', {1}).qr("https://lumiere.example/r/42", 4).line("");
    j.gs('h', {60}).gs('w', {2}).gs('H', {2}).barcode(67, "590123412345");
    j.esc('d', {2}).esc('p', {0, 25, 250}).gs('V', {65, 3});
    return j.bytes;
}

} // namespace printer::test
