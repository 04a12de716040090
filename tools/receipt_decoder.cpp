/*
 * Turns a raw ESC/POS job into a Receipt of printed lines, markers and problem notes. run walks
 * the bytes: text bytes go to textByte, while command bytes are framed by frame and passed by
 * command to esc, fs, dle or gs, which update the PrinterState m_st. Text builds up in m_line
 * through beginLine and put. endLine positions the line and appendLine stores it, setting m_stop
 * once kMaxLines is reached, which ends the walk. A truncated command stops decoding with a
 * problem, and unknown ones are noted and skipped.
 */
#include "receipt_decoder.h"

#include "code_pages.h"
#include "escpos_framing.h"
#include "receipt_decoding.h"

namespace printer {

namespace {
constexpr quint8 HT = 0x09, LF = 0x0A, FF = 0x0C, CR = 0x0D, CAN = 0x18;
constexpr quint8 DLE = 0x10, ESC = 0x1B, FS = 0x1C;
// Default tab stops fall every eight font-A characters, in dots.
constexpr int kDefaultTab = 8 * kFontAWidth;
// A hostile job can ask for millions of blank lines in a few bytes; a real roll would have
// run out long before.
constexpr qsizetype kMaxLines = 20000;

// Only the low bit counts, so n = 1 and n = '1' (0x31) both turn a mode on.
bool on(int n) {
    return (n & 1) != 0;
}
} // namespace

// Paper of 58 mm or less prints 32 font-A characters a line, and wider paper prints 42.
int printableDots(int paperMm) {
    return paperMm <= 58 ? 32 * kFontAWidth : 42 * kFontAWidth;
}

QString PrintedLine::text() const {
    QString out;
    for (const Cell& c : cells)
        out += c.text;
    return out;
}

Decoder::Decoder(const QByteArray& job, int paperMm) : m_job(job) {
    // Any width above 58 mm is treated as 80.
    m_r.paperMm = paperMm <= 58 ? 58 : 80;
    m_r.printableWidth = printableDots(m_r.paperMm);
}

Receipt Decoder::run() {
    for (qsizetype i = 0; i < m_job.size() && !m_stop;) {
        const auto b = byte(i);
        if (!isCommandPrefix(b)) {
            // A double-byte character's second byte is never below 0x40: a command byte after
            // a first byte starts a command of its own, as the status answerer also reads it.
            const bool pair =
                m_st.kanji && b >= 0x80 && i + 1 < m_job.size() && byte(i + 1) >= 0x40;
            textByte(i);
            // A pair is consumed as one unit: textByte prints "?" for the first byte and the
            // second byte is skipped.
            i += pair ? 2 : 1;
            continue;
        }
        const Framing f = frame(m_job, i);
        if (f.kind == Framing::Truncated) {
            const QString name = commandName(m_job, i);
            // f.length is -1 when the command's size is unbounded, otherwise the total it needs.
            // Decoding stops at the first truncated command.
            problem(i, f.length < 0
                           ? QStringLiteral("%1 is cut short: the job ends inside it").arg(name)
                           : QStringLiteral("%1 needs %2 bytes, the job ends after %3")
                                 .arg(name)
                                 .arg(f.length)
                                 .arg(m_job.size() - i));
            break;
        }
        if (f.kind == Framing::Unknown) {
            problem(i, QStringLiteral("unknown command %1").arg(commandName(m_job, i)));
            // The unknown prefix and code are skipped, and the bytes after them are read again as
            // text or commands.
            i += f.length;
            continue;
        }
        command(i, f.length);
        i += f.length;
    }
    // A line that was begun but left empty, as after a lone HT, is not printed at the end.
    if (m_lineStarted && (!m_line.cells.isEmpty() || !m_line.pictures.isEmpty()))
        endLine();
    return m_r;
}

void Decoder::problem(qsizetype at, const QString& what) {
    m_r.problems << QStringLiteral("offset %1: %2").arg(at).arg(what);
}

// Commands the printer knows but this picture does not show: said once per job, with how
// often they came, so a receipt full of them stays readable.
void Decoder::skipped(qsizetype at, QString name) {
    if (name.isEmpty())
        name = commandName(m_job, at);
    // m_skipped maps a command name to the index of its problem entry and a count. A repeat
    // increments the count and rewrites that same entry, so the problems list does not grow.
    auto it = m_skipped.find(name);
    if (it == m_skipped.end()) {
        m_skipped.insert(name, {int(m_r.problems.size()), 1});
        problem(at, QStringLiteral("%1 skipped (not drawn)").arg(name));
        return;
    }
    const int times = ++it->second;
    QString& text = m_r.problems[it->first];
    text = text.section(QStringLiteral(" (not drawn)"), 0, 0) +
           QStringLiteral(" (not drawn, %1 times)").arg(times);
}

int Decoder::area() const {
    // The area is the printable width less the left margin, capped by an area width when one is
    // set (above 0), and never narrower than one font-A character.
    const int rest = m_r.printableWidth - m_st.leftMargin;
    const int width = m_st.areaWidth > 0 ? std::min(m_st.areaWidth, rest) : rest;
    return std::max(width, kFontAWidth);
}

void Decoder::setBold() {
    // Bold stays on while either ESC E or ESC G is on, so clearing one keeps bold if the other is
    // set.
    m_st.style.bold = m_st.emphasized || m_st.doubleStrike;
}

void Decoder::beginLine() {
    // Does nothing if a line is open, so a line keeps the style, alignment, orientation and area
    // it had at its first byte.
    if (m_lineStarted)
        return;
    m_line = PrintedLine();
    m_line.style = m_st.style;
    m_line.align = m_st.align;
    m_line.upsideDown = m_st.upsideDown;
    m_line.areaWidth = area();
    m_margin = m_st.leftMargin; // a margin set mid-line counts from the next line
    m_lineStarted = true;
    m_x = 0;
}

void Decoder::put(const QString& text) {
    beginLine();
    // A combining mark (the tone marks of a Vietnamese table) prints over the letter before.
    if (text.size() == 1 && text[0].isMark() && !m_line.cells.isEmpty()) {
        m_line.cells.last().text += text;
        return;
    }
    Cell cell;
    cell.text = text;
    cell.style = m_st.style;
    const int width = cell.width();
    // A cell that does not fit wraps to a new line, unless it is the first on the line, which is
    // kept even when it is wider than the area.
    if (m_x + width > m_line.areaWidth && m_x > 0) {
        endLine(); // the printer wraps what does not fit
        beginLine();
    }
    cell.x = m_x;
    m_line.cells.append(cell);
    // Character spacing grows with double width.
    m_x += width + m_st.charSpacing * m_st.style.widthMul;
}

// Prints the line being built and moves the paper: by `explicitFeed` dots when given, else by
// the line spacing or the tallest thing on the line.
void Decoder::endLine(int explicitFeed) {
    // An LF with nothing before it still opens a line, so that line takes the current state and
    // feeds paper.
    beginLine();
    int used = 0, content = 0;
    // used is the rightmost dot reached, and content is the height of the tallest cell or picture.
    for (const Cell& c : m_line.cells) {
        used = std::max(used, c.x + c.width());
        content = std::max(content, kTextHeight * c.style.heightMul);
    }
    for (const Picture& p : m_line.pictures) {
        used = std::max(used, p.x + int(p.image.width()));
        content = std::max(content, int(p.image.height()));
    }
    const bool empty = m_line.cells.isEmpty() && m_line.pictures.isEmpty();
    // Alignment moves whole character cells, the way the printer's line buffer is filled.
    const int step = m_line.cells.isEmpty() ? 1 : m_line.cells.first().width();
    const int room = std::max(0, m_line.areaWidth - used);
    // For example, with room of 100 and cells 12 dots wide, a centred line moves 100 / 2 = 50,
    // rounded down to 48, and a right-aligned line moves 96.
    const int offset = m_line.align == 1   ? room / 2 / step * step
                       : m_line.align == 2 ? room / step * step
                                           : 0;
    for (Cell& c : m_line.cells)
        c.x += m_margin + offset;
    for (Picture& p : m_line.pictures)
        p.x += m_margin + offset;
    if (explicitFeed >= 0) {
        m_line.advance = explicitFeed;
        m_line.explicitFeed = true;
    } else if (empty) {
        m_line.advance = m_st.customSpacing ? m_st.spacing : kTextHeight * m_line.style.heightMul;
        m_line.explicitFeed = m_st.customSpacing;
    } else {
        // A line with content feeds at least the height of its tallest item, so large text is not
        // overlapped by the next line.
        m_line.advance = std::max(m_st.spacing, content);
        m_line.explicitFeed = m_st.customSpacing;
    }
    m_lineStarted = false;
    m_x = 0;
    appendLine(m_line);
}

void Decoder::appendLine(const PrintedLine& line) {
    m_r.lines.append(line);
    // Once kMaxLines lines are stored, one problem is added and m_stop is set; run and ESC d check
    // it before going on.
    if (m_r.lines.size() >= kMaxLines && !m_stop) {
        m_r.problems << QStringLiteral("more than %1 lines: the rest of the job is not drawn")
                            .arg(kMaxLines);
        m_stop = true;
    }
}

void Decoder::flushPending() {
    // Unlike endLine, an open line that is empty is dropped instead of feeding paper.
    if (m_lineStarted && (!m_line.cells.isEmpty() || !m_line.pictures.isEmpty()))
        endLine();
    m_lineStarted = false;
}

void Decoder::event(PrintedLine::Kind kind) {
    PrintedLine l;
    l.kind = kind;
    // Markers take no paper.
    l.advance = 0;
    appendLine(l);
}

void Decoder::cut(bool partial, int feed) {
    // Pending text is printed first so the cut falls below it; the cut itself feeds 30 dots plus
    // `feed`.
    flushPending();
    PrintedLine l;
    l.kind = PrintedLine::Cut;
    l.partialCut = partial;
    l.advance = 30 + feed;
    appendLine(l);
    ++m_r.cuts;
}

void Decoder::textByte(qsizetype at) {
    const quint8 b = byte(at);
    if (b == LF) {
        endLine();
    } else if (b == HT) {
        beginLine();
        // With no stops set, x moves to the next multiple of kDefaultTab, so an x of 2.5 tab
        // widths goes to 3. With stops set, x moves to the first stop beyond it. When no stop lies
        // beyond x, or the stop is outside the area, x stays where it is.
        const QList<int> stops = m_st.tabs;
        int next = -1;
        if (stops.isEmpty()) {
            next = (m_x / kDefaultTab + 1) * kDefaultTab;
        } else {
            for (int s : stops)
                if (s > m_x) {
                    next = s;
                    break;
                }
        }
        if (next > 0 && next < m_line.areaWidth)
            m_x = next;
    } else if (b == CR || b == FF || b == CAN) {
        // CR is followed by the LF that ends the line; FF and CAN only act in page mode.
    } else if (b < 0x20 || b == 0x7F) {
        // Any other control byte prints nothing, and each one is reported.
        problem(at, QStringLiteral("control byte 0x%1").arg(b, 2, 16, QLatin1Char('0')));
    } else if (m_st.kanji && b >= 0x80) {
        // This is reported once per job, but every double-byte character still prints one "?".
        if (!std::exchange(m_kanjiReported, true))
            problem(at, QStringLiteral("double-byte characters are printed as \"?\""));
        put(QStringLiteral("?"));
    } else {
        // The current code page and national set decide which character the byte prints as.
        put(QString(decodeByte(b, m_st.codePage, m_st.internationalSet)));
    }
}

void Decoder::command(qsizetype at, qint64 length) {
    // Only complete commands reach here, so any prefix other than ESC, FS or DLE is GS.
    switch (byte(at)) {
    case ESC:
        esc(at, length);
        break;
    case FS:
        fs(at);
        break;
    case DLE:
        dle(at);
        break;
    default:
        gs(at, length);
        break;
    }
}

void Decoder::esc(qsizetype at, qint64 length) {
    const char code = char(byte(at + 1));
    // n is the first parameter byte, or 0 for two-byte commands.
    const int n = length >= 3 ? byte(at + 2) : 0;
    switch (code) {
    case '@':
        // Only the printer state is reset: a line already begun keeps what beginLine took, and its
        // position m_x stays.
        m_st = PrinterState();
        break;
    case '!':
        // Bit 0 selects font B, bit 3 emphasized, bit 4 double height, bit 5 double width and bit
        // 7 underline.
        m_st.style.fontB = on(n);
        m_st.emphasized = (n & 0x08) != 0;
        m_st.style.heightMul = (n & 0x10) ? 2 : 1;
        m_st.style.widthMul = (n & 0x20) ? 2 : 1;
        m_st.style.underline = (n & 0x80) ? 1 : 0;
        setBold();
        break;
    case '-':
        // n % 48 accepts 0 to 2 given either as bytes or as digits: 49 ('1') gives 1, while 3
        // gives no underline.
        m_st.style.underline = n % 48 <= 2 ? n % 48 : 0;
        break;
    case 'E':
        m_st.emphasized = on(n);
        setBold();
        break;
    case 'G':
        m_st.doubleStrike = on(n);
        setBold();
        break;
    case 'M':
        m_st.style.fontB = n % 48 == 1 || n % 48 == 2;
        break;
    case 'a':
        m_st.align = n % 48 % 3; // 0/1/2 or '0'/'1'/'2'
        break;
    case 'd':
        // Each of the n feeds ends a line, and empty lines feed by the current spacing.
        for (int k = 0; k < n && !m_stop; ++k)
            endLine();
        break;
    case 'J':
        // Ends the current line with a feed of exactly n dots.
        endLine(n);
        break;
    case '2':
        m_st.spacing = kTextHeight;
        m_st.customSpacing = false;
        break;
    case '3':
        m_st.spacing = n;
        m_st.customSpacing = true;
        break;
    case 't':
        if (!hasCodePage(n))
            problem(at, QStringLiteral("character table %1 is not known: PC437 is used").arg(n));
        // An unknown table falls back to table 0.
        m_st.codePage = hasCodePage(n) ? n : 0;
        break;
    case 'R':
        if (!hasInternationalSet(n))
            problem(at, QStringLiteral("international character set %1 is not known").arg(n));
        m_st.internationalSet = hasInternationalSet(n) ? n : 0;
        break;
    case 'p':
        event(PrintedLine::Drawer);
        break;
    case 'V':
        m_st.style.rotated = n % 48 == 1 || n % 48 == 2;
        break;
    case '{':
        m_st.upsideDown = on(n);
        break;
    case '$':
        // Sets an absolute position in dots, counted from the line's margin; a position outside
        // the area is ignored.
        if (const int x = u16(at + 2); x < area()) {
            beginLine();
            m_x = x;
        }
        break;
    case '\\':
        // Moves relative to x by a signed 16-bit value, so 0xFFF4 moves 12 dots left. A result
        // before the start or outside the area is ignored.
        if (const int x = m_x + qint16(quint16(u16(at + 2))); x >= 0 && x < area()) {
            beginLine();
            m_x = x;
        }
        break;
    case ' ':
        m_st.charSpacing = n;
        break;
    case 'D': {
        m_st.tabs.clear();
        // Stops count in characters of the font in force now, spacing included.
        const int unit = ((m_st.style.fontB ? kFontBWidth : kFontAWidth) + m_st.charSpacing) *
                         m_st.style.widthMul;
        // Stops are stored in dots, so ESC D 8 16 0 gives stops at 8 and 16 units. The loop ends
        // at the NUL or at the framed length, which leaves out a stop that did not ascend.
        for (qint64 i = 2; i < length && byte(at + i) != 0; ++i)
            m_st.tabs.append(byte(at + i) * unit);
        break;
    }
    case '*':
        bitImage(at);
        break;
    case 'i':
    case 'm':
        // ESC i and ESC m are both recorded as partial cuts with no extra feed.
        cut(true, 0);
        break;
    case '=':
    case 'c':
    case 'U':
    case '<':
    case 'r':
        break; // peripheral choice, panel and sensor set-up, print direction: nothing printed
    default:
        skipped(at);
        break;
    }
}

void Decoder::fs(qsizetype at) {
    switch (byte(at + 1)) {
    case '&':
        // Kanji mode changes how textByte and run read bytes of 0x80 and above.
        m_st.kanji = true;
        break;
    case '.':
        m_st.kanji = false;
        break;
    case 'C':
        break; // which double-byte code system: only matters in Kanji mode
    default:
        skipped(at);
        break;
    }
}

void Decoder::dle(qsizetype at) {
    const int fn = byte(at + 1);
    // DLE EOT leaves a status marker, and DLE DC4 with fn 1 leaves a drawer marker.
    if (fn == 0x04)
        event(PrintedLine::Status);
    else if (fn == 0x14 && byte(at + 2) == 1)
        event(PrintedLine::Drawer);
    else
        skipped(at);
}

Receipt decode(const QByteArray& job, int paperMm) {
    // A fresh Decoder is made for each job, so no state carries over from one job to the next.
    return Decoder(job, paperMm).run();
}

} // namespace printer
