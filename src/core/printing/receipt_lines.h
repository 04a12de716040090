#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kivora {

// One line of paper as a receipt printer prints a job: where its characters start, how they
// look, or a cut.
struct ReceiptLine {
    bool cut = false;
    int indent = 0; // columns of the normal font before the first character
    QString chars;  // one entry per printed character
    int widthMul = 1;
    int heightMul = 1;
    bool bold = false;
    bool operator==(const ReceiptLine&) const = default;
    // The line on the grid of the normal font: a double-width character takes two columns.
    QString columns() const;
};

// Reads a job the till's document builders made (reset, alignment, emphasis, character size,
// text, line feeds, cut) the way the printer places it on paper `paperColumns` wide: long
// lines wrap, alignment moves whole characters. What the builders never send is skipped, so
// the staff see what the paper will show.
QList<ReceiptLine> readReceipt(const QByteArray& job, int paperColumns);

} // namespace kivora
