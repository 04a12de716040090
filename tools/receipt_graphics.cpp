// GS commands: character size and reverse, margins, cuts, and everything printed as dots —
// bar codes, 2D codes, raster and bit images, stored graphics.

#include "escpos_framing.h"
#include "receipt_decoding.h"
#include "receipt_symbols.h"

namespace printer {

namespace {
// Rows of bits, first bit leftmost; each dot printed `sx` by `sy`, clipped to `maxWidth`.
QImage fromRows(QByteArrayView data, int widthDots, int height, int sx, int sy, int maxWidth) {
    // Bits are packed most significant first and every row starts on a byte boundary, so a 10-dot
    // row takes 2 bytes and row y starts at byte 2*y.
    const int bytesPerRow = (widthDots + 7) / 8;
    // Clipping applies to the scaled width: 300 dots at sx = 2 against a 576-dot area gives 576,
    // and the x loop stops at the first source column whose scaled start reaches it.
    const int width = std::min(widthDots * sx, maxWidth);
    QImage img = blankMono(width, height * sy);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x * sx < width; ++x) {
            const qsizetype at = qsizetype(y) * bytesPerRow + x / 8;
            // Bytes past the end of data count as blank, so a short body still yields a picture of
            // the declared size.
            if (at >= data.size() || !(quint8(data[at]) & (0x80 >> (x % 8))))
                continue;
            // Each set bit becomes an sx by sy block; the dx bound also trims the last column when
            // the scaled width was clipped.
            for (int dy = 0; dy < sy; ++dy)
                for (int dx = 0; dx < sx && x * sx + dx < width; ++dx)
                    img.setPixel(x * sx + dx, y * sy + dy, 1);
        }
    return img;
}

// Printable ASCII is kept and every other byte is written as a lowercase \xNN escape, so labels
// and problem texts stay on one line; 'A' followed by 0x0A gives "A\x0a".
QString quoted(const QByteArray& data) {
    QString out;
    for (char c : data) {
        const auto b = quint8(c);
        out += b >= 0x20 && b < 0x7F ? QString(QChar(b))
                                     : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString sizeLabel(const QImage& img) {
    return QStringLiteral("image %1x%2").arg(img.width()).arg(img.height());
}
} // namespace

// `at` is the GS byte and `length` is the whole command's byte count, so the function code is at
// at+1 and the first parameter at at+2; commands shorter than three bytes read n as 0.
void Decoder::gs(qsizetype at, qint64 length) {
    const char code = char(byte(at + 1));
    const int n = length >= 3 ? byte(at + 2) : 0;
    switch (code) {
    case '!':
        // Width is in bits 4-6 and height in bits 0-2, each plus one: n = 0x11 gives 2x2, and n =
        // 0x70 gives 8x1.
        m_st.style.widthMul = ((n >> 4) & 7) + 1;
        m_st.style.heightMul = (n & 7) + 1;
        break;
    case 'B':
        m_st.style.reverse = (n & 1) != 0;
        break;
    case 'V': {
        // 48 and 49 are folded to 0 and 1; then 1, 66, 98 and 104 count as partial cuts and every
        // other value as a full cut. The feed byte is read only when the command is four bytes
        // long.
        const int m = n == 48 || n == 49 ? n - 48 : n;
        const bool partial = m == 1 || m == 66 || m == 98 || m == 104;
        cut(partial, length == 4 ? byte(at + 3) : 0);
        break;
    }
    case 'h':
        m_st.barHeight = std::max(n, 1);
        break;
    case 'w':
        m_st.barModule = std::clamp(n, 1, 6);
        break;
    case 'H':
        // % 48 accepts both 0..3 and '0'..'3', and & 3 keeps the two bits barcode() tests: 1
        // above, 2 below.
        m_st.hriPosition = n % 48 & 3;
        break;
    case 'f':
        m_st.hriFontB = n % 48 == 1;
        break;
    case 'L':
        // The cap leaves room for at least one font A character; with a printable width of 576 the
        // margin can be at most 564.
        m_st.leftMargin = std::min(u16(at + 2), m_r.printableWidth - kFontAWidth);
        break;
    case 'W':
        m_st.areaWidth = u16(at + 2);
        break;
    case 'k':
        barcode(at, length);
        break;
    case 'v':
        rasterImage(at);
        break;
    case '(': {
        // The body skips the five header bytes (GS, '(', function letter, pL, pH), so body[0] is
        // cn for GS ( k and m for GS ( L.
        const QByteArrayView body = QByteArrayView(m_job).sliced(at + 5, length - 5);
        if (byte(at + 2) == 'k')
            twoDimensional(at, body);
        else if (byte(at + 2) == 'L')
            graphics(at, body);
        else
            skipped(at);
        break;
    }
    case '8':
        // GS 8 has a four-byte length field, so its body starts two bytes later than GS ( L's;
        // graphics() still sees m at body[0].
        graphics(at, QByteArrayView(m_job).sliced(at + 7, length - 7));
        break;
    case 'P':
    case 'a':
    case 'b':
        break; // motion units, automatic status back, smoothing: nothing on paper
    default:
        skipped(at);
        break;
    }
}

void Decoder::pictureLine(const QImage& image, const QString& label) {
    // Pending text is flushed before a new line is begun, so the picture gets a line of its own;
    // endLine leaves that line last in m_r.lines, and it is patched there below.
    flushPending();
    beginLine();
    m_line.pictures.append({image, 0, label});
    endLine();
    // Images move the paper by their own height, whatever the line spacing.
    m_r.lines.last().advance = image.height();
    // Cleared because the advance set above is the image height, not a feed that was asked for.
    m_r.lines.last().explicitFeed = false;
}

// The digits under or over a bar code, centred on it in the HRI font.
void Decoder::hriLine(const QString& text) {
    // This takes the last line's first picture as the bars, so it must run right after the bar
    // code's pictureLine.
    const Picture& bars = m_r.lines.last().pictures.first();
    PrintedLine l;
    l.style.fontB = m_st.hriFontB;
    l.areaWidth = area();
    const int w = m_st.hriFontB ? kFontBWidth : kFontAWidth;
    // Bars 200 dots wide at x 0 with 13 font A digits (156 dots) put the text at (200 - 156) / 2 =
    // 22; text wider than the bars starts at 0.
    int x = std::max(0, bars.x + (int(bars.image.width()) - w * int(text.size())) / 2);
    for (QChar c : text) {
        Cell cell;
        cell.text = c;
        cell.style.fontB = m_st.hriFontB;
        cell.x = x;
        x += w;
        l.cells.append(cell);
    }
    // HRI lines advance one text height whatever line spacing the job has set.
    l.advance = kTextHeight;
    appendLine(l);
}

void Decoder::barcode(qsizetype at, qint64 length) {
    const int m = byte(at + 2);
    // Systems 0..6 end with a NUL, so their data starts at at+3; systems 65..73 have a count byte
    // at at+3, so their data starts at at+4. Either way the data is length - 4 bytes.
    const QByteArray data = m <= 6 ? m_job.mid(at + 3, length - 4) : m_job.mid(at + 4, length - 4);
    const QString name = barcodeName(m);
    if (name.isEmpty()) {
        skipped(at);
        return;
    }
    const Symbol s = printer::barcode(m, data, m_st.barModule, m_st.barHeight);
    if (!s.error.isEmpty()) {
        problem(at,
                QStringLiteral("bar code %1 %2 not printed: %3").arg(name, quoted(data), s.error));
        return;
    }
    // A bar code that does not fit is reported and dropped as a whole, unlike raster images, which
    // are clipped.
    if (s.image.width() > area()) {
        problem(at, QStringLiteral("bar code %1 %2 is wider than the paper: not printed")
                        .arg(name, quoted(data)));
        return;
    }
    pictureLine(s.image, QStringLiteral("barcode %1 %2 %3x%4")
                             .arg(name, quoted(data))
                             .arg(s.image.width())
                             .arg(s.image.height()));
    // hriPosition 3 sets both bits and gives one HRI line on each side.
    if (m_st.hriPosition & 1) {
        hriLine(s.text); // placed from the bars' position, then moved above them
        m_r.lines.insert(m_r.lines.size() - 2, m_r.lines.takeLast());
    }
    if (m_st.hriPosition & 2)
        hriLine(s.text);
}

void Decoder::twoDimensional(qsizetype at, QByteArrayView body) {
    if (body.size() < 2) {
        problem(at, QStringLiteral("GS ( k without a function"));
        return;
    }
    const int cn = quint8(body[0]), fn = quint8(body[1]);
    const int n = body.size() > 2 ? quint8(body[2]) : 0;
    // Only cn 49 is drawn; for cn 48..54 the skip report names the symbology, and for any other
    // value it gives the number.
    if (cn != 49) {
        static const char* const names[] = {"PDF417",    "QR",    "MaxiCode",  "GS1 DataBar",
                                            "Composite", "Aztec", "DataMatrix"};
        const QString what = cn >= 48 && cn <= 54 ? QString::fromLatin1(names[cn - 48])
                                                  : QStringLiteral("symbol %1").arg(cn);
        skipped(at, QStringLiteral("GS ( k ") + what);
        return;
    }
    switch (fn) {
    case 65: // model: every model is drawn as a model 2 code
        break;
    case 67:
        m_st.qrModule = std::clamp(n, 1, 16);
        break;
    case 69:
        // Levels arrive as 48..51: n = 50 becomes 2, and a bare byte below 48 clamps to 0.
        m_st.qrLevel = std::clamp(n - 48, 0, 3);
        break;
    case 80:
        // body[2] is the m byte, so the stored data begins at body[3]; each store replaces earlier
        // data.
        m_st.qrData = body.size() > 3 ? body.sliced(3).toByteArray() : QByteArray();
        break;
    case 81: {
        // Printing uses the data, module size and level stored at this moment, so those commands
        // must come first; the stored data is not cleared here.
        const Symbol s = qrCode(m_st.qrData, m_st.qrModule, m_st.qrLevel);
        if (!s.error.isEmpty())
            problem(at, QStringLiteral("QR code not printed: %1").arg(s.error));
        else if (s.image.width() > area())
            problem(at, QStringLiteral("QR code is wider than the paper: not printed"));
        else
            pictureLine(
                s.image,
                QStringLiteral("qr %1 %2x%2").arg(quoted(m_st.qrData)).arg(s.image.width()));
        break;
    }
    default:
        skipped(at);
        break;
    }
}

void Decoder::graphics(qsizetype at, QByteArrayView body) {
    // fn is body[1] because body[0] is m; a body shorter than two bytes takes the skipped branch.
    const int fn = body.size() >= 2 ? quint8(body[1]) : -1;
    if (fn == 112) {
        // m fn a bx by c xL xH yL yH d...: a = 48 is one bit per dot.
        if (body.size() < 10 || quint8(body[2]) != 48) {
            skipped(at);
            return;
        }
        const auto b = [&](int i) { return quint8(body[i]); };
        // Only a scale byte of exactly 2 doubles the dots; any other value prints at 1.
        const int sx = b(3) == 2 ? 2 : 1, sy = b(4) == 2 ? 2 : 1;
        const int x = b(6) + 256 * b(7), y = b(8) + 256 * b(9);
        const QByteArrayView data = body.sliced(10);
        // A 100x3 image needs (100 + 7) / 8 * 3 = 39 bytes; with fewer bytes it is still stored,
        // and the missing rows are blank.
        if (qint64(x + 7) / 8 * y > data.size())
            problem(at, QStringLiteral("graphics of %1x%2 dots have only %3 bytes")
                            .arg(x)
                            .arg(y)
                            .arg(data.size()));
        // Storing replaces any earlier graphics; nothing reaches the paper until fn 50 or 2.
        m_st.graphics = fromRows(data, x, y, sx, sy, area());
    } else if (fn == 50 || fn == 2) {
        if (m_st.graphics.isNull())
            problem(at, QStringLiteral("no graphics stored to print"));
        else
            pictureLine(m_st.graphics, sizeLabel(m_st.graphics));
        // The store is emptied even after a print, so a second print reports that nothing is
        // stored.
        m_st.graphics = QImage();
    } else {
        skipped(at);
    }
}

void Decoder::rasterImage(qsizetype at) {
    // % 48 accepts both 0..3 and '0'..'3'; bit 0 doubles the width and bit 1 the height.
    const int m = byte(at + 3) % 48;
    // Width is counted in bytes, so widthBytes 48 gives 384 dots; both fields are little-endian.
    const int widthBytes = u16(at + 4), height = u16(at + 6);
    // A zero-sized image adds no line and moves no paper.
    if (widthBytes == 0 || height == 0)
        return;
    const QByteArrayView data =
        QByteArrayView(m_job).sliced(at + 8, qsizetype(widthBytes) * height);
    const QImage img =
        fromRows(data, widthBytes * 8, height, (m & 1) ? 2 : 1, (m & 2) ? 2 : 1, area());
    pictureLine(img, sizeLabel(img));
}

// ESC *: one stripe of columns, 8 or 24 dots tall, printed where the text would go. The
// 8-dot modes print each dot three dots tall, the single-density modes two dots wide.
void Decoder::bitImage(qsizetype at) {
    const int m = byte(at + 2);
    // Bit 5 selects the 24-dot modes, which have three bytes per column; the other modes have one.
    const bool tall = (m & 0x20) != 0;
    // m = 0 is 8 dots at single density, so each dot is 2 wide and 3 tall, giving a stripe 24 dots
    // high; m = 33 prints each dot 1 by 1.
    const int sx = (m & 1) ? 1 : 2, sy = tall ? 1 : 3;
    const int columns = u16(at + 3), bytesPerColumn = tall ? 3 : 1;
    beginLine();
    // beginLine runs first so that m_x is the current position; the stripe is clipped to the room
    // left in the area and dropped when there is none.
    const int room = area() - m_x;
    if (columns == 0 || room <= 0)
        return;
    QImage img = blankMono(std::min(columns * sx, room), 8 * bytesPerColumn * sy);
    for (int c = 0; c * sx < img.width(); ++c)
        for (int k = 0; k < bytesPerColumn; ++k) {
            // Column data follows ESC * m nL nH at at+5. In the 24-dot modes, bytes k = 0, 1, 2 of
            // a column hold its top, middle and bottom eight dots.
            const quint8 bits = byte(at + 5 + qint64(c) * bytesPerColumn + k);
            for (int bit = 0; bit < 8; ++bit) {
                if (!(bits & (0x80 >> bit)))
                    continue;
                const int y = (k * 8 + bit) * sy;
                for (int dy = 0; dy < sy; ++dy)
                    for (int dx = 0; dx < sx && c * sx + dx < img.width(); ++dx)
                        img.setPixel(c * sx + dx, y + dy, 1);
            }
        }
    // The stripe joins the current line at m_x without ending it, so later text continues to its
    // right.
    m_line.pictures.append({img, m_x, sizeLabel(img)});
    m_x += img.width();
}

} // namespace printer
