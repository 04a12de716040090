/*
 * Replays a job's printer commands through a small state machine that tracks alignment, emphasis
 * and character size, producing ReceiptLine values the way the printer fills its line buffer.
 * begin takes a line's style at its first character, put wraps past the paper width, and end sets
 * the indent from the alignment in force when the line ends.
 */
#include "receipt_lines.h"

namespace kivora {

// Example: "AB" at double width with indent 3 gives "   A B ".
QString ReceiptLine::columns() const {
    QString out(indent, QLatin1Char(' '));
    for (const QChar c : chars)
        out += c + QString(widthMul - 1, QLatin1Char(' '));
    return out;
}

namespace {
struct Reader {
    int columns;
    QList<ReceiptLine> out;
    int align = 0;
    bool bold = false;
    int widthMul = 1, heightMul = 1;
    ReceiptLine line;
    bool started = false;

    // Does nothing while a line is open, so a style change mid-line applies from the next line.
    void begin() {
        if (started)
            return;
        line = ReceiptLine{};
        line.widthMul = widthMul;
        line.heightMul = heightMul;
        line.bold = bold;
        started = true;
    }
    // The printer's line buffer: the style and alignment in force when the line is printed.
    void end() {
        begin();
        const int used = int(line.chars.size()) * line.widthMul;
        const int room = std::max(0, columns - used);
        const int step = line.widthMul;
        // Rounded down to whole characters: on 32 columns, five double-width characters use 10,
        // leaving 22; centring gives 11, rounded to 10.
        line.indent = align == 1 ? room / 2 / step * step : align == 2 ? room / step * step : 0;
        out.append(line);
        started = false;
    }
    void put(QChar c) {
        begin();
        if (int(line.chars.size() + 1) * line.widthMul > columns)
            end(), begin(); // the printer wraps a line longer than the paper
        line.chars += c;
    }
};
} // namespace

QList<ReceiptLine> readReceipt(const QByteArray& job, int paperColumns) {
    Reader r{std::max(1, paperColumns), {}, 0, false, 1, 1, {}, false};
    // Reads past the end give 0, so a command cut short is read with zero arguments.
    const auto at = [&](qsizetype i) { return i < job.size() ? quint8(job[i]) : 0; };
    for (qsizetype i = 0; i < job.size(); ++i) {
        const quint8 b = quint8(job[i]);
        if (b == 0x1B) {
            const quint8 cmd = at(i + 1);
            if (cmd == '@') {
                r.align = 0, r.bold = false, r.widthMul = r.heightMul = 1;
                i += 1;
            } else if (cmd == 'a') {
                // Accepts 0–2 and '0'–'2' alike: '1' is 49, and 49 % 48 % 3 = 1.
                r.align = at(i + 2) % 48 % 3;
                i += 2;
            } else if (cmd == 'E') {
                r.bold = at(i + 2) & 1;
                i += 2;
            } else {
                i += 1;
            }
        } else if (b == 0x1D) {
            const quint8 cmd = at(i + 1);
            if (cmd == '!') {
                const quint8 n = at(i + 2);
                // Bits 4–6 set the width, bits 0–2 the height, each plus one: 0x11 is double width
                // and height.
                r.widthMul = ((n >> 4) & 7) + 1;
                r.heightMul = (n & 7) + 1;
                i += 2;
            } else if (cmd == 'V') {
                // A started but empty line is dropped rather than printed blank before the cut.
                if (r.started && !r.line.chars.isEmpty())
                    r.end();
                r.started = false;
                ReceiptLine cut;
                cut.cut = true;
                r.out.append(cut);
                i += (at(i + 2) == 65 || at(i + 2) == 66) ? 3 : 2;
            } else {
                i += 2;
            }
        } else if (b == '\n') {
            r.end();
        } else if (b >= 0x20) {
            r.put(QChar(char16_t(b)));
        }
    }
    if (r.started && !r.line.chars.isEmpty())
        r.end();
    return r.out;
}

} // namespace kivora
