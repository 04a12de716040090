/*
 * Finds where each ESC, GS, FS or DLE command in a print job ends, so callers can tell parameter
 * bytes from text. frame dispatches on the prefix byte to one length function per prefix. Each of
 * these reads parameters through Reader, which indexes from the command's first byte. It answers
 * Complete with the full length, Truncated when the job ends too soon, or Unknown with the bytes
 * to skip. statusQueries walks a growing job with frame from an offset the caller keeps, and
 * commandName formats a command's first bytes for messages.
 */
#include "escpos_framing.h"

namespace printer {

namespace {
constexpr quint8 DLE = 0x10, ESC = 0x1B, FS = 0x1C, GS = 0x1D;

// Reads bytes counted from the command's first byte `m_at`; has(k) is true when byte k of the
// command is in the job. u16 and u32 are little-endian: bytes 0x10 0x01 give 16 + 256 = 272.
class Reader {
public:
    Reader(QByteArrayView job, qsizetype at) : m_job(job), m_at(at) {}
    bool has(qint64 offset) const { return m_at + offset < m_job.size(); }
    quint8 at(qint64 offset) const { return quint8(m_job[m_at + offset]); }
    qint64 u16(qint64 offset) const { return at(offset) + 256 * qint64(at(offset + 1)); }
    qint64 u32(qint64 offset) const { return u16(offset) + 65536 * u16(offset + 2); }

    // A command of `n` bytes: whole when the job holds them all.
    Framing fixed(qint64 n) const {
        // Truncated keeps n, so the caller can report how many bytes the command needed.
        return m_at + n <= m_job.size() ? Framing{Framing::Complete, n}
                                        : Framing{Framing::Truncated, n};
    }
    // Runs up to and including the first NUL from `offset` on.
    Framing toNul(qint64 offset) const {
        for (qint64 i = offset; has(i); ++i)
            if (at(i) == 0)
                return {Framing::Complete, i + 1};
        return {Framing::Truncated, -1};
    }

private:
    QByteArrayView m_job;
    qsizetype m_at;
};

// ESC D: up to 32 ascending stops and a NUL; a stop not above the one before ends the list
// and is printed as data, as the printer does.
Framing tabStops(const Reader& r) {
    // ESC D 8 16 0 ends at the NUL, for a length of 5. ESC D 8 4 stops at the 4, for a length of
    // 3, so the 4 is left to be read as text. A 33rd non-zero parameter byte also ends the list
    // without being counted.
    int previous = 0;
    for (qint64 i = 2; i < 2 + 33; ++i) {
        if (!r.has(i))
            return {Framing::Truncated, -1};
        const int n = r.at(i);
        if (n == 0)
            return {Framing::Complete, i + 1};
        if (n <= previous || i == 2 + 32)
            return {Framing::Complete, i};
        previous = n;
    }
    return {Framing::Complete, 2 + 32};
}

// ESC & y c1 c2 [x d1...d(y*x)]...: one width byte and its columns per character defined.
Framing userCharacters(const Reader& r) {
    // Each character from c1 to c2 takes one width byte x and y*x data bytes. With y = 3 and two
    // characters of width 12, i runs 5, 42, 79, so the command is 79 bytes. When c1 > c2 only the
    // 5 header bytes count.
    if (!r.has(4))
        return {Framing::Truncated, -1};
    const int y = r.at(2), c1 = r.at(3), c2 = r.at(4);
    qint64 i = 5;
    for (int c = c1; c <= c2; ++c) {
        if (!r.has(i))
            return {Framing::Truncated, -1};
        i += 1 + qint64(y) * r.at(i);
    }
    return r.fixed(i);
}

// FS q n [xL xH yL yH d...]...: n images, each with its size in front.
Framing nvImages(const Reader& r) {
    // Each image's four size bytes must be present before its size is read. The products come from
    // qint64 u16 values, so large sizes do not overflow int.
    if (!r.has(2))
        return {Framing::Truncated, -1};
    qint64 i = 3;
    for (int k = 0; k < r.at(2); ++k) {
        if (!r.has(i + 3))
            return {Framing::Truncated, -1};
        i += 4 + r.u16(i) * r.u16(i + 2) * 8;
    }
    return r.fixed(i);
}

// Fixed lengths count the prefix and code: 2 for a bare command, 3 with one parameter byte, and so
// on.
Framing escLength(const Reader& r) {
    switch (r.at(1)) {
    case '@':
    case '2':
    case '<':
    case 'L':
    case 'S':
    case 'i':
    case 'm':
    case 'v':
    case 0x0C:
        return r.fixed(2);
    case ' ':
    case '!':
    case '%':
    case '-':
    case '3':
    case '=':
    case '?':
    case 'E':
    case 'G':
    case 'J':
    case 'K':
    case 'M':
    case 'R':
    case 'T':
    case 'U':
    case 'V':
    case 'a':
    case 'd':
    case 'e':
    case 'r':
    case 't':
    case 'u':
    case '{':
        return r.fixed(3);
    case '$':
    case '\\':
    case 'c':
        return r.fixed(4);
    case 'p':
        return r.fixed(5);
    case 'W':
        return r.fixed(10);
    case '(':
        // ESC ( fn pL pH carries a 16-bit count of the bytes that follow, so the length is 5 + pL
        // + 256 * pH.
        return r.has(4) ? r.fixed(5 + r.u16(3)) : Framing{Framing::Truncated, -1};
    case '*': {
        if (!r.has(4))
            return {Framing::Truncated, -1};
        const qint64 columns = r.u16(3);
        // Bit 0x20 of m picks the 24-dot modes, which take three bytes per column: m = 33 with 100
        // columns gives 5 + 300 = 305.
        return r.fixed(5 + ((r.at(2) & 0x20) ? 3 * columns : columns));
    }
    case 'D':
        return tabStops(r);
    case '&':
        return userCharacters(r);
    default:
        // Only the prefix and code byte are skipped, so any parameters an unknown command has are
        // then framed as text or as commands of their own.
        return {Framing::Unknown, 2};
    }
}

Framing gsLength(const Reader& r) {
    switch (r.at(1)) {
    case ':':
    case 'c':
        return r.fixed(2);
    case '!':
    case '/':
    case 'B':
    case 'E':
    case 'H':
    case 'I':
    case 'T':
    case 'a':
    case 'b':
    case 'f':
    case 'h':
    case 'j':
    case 'r':
    case 'w':
        return r.fixed(3);
    case '$':
    case 'L':
    case 'P':
    case 'W':
    case '\\':
        return r.fixed(4);
    case '^':
        return r.fixed(5);
    case 'V': {
        if (!r.has(2))
            return {Framing::Truncated, 3};
        const int m = r.at(2);
        // GS V m with m of 0, 1, '0' or '1' is a bare cut of 3 bytes; any other m takes a feed
        // byte, for 4.
        return r.fixed(m <= 1 || m == '0' || m == '1' ? 3 : 4);
    }
    case '(':
        return r.has(4) ? r.fixed(5 + r.u16(3)) : Framing{Framing::Truncated, -1};
    case '8':
        if (!r.has(2))
            return {Framing::Truncated, -1};
        if (r.at(2) != 'L')
            return {Framing::Unknown, 2};
        // GS 8 L carries a 32-bit little-endian count after the 'L', so the length is 7 + count.
        return r.has(6) ? r.fixed(7 + r.u32(3)) : Framing{Framing::Truncated, -1};
    case '*':
        // GS * x y is followed by x * y * 8 data bytes after its four-byte header.
        return r.has(3) ? r.fixed(4 + qint64(r.at(2)) * r.at(3) * 8)
                        : Framing{Framing::Truncated, -1};
    case 'v':
        if (!r.has(2))
            return {Framing::Truncated, -1};
        if (r.at(2) != '0')
            return {Framing::Unknown, 2};
        // GS v 0 m xL xH yL yH is followed by width bytes times height after the 8-byte header.
        return r.has(7) ? r.fixed(8 + r.u16(4) * r.u16(6)) : Framing{Framing::Truncated, -1};
    case 'k': {
        if (!r.has(2))
            return {Framing::Truncated, -1};
        const int m = r.at(2);
        // For m from 0 to 6 the data runs to a NUL; higher m give a length byte at offset 3.
        if (m <= 6)
            return r.toNul(3);
        return r.has(3) ? r.fixed(4 + r.at(3)) : Framing{Framing::Truncated, -1};
    }
    case 'C': // counter printing: three fixed forms
        if (!r.has(2))
            return {Framing::Truncated, -1};
        switch (r.at(2)) {
        case '0':
            return r.fixed(5);
        case '1':
            return r.fixed(9);
        case '2':
            return r.fixed(5);
        default:
            return {Framing::Unknown, 2};
        }
    case 'g':
        if (!r.has(2))
            return {Framing::Truncated, -1};
        return r.at(2) == '0' || r.at(2) == '2' ? r.fixed(6) : Framing{Framing::Unknown, 2};
    case 'z':
        return r.fixed(5);
    default:
        return {Framing::Unknown, 2};
    }
}

Framing fsLength(const Reader& r) {
    switch (r.at(1)) {
    case '&':
    case '.':
        return r.fixed(2);
    case '!':
    case '-':
    case 'C':
    case 'W':
        return r.fixed(3);
    case 'S':
    case '?':
    case 'p':
        return r.fixed(4);
    case '2':
        return r.fixed(4 + 72);
    case '(':
        return r.has(4) ? r.fixed(5 + r.u16(3)) : Framing{Framing::Truncated, -1};
    case 'q':
        return nvImages(r);
    default:
        return {Framing::Unknown, 2};
    }
}

Framing dleLength(const Reader& r) {
    switch (r.at(1)) {
    case 0x04: // DLE EOT n, and the two forms with a sub-parameter
        if (!r.has(2))
            return {Framing::Truncated, 3};
        return r.fixed(r.at(2) == 7 || r.at(2) == 8 ? 4 : 3);
    case 0x05:
        return r.fixed(3);
    case 0x14:
        if (!r.has(2))
            return {Framing::Truncated, -1};
        // DLE DC4 fn takes ten bytes when fn is 8 and five otherwise.
        return r.fixed(r.at(2) == 8 ? 10 : 5);
    default:
        return {Framing::Unknown, 2};
    }
}
} // namespace

bool isCommandPrefix(quint8 b) {
    return b == ESC || b == GS || b == FS || b == DLE;
}

Framing frame(QByteArrayView job, qsizetype at) {
    const Reader r(job, at);
    // A lone prefix at the end of the job needs at least a code byte.
    if (!r.has(1))
        return {Framing::Truncated, 2};
    switch (r.at(0)) {
    case ESC:
        return escLength(r);
    case GS:
        return gsLength(r);
    case FS:
        return fsLength(r);
    case DLE:
        return dleLength(r);
    default:
        // This byte is not a prefix: skip one byte.
        return {Framing::Unknown, 1};
    }
}

QList<int> statusQueries(QByteArrayView job, qsizetype& scanned) {
    // Non-prefix bytes are passed one at a time. A truncated command breaks without moving
    // `scanned`, so the next call frames it again from its start once more bytes are in. Unknown
    // commands advance by their skip length, which is never zero. Only a complete DLE EOT yields
    // its n, including the four-byte forms for 7 and 8.
    QList<int> queries;
    while (scanned < job.size()) {
        if (!isCommandPrefix(quint8(job[scanned]))) {
            ++scanned;
            continue;
        }
        const Framing f = frame(job, scanned);
        if (f.kind == Framing::Truncated)
            break;
        if (f.kind == Framing::Complete && quint8(job[scanned]) == DLE &&
            quint8(job[scanned + 1]) == 0x04)
            queries << quint8(job[scanned + 2]);
        scanned += f.length;
    }
    return queries;
}

QString commandName(QByteArrayView job, qsizetype at) {
    // b returns -1 past the end of the job. code() turns that into an empty string, and trimmed()
    // then drops the trailing space, so a lone ESC at the end is named "ESC".
    const auto b = [&](qsizetype i) { return at + i < job.size() ? quint8(job[at + i]) : -1; };
    QString name;
    switch (b(0)) {
    case ESC:
        name = QStringLiteral("ESC");
        break;
    case GS:
        name = QStringLiteral("GS");
        break;
    case FS:
        name = QStringLiteral("FS");
        break;
    case DLE:
        name = QStringLiteral("DLE");
        break;
    default:
        return QStringLiteral("0x%1").arg(b(0), 2, 16, QLatin1Char('0'));
    }
    const auto code = [](int c) {
        if (c < 0)
            return QString();
        if (c == 0x04)
            return QStringLiteral("EOT");
        if (c == 0x05)
            return QStringLiteral("ENQ");
        if (c == 0x14)
            return QStringLiteral("DC4");
        if (c == 0x0C)
            return QStringLiteral("FF");
        if (c == ' ')
            return QStringLiteral("SP");
        if (c > 0x20 && c < 0x7F)
            return QString(QChar(c));
        return QStringLiteral("0x%1").arg(c, 2, 16, QLatin1Char('0'));
    };
    name += QLatin1Char(' ') + code(b(1));
    const int c1 = b(1);
    // The '(' forms of ESC, GS and FS, and GS 8 and GS v, are named with their third byte too, as
    // in GS ( k or GS v 0.
    if ((c1 == '(' && b(0) != DLE) || (b(0) == GS && (c1 == '8' || c1 == 'v')))
        name += QLatin1Char(' ') + code(b(2));
    return name.trimmed();
}

} // namespace printer
