#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace printer {

// One printed line as the paper shows it.
struct PrintedLine {
    QString text;  // the line's bytes as Latin-1 characters
    int align = 0; // 0 left, 1 centre, 2 right
    bool bold = false;
    bool doubleWidth = false;
    bool doubleHeight = false;
    bool cut = false; // a cut mark instead of text
};

struct Receipt {
    QList<PrintedLine> lines;
    QStringList problems; // unknown commands and stray control bytes, with their offsets
    int cuts = 0;
};

// Reads an ESC/POS job. Commands it does not know are reported, never guessed at.
Receipt decode(const QByteArray& job);

// The receipt as text: alignment applied within `columns`, attributes marked at the right.
QString renderText(const Receipt& r, int columns);

} // namespace printer
