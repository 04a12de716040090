/*
 * Builds two ESC/POS documents as raw bytes: the printer settings' test bill and the end-of-day
 * shift report. Both start from a fresh EscPos, set alignment, weight and size around the heading
 * lines, print rows of label and value, and end with three blank lines and the cut command. Money
 * amounts pass through money(), which prints two decimals and never a negative zero.
 */
#include "documents.h"

#include "esc_pos.h"
#include "print_layout.h"

namespace kivora {

namespace {
QString money(double v) {
    // A difference of "-0.00" would read as a shortage.
    return QString::number(qAbs(v) < 0.005 ? 0.0 : v, 'f', 2);
}
QString dash() {
    // 42 dashes match EscPos::kRowWidth, so the rule spans a full row.
    return QString(42, QLatin1Char('-'));
}
} // namespace

QByteArray buildBill(const QString& dateText, const QList<PrintItem>& items) {
    EscPos p;
    // Only the date and the items vary; the store name, phone, staff, invoice number, table and
    // total are fixed sample text.
    p.align(1).bold(true).size(0x11).line(QStringLiteral("KIVORA POS")).size(0).bold(false);
    p.line(QStringLiteral("Phone: 000"));
    p.bytes += '\n';
    p.bold(true).line(QStringLiteral("HOA DON / INVOICE")).bold(false).align(0);
    p.line(QStringLiteral("Ngay: ") + dateText);
    p.line(QStringLiteral("NV: TEST"))
        .line(QStringLiteral("So HD: TEST.0001"))
        .line(QStringLiteral("Ban: -"));
    p.line(dash());
    p.row(QStringLiteral("Mon"), QStringLiteral("SL  Gia    T.Tien"));
    for (const PrintItem& item : items) {
        p.line(item.name);
        // An empty left side pushes the figures to the right: for qty 2 at 1.5 the text "2  1.50
        // 3.00" is 13 characters, so 29 spaces precede it.
        p.row(QString(), QStringLiteral("%1  %2  %3")
                             .arg(item.qty)
                             .arg(money(item.price), money(double(item.qty) * item.price)));
    }
    p.line(dash());
    p.bold(true)
        .size(0x11)
        .row(QStringLiteral("TONG:"), QStringLiteral("1.00 USD"))
        .size(0)
        .bold(false);
    p.bytes += '\n';
    p.align(1).line(QStringLiteral("Xin cam on! / Thank you"));
    p.bytes += "\n\n\n";
    p.cut();
    return p.bytes;
}

QByteArray buildShiftReport(const ShiftFigures& f, const QString& franchise, const QString& staff,
                            const QDateTime& shiftStart, const QDateTime& now) {
    const QString fmt = QStringLiteral("dd/MM HH:mm");
    EscPos p;
    p.align(1).bold(true).size(0x11).line(QStringLiteral("KIVORA POS")).size(0);
    p.line(QStringLiteral("BAO CAO KET CA (Z)")).bold(false).align(0);
    p.line(QStringLiteral("Ma quan: ") + franchise);
    p.line(QStringLiteral("NV: ") + staff);
    p.line(QStringLiteral("Mo ca : ") + shiftStart.toString(fmt));
    p.line(QStringLiteral("Ket ca: ") + now.toString(fmt));
    p.line(dash());
    // Rows for riel cash, card, prepaid, unpaid and split bills appear only when their figure is
    // nonzero; the other rows print even at zero.
    p.row(QStringLiteral("So don:"), QString::number(f.orders));
    p.bold(true)
        .row(QStringLiteral("Doanh thu:"), money(f.sales) + QStringLiteral(" USD"))
        .bold(false);
    p.row(QStringLiteral("  Tien mat:"), money(f.cash));
    if (f.cashRiel != 0)
        p.row(QStringLiteral("  Tien mat KHR:"),
              QString::number(f.cashRiel) + QStringLiteral(" KHR"));
    p.row(QStringLiteral("  Chuyen khoan:"), money(f.transfer));
    if (f.card != 0)
        p.row(QStringLiteral("  The:"), money(f.card));
    if (f.prepaid != 0)
        p.row(QStringLiteral("  Tra truoc:"), money(f.prepaid));
    if (f.unpaid != 0)
        p.row(QStringLiteral("Chua thu:"), money(f.unpaid));
    if (f.splitBills != 0)
        p.row(QStringLiteral("Hoa don tach:"), QString::number(f.splitBills));
    p.row(QStringLiteral("Phu thu:"), money(f.surcharge));
    p.row(QStringLiteral("Giam gia:"), money(f.discount));
    p.row(QStringLiteral("VAT:"), money(f.vat));
    p.line(dash());
    p.line(QStringLiteral("DOI SOAT TIEN KET"));
    // Expected cash is openingFloat plus cash, and the difference is counted minus expected: a
    // float of 50, cash of 120.5 and a count of 170 print 170.50 and -0.50.
    p.row(QStringLiteral("Ton dau ca:"), money(f.openingFloat));
    p.row(QStringLiteral("Tien mat ban:"), money(f.cash));
    p.row(QStringLiteral("Du kien cuoi ca:"), money(f.expected()));
    p.row(QStringLiteral("Dem thuc te:"), money(f.counted));
    p.bold(true).row(QStringLiteral("Chenh lech:"), money(f.difference())).bold(false);
    // Riel figures are whole numbers printed with KHR, not through money(), and this block shows
    // when either one is nonzero.
    if (f.cashRiel != 0 || f.roundingRiel != 0) {
        p.row(QStringLiteral("Du kien KHR:"), QString::number(f.cashRiel) + QStringLiteral(" KHR"));
        p.row(QStringLiteral("Lam tron KHR:"),
              QString::number(f.roundingRiel) + QStringLiteral(" KHR"));
    }
    p.bytes += '\n';
    p.align(1).line(QStringLiteral("*** HET CA ***"));
    p.bytes += "\n\n\n";
    p.cut();
    return p.bytes;
}

} // namespace kivora
