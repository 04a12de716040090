#include "job_builder.h"

namespace printer::test {

namespace {
bool ink(const QImage& img, int x, int y) {
    return x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
}
} // namespace

Job& Job::raw(std::initializer_list<int> values) {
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
    const int w = (img.width() + 7) / 8, h = img.height();
    gs('v', {'0', 0, w % 256, w / 256, h % 256, h / 256});
    return raw(rowBits(img));
}

Job& Job::graphics(const QImage& img) {
    const int w = img.width(), h = img.height();
    const qsizetype p = 10 + rowBits(img).size();
    gs('(', {'L', int(p % 256), int(p / 256), 48, 112, 48, 1, 1, 49, w % 256, w / 256, h % 256,
             h / 256});
    raw(rowBits(img));
    return gs('(', {'L', 2, 0, 48, 50});
}

Job& Job::bitImageStripes(const QImage& img) {
    esc('3', {24}); // stripes 24 dots apart, so they meet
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

} // namespace printer::test
