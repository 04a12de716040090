#include "receipt_symbols.h"

#include <qrencode.h>
#include <zint.h>

#include <memory>

namespace printer {

namespace {
struct SystemInfo {
    int m;       // form with length byte; the NUL-terminated form is m - 65
    int zint;    // the encoder's symbology, data without a check digit
    int zintChk; // the same with the check digit included, or 0
    int withChk; // data length that already carries the check digit
    const char* name;
};

const SystemInfo kSystems[] = {
    {65, BARCODE_UPCA, BARCODE_UPCA_CHK, 12, "UPC-A"},
    {66, BARCODE_UPCE, BARCODE_UPCE_CHK, 8, "UPC-E"},
    {67, BARCODE_EANX, BARCODE_EANX_CHK, 13, "EAN13"},
    {68, BARCODE_EANX, BARCODE_EANX_CHK, 8, "EAN8"},
    {69, BARCODE_CODE39, 0, 0, "CODE39"},
    {70, BARCODE_C25INTER, 0, 0, "ITF"},
    {71, BARCODE_CODABAR, 0, 0, "CODABAR"},
    {72, BARCODE_CODE93, 0, 0, "CODE93"},
    {73, BARCODE_CODE128, 0, 0, "CODE128"},
};

const SystemInfo* systemFor(int m) {
    const int form2 = m <= 6 ? m + 65 : m;
    for (const SystemInfo& s : kSystems)
        if (s.m == form2)
            return &s;
    return nullptr;
}

// The printer's CODE128 data names its code sets ("{A", "{B", "{C") and escapes "{" as "{{";
// in code set C each byte is a pair of digits. The encoder picks code sets itself, so only the
// characters are handed on.
QByteArray code128Text(const QByteArray& data, QString* error) {
    QByteArray out;
    char set = 'B';
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '{' && i + 1 < data.size()) {
            const char next = data[++i];
            if (next == 'A' || next == 'B' || next == 'C')
                set = next;
            else if (next == '{')
                out += '{';
            // FNC1..FNC4 and shift carry no printable character.
            continue;
        }
        if (set == 'C') {
            if (quint8(c) > 99) {
                *error = QStringLiteral("code set C byte %1 is over 99").arg(quint8(c));
                return {};
            }
            out += QByteArray::number(quint8(c) / 10) + QByteArray::number(quint8(c) % 10);
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

QImage blankMono(int width, int height) {
    QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_Mono);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    img.fill(0);
    return img;
}

Symbol qrCode(const QByteArray& data, int moduleDots, int level) {
    static const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    Symbol s;
    if (data.isEmpty()) {
        s.error = QStringLiteral("no QR data stored");
        return s;
    }
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                          levels[std::clamp(level, 0, 3)]),
        &QRcode_free);
    if (!code) {
        s.error = QStringLiteral("QR data does not fit in a QR code");
        return s;
    }
    const int n = code->width;
    s.image = blankMono(n * moduleDots, n * moduleDots);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                for (int dy = 0; dy < moduleDots; ++dy)
                    for (int dx = 0; dx < moduleDots; ++dx)
                        s.image.setPixel(x * moduleDots + dx, y * moduleDots + dy, 1);
    return s;
}

QString barcodeName(int m) {
    const SystemInfo* info = systemFor(m);
    return info ? QString::fromLatin1(info->name) : QString();
}

Symbol barcode(int m, const QByteArray& data, int moduleDots, int heightDots) {
    Symbol s;
    const SystemInfo* info = systemFor(m);
    if (!info) {
        s.error = QStringLiteral("bar code system %1 is not drawn").arg(m);
        return s;
    }
    QByteArray text = data;
    if (info->m == 73) {
        text = code128Text(data, &s.error);
        if (!s.error.isEmpty())
            return s;
    }
    const std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> sym(ZBarcode_Create(),
                                                                       &ZBarcode_Delete);
    sym->symbology = info->zintChk && text.size() == info->withChk ? info->zintChk : info->zint;
    sym->show_hrt = 0;
    sym->scale = 0.5f; // one pixel per module; widened below
    sym->height = 10;
    const int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                   int(text.size()));
    if (rc >= ZINT_ERROR || ZBarcode_Buffer(sym.get(), 0) >= ZINT_ERROR) {
        s.error = QString::fromLatin1(sym->errtxt);
        return s;
    }
    // The encoder's picture has quiet zones of its own choosing around the bars; a linear
    // symbol starts and ends with a bar, so the bars span exactly its modules.
    const int modules = sym->width;
    const int w = sym->bitmap_width;
    const unsigned char* row = sym->bitmap + qsizetype(sym->bitmap_height / 2) * w * 3;
    int first = 0, last = w - 1;
    while (first < w && row[first * 3] >= 128)
        ++first;
    while (last > first && row[last * 3] >= 128)
        --last;
    const double pitch = double(last - first + 1) / std::max(modules, 1);
    s.image = blankMono(modules * moduleDots, heightDots);
    for (int i = 0; i < modules; ++i) {
        const int px = std::min(w - 1, first + int((i + 0.5) * pitch));
        if (row[px * 3] >= 128)
            continue;
        for (int dx = 0; dx < moduleDots; ++dx)
            for (int y = 0; y < heightDots; ++y)
                s.image.setPixel(i * moduleDots + dx, y, 1);
    }
    s.text = QString::fromUtf8(reinterpret_cast<const char*>(sym->text));
    if (s.text.isEmpty())
        s.text = QString::fromLatin1(text);
    return s;
}

} // namespace printer
