#pragma once

#include <QByteArray>
#include <QString>

namespace kivora {

// Builds the byte stream of one printed document for an ESC/POS printer. Text is folded to
// plain ASCII letters first (the printers have no Vietnamese code page); what still does not
// fit in one byte becomes "?", and so does every control character: printer commands come
// only from this builder, never from a product name, a note or a customer's name.
class EscPos {
public:
    static constexpr int kRowWidth = 42;

    EscPos(); // starts with ESC @ (reset)

    EscPos& align(int n);
    EscPos& bold(bool on);
    EscPos& size(int n);
    EscPos& line(const QString& text);
    EscPos& row(const QString& left, const QString& right);
    EscPos& cut();

    // The document so far; builders may append raw sequences to it.
    QByteArray bytes;

    static QString fold(const QString& text);
    static QByteArray enc(const QString& text);
    // The byte a code point of text goes out as: itself when it is a printable character
    // below 256, else "?".
    static char byteOf(char32_t codePoint);
};

} // namespace kivora
