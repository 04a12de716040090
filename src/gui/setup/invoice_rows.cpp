#include "invoice_rows.h"

#include "shell/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kivora {

namespace {
constexpr int kPad = 10;
// Share of the width of each text column; the print icon column is fixed.
constexpr double kWeights[] = {21, 15, 13, 9, 12, 10, 9, 11};
constexpr int kIconWidth = 48;

bool rightAligned(int column) {
    return column >= 4 && column <= 6;
}
} // namespace

QList<QRect> invoiceColumns(const QRect& row) {
    double total = 0;
    for (double w : kWeights)
        total += w;
    const int room = row.width() - kIconWidth - 2 * kPad;
    QList<QRect> out;
    double x = row.left() + kPad;
    for (double w : kWeights) {
        const double width = room * w / total;
        out.append(QRect(int(x), row.top(), int(width) - 8, row.height()));
        x += width;
    }
    out.append(QRect(row.right() - kPad - kIconWidth, row.top(), kIconWidth, row.height()));
    return out;
}

void InvoiceModel::setInvoices(const QJsonArray& invoices) {
    beginResetModel();
    m_invoices = invoices;
    m_rows.clear();
    for (const QJsonValue& v : invoices)
        m_rows.append(invoiceRow(v.toObject()));
    endResetModel();
}

int InvoiceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InvoiceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const InvoiceRow& r = m_rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.invoiceNo;
    if (role == Qt::ToolTipRole)
        return r.cancelled ? QStringLiteral("Cancelled — cannot be reprinted")
                           : QStringLiteral("Tap to reprint the receipt");
    return {};
}

void InvoiceRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& o,
                               const QModelIndex& i) const {
    const auto* model = static_cast<const InvoiceModel*>(i.model());
    const InvoiceRow& r = model->row(i.row());
    const Palette& colours = m_theme.palette();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (i.row() % 2 == 1)
        p->fillRect(o.rect, colours.bg);
    if (o.state & QStyle::State_MouseOver)
        p->fillRect(o.rect, colours.tileHover);
    const QList<QRect> cols = invoiceColumns(o.rect);
    const auto text = [&](int c, const QString& s, const QColor& colour, QFont f) {
        p->setFont(f);
        p->setPen(colour);
        const int align = Qt::AlignVCenter | (rightAligned(c) ? Qt::AlignRight : Qt::AlignLeft);
        p->drawText(cols[c], align, QFontMetrics(f).elidedText(s, Qt::ElideRight, cols[c].width()));
    };
    QFont f = o.font;
    f.setPointSizeF(11);
    QFont number = f;
    number.setWeight(QFont::DemiBold);
    number.setStrikeOut(r.cancelled);
    text(0, r.invoiceNo, colours.text, number);
    text(1, r.date, colours.text70, f);
    text(2, r.customer, colours.text, f);
    text(3, r.table, colours.text70, f);
    text(4, r.total, colours.text, f);
    text(5, r.discount, colours.text54, f);
    text(6, r.paid, colours.text, f);

    // The status pill: its colour for text and border, the same at 15 % for the fill.
    const QColor status = QColor::fromRgba(r.statusColour);
    QFont pill = f;
    pill.setPointSizeF(9.5);
    pill.setWeight(QFont::Bold);
    p->setFont(pill);
    const int w = std::min(cols[7].width(), QFontMetrics(pill).horizontalAdvance(r.status) + 20);
    const QRectF box(cols[7].left(), cols[7].center().y() - 12, w, 24);
    QColor fill = status;
    fill.setAlphaF(0.15);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p->fillPath(path, fill);
    p->strokePath(path, QPen(status, 1));
    p->setPen(status);
    p->drawText(box, Qt::AlignCenter, r.status);

    p->setOpacity(r.cancelled ? 0.25 : 0.85);
    QFont icon = f;
    icon.setPointSizeF(15);
    p->setFont(icon);
    p->setPen(colours.text);
    p->drawText(cols[8], Qt::AlignCenter, QStringLiteral("🖨"));
    p->restore();
}

QSize InvoiceRowDelegate::sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const {
    return {o.rect.width(), kRowHeight};
}

InvoiceHeader::InvoiceHeader(const Theme& theme, QWidget* parent)
    : QWidget(parent), m_theme(theme) {
    setObjectName(QStringLiteral("invoiceHeader"));
    setFixedHeight(36);
}

void InvoiceHeader::paintEvent(QPaintEvent*) {
    static const QStringList captions{QStringLiteral("Invoice Number"),
                                      QStringLiteral("Date"),
                                      QStringLiteral("Customer"),
                                      QStringLiteral("Table"),
                                      QStringLiteral("Total Amount"),
                                      QStringLiteral("Discount"),
                                      QStringLiteral("Paid"),
                                      QStringLiteral("Status"),
                                      QString()};
    const Palette& colours = m_theme.palette();
    QPainter p(this);
    p.fillRect(rect(), colours.panel2);
    QFont f = font();
    f.setPointSizeF(10.5);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(colours.text60);
    const QList<QRect> cols = invoiceColumns(rect());
    for (int c = 0; c < captions.size(); ++c)
        p.drawText(cols[c], Qt::AlignVCenter | (rightAligned(c) ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(f).elidedText(captions[c], Qt::ElideRight, cols[c].width()));
}

} // namespace kivora
