/*
 * Lays out and paints the invoice table. invoiceColumns derives the nine column rectangles from a
 * row's width and a font, and the header and the row delegate both call it, so captions line up
 * over cells. invoiceCellText recomputes the same columns to elide each cell to its width. The
 * model keeps the raw JSON array, which is handed on for reprint, together with a parallel list of
 * InvoiceRow built from it once per answer for painting.
 */
#include "invoice_rows.h"

#include "shell/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kivora {

namespace {
// Padding at the row's left and right edges.
constexpr int kPad = 6;
// Gap added after each of the eight laid-out columns.
constexpr int kGap = 5;
// Width of the print icon column, which is pinned to the right edge.
constexpr int kIconWidth = 36;
// Index of the customer column, which takes whatever width is left over.
constexpr int kCustomer = 2;
// The customer column's least width before the number column starts giving up width to it.
constexpr int kMinCustomer = 60; // "Walk-in"

// Captions in column order; the ninth is empty and belongs to the icon column. It is built once
// and shared by the header and the layout.
const QStringList& captions() {
    static const QStringList c{QStringLiteral("Invoice Number"),
                               QStringLiteral("Date"),
                               QStringLiteral("Customer"),
                               QStringLiteral("Table"),
                               QStringLiteral("Total Amount"),
                               QStringLiteral("Discount"),
                               QStringLiteral("Paid"),
                               QStringLiteral("Status"),
                               QString()};
    return c;
}

QFont rowFont(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(11);
    return f;
}
// Only the invoice number uses this font; cancelled numbers are struck out.
QFont numberFont(const QFont& base, bool cancelled = false) {
    QFont f = rowFont(base);
    f.setWeight(QFont::DemiBold);
    f.setStrikeOut(cancelled);
    return f;
}
QFont captionFont(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(10);
    f.setWeight(QFont::Bold);
    return f;
}
QFont pillFont(const QFont& base) {
    QFont f = rowFont(base);
    f.setPointSizeF(9.5);
    f.setWeight(QFont::Bold);
    return f;
}

// Columns 4 to 6 are the three amounts: total, discount and paid.
bool rightAligned(int column) {
    return column >= 4 && column <= 6;
}
} // namespace

QList<QRect> invoiceColumns(const QRect& row, const QFont& font) {
    // What each column must show whole: its caption and its widest usual content.
    const QFontMetrics caption(captionFont(font)), text(rowFont(font)), number(numberFont(font)),
        pill(pillFont(font));
    // Sample content for the eight columns before the icon. Customer is empty because it takes the
    // remainder, and status is empty because it is sized from the pill below.
    const QStringList widest{QStringLiteral("BL.000000.0.0.00000"),
                             QStringLiteral("0000-00-00 00:00"),
                             QString(),
                             QStringLiteral("Table 000"),
                             QStringLiteral("0000.00"),
                             QStringLiteral("0000.00"),
                             QStringLiteral("0000.00"),
                             QString()};
    QList<int> want;
    for (int c = 0; c < widest.size(); ++c) {
        // The number is measured in its bold font, since that is how it is painted.
        const QFontMetrics& m = c == 0 ? number : text;
        want.append(
            std::max(caption.horizontalAdvance(captions()[c]), m.horizontalAdvance(widest[c])));
    }
    // Status must fit the widest pill word plus the 14 px that paint adds around the text.
    want[7] = std::max(want[7], pill.horizontalAdvance(QStringLiteral("CANCELLED")) + 14);
    // Measured widths are whole pixels rounded down: each column gets the fraction back.
    for (int& w : want)
        w += 2;
    // For example, for a 1000 px row: 1000 − 12 − 36 − 5 × 8 = 912 px for the eight columns.
    const int room = row.width() - 2 * kPad - kIconWidth - kGap * int(want.size());
    int others = 0;
    for (int c = 0; c < want.size(); ++c)
        if (c != kCustomer)
            others += want[c];
    // If the other seven columns want 500 px, the customer gets 912 − 500 = 412 px.
    int customer = room - others;
    if (customer < kMinCustomer) {
        // Too narrow for all: the number gives up its middle before the name goes below its
        // least, and the name is cut to what remains.
        const int fromNumber = std::min(kMinCustomer - customer, want[0] / 3);
        want[0] -= fromNumber;
        customer += fromNumber;
    } else if (customer > room / 3) {
        // Room to spare: the name takes a third, the other columns share the rest.
        const int spare = customer - room / 3;
        customer = room / 3;
        for (int c = 0; c < want.size(); ++c)
            if (c != kCustomer)
                want[c] += spare / int(want.size() - 1);
    }
    // Never negative, even when the number's third could not cover the shortfall.
    want[kCustomer] = std::max(0, customer);
    QList<QRect> out;
    int x = row.left() + kPad;
    for (const int w : want) {
        out.append(QRect(x, row.top(), w, row.height()));
        x += w + kGap;
    }
    // The icon rectangle does not follow x; it is anchored to the right edge and is always the
    // ninth entry.
    out.append(QRect(row.right() - kPad - kIconWidth, row.top(), kIconWidth, row.height()));
    return out;
}

// Recomputes the columns with the same fonts the painter uses, so the elision matches the drawn
// cell. Columns outside 0 to 6 have no text and yield an empty string.
QString invoiceCellText(const InvoiceRow& invoice, int column, const QRect& row,
                        const QFont& font) {
    const QStringList texts{invoice.invoiceNo, invoice.date,     invoice.customer, invoice.table,
                            invoice.total,     invoice.discount, invoice.paid};
    const QRect cell = invoiceColumns(row, font).at(column);
    const QFontMetrics m(column == 0 ? numberFont(font, invoice.cancelled) : rowFont(font));
    return m.elidedText(texts.value(column), column == 0 ? Qt::ElideMiddle : Qt::ElideRight,
                        cell.width());
}

// Builds the painted rows once per answer, inside a reset, so views never see the array and the
// rows out of step.
void InvoiceModel::setInvoices(const QJsonArray& invoices) {
    beginResetModel();
    m_invoices = invoices;
    m_rows.clear();
    for (const QJsonValue& v : invoices)
        m_rows.append(invoiceRow(v.toObject()));
    endResetModel();
}

int InvoiceModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InvoiceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const InvoiceRow& r = m_rows[index.row()];
    // Display and accessible text are just the invoice number; everything visible is painted by
    // the delegate.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.invoiceNo;
    if (role == Qt::ToolTipRole)
        return r.cancelled ? QStringLiteral("Cancelled — cannot be reprinted")
                           : QStringLiteral("Tap to reprint the receipt");
    return {};
}

void InvoiceRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& o,
                               const QModelIndex& i) const {
    // The delegate assumes it is set only on a list whose model is an InvoiceModel.
    const auto* model = static_cast<const InvoiceModel*>(i.model());
    const InvoiceRow& r = model->row(i.row());
    const Palette& colours = m_theme.palette();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Odd rows get the page background; hover is painted over either shade.
    if (i.row() % 2 == 1)
        p->fillRect(o.rect, colours.bg);
    if (o.state & QStyle::State_MouseOver)
        p->fillRect(o.rect, colours.tileHover);
    const QList<QRect> cols = invoiceColumns(o.rect, o.font);
    const auto text = [&](int c, const QColor& colour) {
        p->setFont(c == 0 ? numberFont(o.font, r.cancelled) : rowFont(o.font));
        p->setPen(colour);
        const int align = Qt::AlignVCenter | (rightAligned(c) ? Qt::AlignRight : Qt::AlignLeft);
        p->drawText(cols[c], align, invoiceCellText(r, c, o.rect, o.font));
    };
    text(0, colours.text);
    text(1, colours.text70);
    text(2, colours.text);
    text(3, colours.text70);
    text(4, colours.text);
    text(5, colours.text54);
    text(6, colours.text);
    const QFont f = rowFont(o.font);

    // The status pill: its colour for text and border, the same at 15 % for the fill.
    const QColor status = QColor::fromRgba(r.statusColour);
    const QFont pill = pillFont(o.font);
    p->setFont(pill);
    // Pill width is the text plus 14 px, clipped to the status column; the pill is 24 px tall and
    // centred on the row.
    const int w = std::min(cols[7].width(), QFontMetrics(pill).horizontalAdvance(r.status) + 14);
    const QRectF box(cols[7].left(), cols[7].center().y() - 12, w, 24);
    QColor fill = status;
    fill.setAlphaF(0.15);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p->fillPath(path, fill);
    // On the pale rows of the light palette the status colours themselves are too faint to
    // read: border and text take a deeper shade of them.
    const QColor under = i.row() % 2 == 1 ? colours.bg : colours.panel2;
    // The fill laid over that row colour is given to readableOn with the status colour, and the
    // result inks both the border and the text.
    const QColor ink = Theme::readableOn(status, Theme::over(fill, under));
    p->strokePath(path, QPen(ink, 1));
    p->setPen(ink);
    p->drawText(box, Qt::AlignCenter, r.status);

    // The icon is dimmed to 25 % for a cancelled invoice and drawn at 85 % otherwise; restore()
    // undoes the opacity and fonts.
    p->setOpacity(r.cancelled ? 0.25 : 0.85);
    QFont icon = f;
    icon.setPointSizeF(15);
    p->setFont(icon);
    p->setPen(colours.text);
    p->drawText(cols[8], Qt::AlignCenter, QStringLiteral("🖨"));
    p->restore();
}

QSize InvoiceRowDelegate::sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const {
    // Fixed height whatever the content; the width follows the view.
    return {o.rect.width(), kRowHeight};
}

InvoiceHeader::InvoiceHeader(const Theme& theme, QWidget* parent)
    : QWidget(parent), m_theme(theme) {
    setObjectName(QStringLiteral("invoiceHeader"));
    setFixedHeight(36);
}

void InvoiceHeader::paintEvent(QPaintEvent*) {
    const Palette& colours = m_theme.palette();
    QPainter p(this);
    p.fillRect(rect(), colours.panel2);
    const QFont f = captionFont(font());
    p.setFont(f);
    p.setPen(colours.text60);
    // Measured with the header's own font, while rows use the option's font; the captions line up
    // only as long as these two fonts agree.
    const QList<QRect> cols = invoiceColumns(rect(), font());
    for (int c = 0; c < captions().size(); ++c)
        p.drawText(cols[c], Qt::AlignVCenter | (rightAligned(c) ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(f).elidedText(captions()[c], Qt::ElideRight, cols[c].width()));
}

} // namespace kivora
