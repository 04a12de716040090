#pragma once

#include "bill_template.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace kivora {

// One item of the bill as printed.
struct PrintItem {
    double price = 0; // unit price
    qint64 qty = 0;   // quantity
    QString name;     // name as printed
};

// One laid-out print line: the text already padded to the paper's width.
struct PrintLine {
    QString text;
    bool bold = false;
    bool large = false;
    bool operator==(const PrintLine&) const = default;
};

enum class PrintBtnState { idle, printing, ok, error };

// Characters per line for the paper ("K58": 32, else 42), halved for large lines.
int columnsFor(const QString& paper, bool large);

// Lays the bill out by the template: single texts aligned with spaces, value lines in two
// columns (falling back to two lines when they do not fit), items as a table.
QList<PrintLine> layOutBill(const BillTemplate& billTemplate, const QHash<QString, QString>& values,
                            const QList<PrintItem>& items);

// The ESC/POS bytes of laid-out lines, `feed` empty lines and a cut.
QByteArray buildTemplatedBill(const QList<PrintLine>& lines, int feed);

} // namespace kivora
