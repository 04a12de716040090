#pragma once

#include "bill_template.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace kivora {

// One item of the bill as printed.
struct MonIn {
    double gia = 0; // unit price
    qint64 sl = 0;  // quantity
    QString ten;    // name as printed
};

// One laid-out print line: the text already padded to the paper's width.
struct DongIn {
    QString chu;
    bool dam = false;
    bool to = false;
    bool operator==(const DongIn&) const = default;
};

enum class PrintBtnState { idle, printing, ok, error };

// Characters per line for the paper ("K58": 32, else 42), halved for large lines.
int cotCua(const QString& khoGiay, bool to);

// Lays the bill out by the template: single texts aligned with spaces, value lines in two
// columns (falling back to two lines when they do not fit), items as a table.
QList<DongIn> dungDongIn(const MauHoaDon& mau, const QHash<QString, QString>& values,
                         const QList<MonIn>& items);

// The ESC/POS bytes of laid-out lines, `feed` empty lines and a cut.
QByteArray buildTheoMau(const QList<DongIn>& lines, int feed);

} // namespace kivora
