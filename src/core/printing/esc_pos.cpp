/*
 * Builds ESC/POS byte streams: each formatting call appends a three-byte command to bytes, and
 * text goes through fold() and byteOf() before it is appended. foldTable() turns the vowel classes
 * below into one lookup from each marked letter to its base letter, built on first use.
 */
#include "esc_pos.h"

#include <QHash>

namespace kivora {

namespace {
// Vietnamese vowels with tone and shape marks, by the base letter they fold to.
const std::pair<const char16_t*, char16_t> kClasses[] = {
    {u"àáạảãâầấậẩẫăằắặẳẵ", u'a'},
    {u"ÀÁẠẢÃÂẦẤẬẨẪĂẰẮẶẲẴ", u'A'},
    {u"èéẹẻẽêềếệểễ", u'e'},
    {u"ÈÉẸẺẼÊỀẾỆỂỄ", u'E'},
    {u"ìíịỉĩ", u'i'},
    {u"ÌÍỊỈĨ", u'I'},
    {u"òóọỏõôồốộổỗơờớợởỡ", u'o'},
    {u"ÒÓỌỎÕÔỒỐỘỔỖƠỜỚỢỞỠ", u'O'},
    {u"ùúụủũưừứựửữ", u'u'},
    {u"ÙÚỤỦŨƯỪỨỰỬỮ", u'U'},
    {u"ỳýỵỷỹ", u'y'},
    {u"ỲÝỴỶỸ", u'Y'},
    {u"đ", u'd'},
    {u"Đ", u'D'},
};

const QHash<char16_t, char16_t>& foldTable() {
    // A function-local static is initialised once, on first use, even when several threads call
    // it.
    static const QHash<char16_t, char16_t> table = [] {
        QHash<char16_t, char16_t> t;
        for (const auto& [chars, base] : kClasses)
            for (const char16_t* p = chars; *p; ++p)
                t.insert(*p, base);
        return t;
    }();
    return table;
}
} // namespace

EscPos::EscPos() : bytes("\x1b\x40", 2) {}

EscPos& EscPos::align(int n) {
    bytes += '\x1b';
    bytes += 'a';
    bytes += char(n);
    return *this;
}

EscPos& EscPos::bold(bool on) {
    bytes += '\x1b';
    bytes += 'E';
    bytes += char(on ? 1 : 0);
    return *this;
}

EscPos& EscPos::size(int n) {
    bytes += '\x1d';
    bytes += '!';
    bytes += char(n);
    return *this;
}

EscPos& EscPos::line(const QString& text) {
    bytes += enc(text);
    bytes += '\n';
    return *this;
}

EscPos& EscPos::row(const QString& left, const QString& right) {
    const QString l = fold(left), r = fold(right);
    // The gap is at least one space: with a 30-character left and a 20-character right the
    // computed -8 becomes 1, and the line runs past kRowWidth.
    const qsizetype gap = std::clamp<qsizetype>(kRowWidth - l.size() - r.size(), 1, kRowWidth);
    return line(l + QString(gap, QLatin1Char(' ')) + r);
}

EscPos& EscPos::cut() {
    bytes += '\x1d';
    bytes += 'V';
    bytes += '\0';
    return *this;
}

QString EscPos::fold(const QString& text) {
    const auto& table = foldTable();
    QString out = text;
    // Works per UTF-16 unit; every table entry is a single unit, and base letters are not in the
    // table, so folding twice changes nothing.
    for (QChar& c : out) {
        const auto it = table.constFind(c.unicode());
        if (it != table.cend())
            c = QChar(*it);
    }
    return out;
}

QByteArray EscPos::enc(const QString& text) {
    QByteArray out;
    const QString folded = fold(text);
    out.reserve(folded.size());
    // toUcs4 joins surrogate pairs, so a character outside the BMP becomes one "?" rather than
    // two.
    for (char32_t cp : folded.toUcs4())
        out += byteOf(cp);
    return out;
}

char EscPos::byteOf(char32_t cp) {
    // C0 controls (line feed, ESC, GS, ...), DEL and the C1 controls: a name holding GS V 0
    // would otherwise cut the paper in the middle of a bill.
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    // Code points 0xA0 to 0xFF pass through as single bytes.
    return control || cp >= 256 ? '?' : char(cp);
}

} // namespace kivora
