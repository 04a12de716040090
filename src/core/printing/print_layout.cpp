/*
 * Lays a bill out as fixed-width text lines and then turns them into ESC/POS bytes. layOutBill
 * walks the template lines in order and chooses a layout by each line's key. It appends through
 * Layout, whose widths come from columnsFor for the paper and size. buildTemplatedBill then emits
 * bold and size commands only where they change between lines, restores both at the end, feeds and
 * cuts.
 */
#include "print_layout.h"

#include "esc_pos.h"

namespace kivora {

int columnsFor(const QString& paper, bool large) {
    // Only "K58" gives 32; any other paper name, empty included, gives 42.
    const int w = paper == QLatin1String("K58") ? 32 : 42;
    // Large lines get half the width: 42 gives 21, 32 gives 16.
    return large ? w / 2 : w;
}

namespace {
// Fixed at two decimals, e.g. 12.5 gives "12.50".
QString money(double v) {
    return QString::number(v, 'f', 2);
}

// The template is held by reference, so a Layout must not outlive it.
struct Layout {
    const BillTemplate& billTemplate;
    QList<PrintLine> out;

    void add(const QString& text, bool bold, bool large) { out.append({text, bold, large}); }
    void separator() {
        add(QString(columnsFor(billTemplate.paper, false), QLatin1Char('-')), false, false);
    }

    void aligned(const QString& text, const QString& align, bool bold, bool large) {
        // Empty text adds no line at all.
        if (text.isEmpty())
            return;
        const int w = columnsFor(billTemplate.paper, large);
        // Text at or over the width is cut and left unaligned.
        if (text.size() >= w) {
            add(text.left(w), bold, large);
            return;
        }
        const qsizetype pad = w - text.size();
        qsizetype lead = 0;
        // "giua" centres with the leading spaces rounded down, "phai" right-aligns, and any other
        // value left-aligns. For example, 10 characters on 42 columns gives a pad of 32, and
        // "giua" puts 16 spaces in front. No trailing spaces are added.
        if (align == QLatin1String("giua"))
            lead = pad / 2;
        else if (align == QLatin1String("phai"))
            lead = pad;
        add(QString(lead, QLatin1Char(' ')) + text, bold, large);
    }

    void twoColumns(const QString& left, const QString& right, bool bold, bool large) {
        const int w = columnsFor(billTemplate.paper, large);
        const qsizetype gap = w - left.size() - right.size();
        // At least one space must separate the columns: "Total" and "120.00" on 32 columns get 21
        // spaces.
        if (gap >= 1) {
            add(left + QString(gap, QLatin1Char(' ')) + right, bold, large);
            return;
        }
        // Otherwise the left text goes on its own line, cut to width. The right text follows
        // right-aligned, keeping only its last w characters when longer.
        add(left.left(w), bold, large);
        const QString r = right.size() > w ? right.right(w) : right;
        add(QString(w - r.size(), QLatin1Char(' ')) + r, bold, large);
    }
};
} // namespace

QList<PrintLine> layOutBill(const BillTemplate& billTemplate, const QHash<QString, QString>& values,
                            const QList<PrintItem>& items) {
    Layout l{billTemplate, {}};
    // Item names are always cut to the normal width, whatever the line's size.
    const int normal = columnsFor(billTemplate.paper, false);
    for (const TemplateLine& d : billTemplate.lines) {
        // A hidden line adds nothing, not even its separators.
        if (!d.shown)
            continue;
        const QString& k = d.key;
        if (k == QLatin1String("welcome") || k == QLatin1String("title") ||
            k == QLatin1String("store")) {
            l.aligned(d.text, d.align, d.bold, d.large);
        } else if (k == QLatin1String("thanks")) {
            l.separator();
            l.aligned(d.text, d.align, d.bold, d.large);
        } else if (k == QLatin1String("address") || k == QLatin1String("phone") ||
                   k == QLatin1String("hotline")) {
            // Contact lines whose text is blank or only spaces are left out.
            if (!d.text.trimmed().isEmpty())
                l.twoColumns(d.label, d.text, d.bold, d.large);
        } else if (k == QLatin1String("items")) {
            l.separator();
            l.twoColumns(d.label.isEmpty() ? QStringLiteral("Mon") : d.label,
                         QStringLiteral("SL   Gia   T.Tien"), false, false);
            for (const PrintItem& item : items) {
                l.add(item.name.left(normal), false, false);
                // Each item is printed as its name on one line and then quantity, unit price and
                // line total right-aligned, e.g. qty 2 at 15000 gives "2  15000.00  30000.00".
                l.twoColumns(QString(),
                             QStringLiteral("%1  %2  %3")
                                 .arg(item.qty)
                                 .arg(money(item.price), money(double(item.qty) * item.price)),
                             false, false);
            }
            l.separator();
        } else {
            // Any other key takes its text from values; a missing or empty value leaves the line
            // out.
            const QString value = values.value(k);
            if (!value.isEmpty())
                l.twoColumns(d.label, value, d.bold, d.large);
        }
    }
    return l.out;
}

QByteArray buildTemplatedBill(const QList<PrintLine>& lines, int feed) {
    EscPos p;
    p.align(0);
    bool bold = false, large = false;
    for (const PrintLine& line : lines) {
        // The current state is tracked so each command is sent only when a line differs from the
        // one before it.
        if (line.bold != bold) {
            p.bold(line.bold);
            bold = line.bold;
        }
        if (line.large != large) {
            p.size(line.large ? 0x11 : 0x00);
            large = line.large;
        }
        p.line(line.text);
    }
    // Both styles are restored so the next job starts from normal text.
    if (bold)
        p.bold(false);
    if (large)
        p.size(0x00);
    // A negative feed is treated as zero.
    p.bytes += QByteArray(std::max(feed, 0), '\n');
    p.cut();
    return p.bytes;
}

} // namespace kivora
