#include "order_model.h"

#include "db/app_db.h"
#include "db/invoice_no.h"
#include "shell/session.h"
#include "sync/store_settings.h"
#include "table_map.h"
#include "json/json_numbers.h"
#include "json/json_values.h"
#include "json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace kivora {

// Four decimals with halves away from zero: 1.23456 × 10000 is 12345.6, which rounds to 12346 and
// comes back as 1.2346.
double roundMoney(double x) {
    // Rounded in floating point: the same value as through an integer wherever one fits, and
    // no undefined conversion for an amount beyond it. "+ 0.0" keeps -0 from printing "-0.00".
    return std::round(x * 10000.0) / 10000.0 + 0.0;
}

QString m2(double x) {
    return QString::number(x, 'f', 2);
}

// std::round takes halves away from zero, and the zero test maps a rounded -0 (as from -0.4) to 0,
// so it prints "0" and not "-0".
QString m0(double x) {
    const double r = std::round(x);
    return QString::number(r == 0 ? 0.0 : r, 'f', 0);
}

// A finite whole value under 1e21 prints in fixed form with one decimal; fractions, larger
// magnitudes, infinities and NaN take the shortest round-trip form.
QString decimalText(double x) {
    if (std::isfinite(x) && x == std::trunc(x) && std::abs(x) < 1e21)
        return QString::number(x, 'f', 1);
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

// Example: a total of 2.5 gives 10000; 0.1234 gives 493.6, rounded to 494.
qint64 rielShown(double total) {
    // Totals are built from bounded prices and quantities; anything beyond reads as nothing.
    return wholeIn(std::round(total * kRielPerUsd), -kMaxRiel, kMaxRiel).value_or(0);
}

// The note is trimmed first, so a note of only spaces shows the bare name; otherwise the trimmed
// note follows in parentheses.
QString CartLine::display() const {
    const QString n = note.trimmed();
    return n.isEmpty() ? name : name + QStringLiteral(" (") + n + QLatin1Char(')');
}

// The order's own VAT rate wins; without one, the store's value applies only when its VAT is on,
// else 0. The surcharge is a fixed amount, the same whatever base the callback is given.
BillFigures BillFigures::of(const TableOrder& o, const StoreSettings& s) {
    const double surcharge = o.surcharge.value_or(0);
    return ofLines(o.lines, o.disc.value_or(0), o.vat ? *o.vat : (s.vatOn() ? s.vatValue() : 0.0),
                   [surcharge](double) { return surcharge; });
}

BillFigures BillFigures::ofLines(const QList<CartLine>& lines, double discPct, double vatPct,
                                 const std::function<double(double)>& surchargeOn) {
    BillFigures f;
    double gross = 0, lineReductions = 0;
    for (const CartLine& l : lines) {
        // Quantities are summed as they stand, so a line with a negative quantity lowers the
        // count.
        f.qty += l.qty;
        gross += l.price * double(l.qty);
        lineReductions += l.reduction;
    }
    f.subtotal = roundMoney(gross);
    f.discPct = discPct;
    f.vatPct = vatPct;
    // The percentage discount on the subtotal and the lines' own reductions are rounded together
    // as one reduction.
    f.reduction = roundMoney(f.subtotal * f.discPct / 100.0 + lineReductions);
    const double base = f.subtotal - f.reduction;
    // The surcharge enters before VAT, so VAT is charged on it too; it is used exactly as the
    // callback returns it, unrounded.
    f.surcharge = surchargeOn(base);
    f.vatVal = roundMoney((base + f.surcharge) * f.vatPct / 100.0);
    f.total = roundMoney(base + f.surcharge + f.vatVal);
    f.beforeTax = roundMoney(base + f.surcharge);
    return f;
}

// Unlike BillFigures, no percentage discount, surcharge or VAT enters this sum.
double draftTotal(const TableOrder& o) {
    double sum = 0;
    for (const CartLine& l : o.lines)
        sum += l.price * double(l.qty) - l.reduction;
    return roundMoney(sum);
}

namespace {
// An unset optional becomes JSON null, which present() later reads as absent.
template <typename T> QJsonValue orNull(const std::optional<T>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

// Every field is written, empty text included; fromDocument requires productId, variationId, name,
// price and qty to be present with the right type.
QByteArray lineJson(const CartLine& l) {
    OrderedJson j;
    j.add("productId", l.productId).add("variationId", l.variationId).add("name", l.name);
    j.add("category", l.category).add("price", l.price).add("qty", l.qty);
    j.add("reduction", l.reduction).add("note", l.note).add("kitchenSent", l.kitchenSent);
    return j.toJson();
}

// Joined as raw bytes, so each line keeps the key order lineJson gave it; an empty list gives
// "[]".
QByteArray linesJson(const QList<CartLine>& lines) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            out += ',';
        out += lineJson(lines[i]);
    }
    return out + ']';
}

// Typed readers that reject a value of the wrong type.
struct BadType {};
// Each reader throws BadType instead of returning a default; fromDocument catches it and drops the
// whole document.
QString needText(const QJsonValue& v) {
    if (!v.isString())
        throw BadType{};
    return v.toString();
}
double needNumber(const QJsonValue& v) {
    if (!v.isDouble())
        throw BadType{};
    return v.toDouble();
}
// A number outside its sane range is as unreadable as one of the wrong type.
qint64 needWhole(const QJsonValue& v, qint64 lo, qint64 hi) {
    const auto n = wholeIn(needNumber(v), lo, hi);
    if (!n)
        throw BadType{};
    return *n;
}
qint64 needTruncated(const QJsonValue& v, qint64 lo, qint64 hi) {
    const auto n = truncatedIn(needNumber(v), lo, hi);
    if (!n)
        throw BadType{};
    return *n;
}
double needMoney(const QJsonValue& v) {
    const auto d = moneyIn(needNumber(v));
    if (!d)
        throw BadType{};
    return *d;
}
bool present(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}
} // namespace

// The opening time is stored as epoch milliseconds; "nv" holds openedBy and "chuaDay" holds
// notPushed.
QByteArray toDocument(const TableOrder& o) {
    OrderedJson j;
    j.add("code", orNull(o.code)).add("uuid", orNull(o.uuid));
    j.add("openedAt", o.openedAt ? QJsonValue(o.openedAt->toMSecsSinceEpoch()) : QJsonValue());
    j.add("nv", orNull(o.openedBy)).add("chuaDay", o.notPushed);
    j.add("disc", orNull(o.disc)).add("surcharge", orNull(o.surcharge)).add("vat", orNull(o.vat));
    j.add("note", orNull(o.note)).add("customer", orNull(o.customer));
    j.add("guests", orNull(o.guests)).add("serving", o.serving);
    j.addRaw("lines", linesJson(o.lines));
    return j.toJson();
}

// A text that is not a JSON object, or any value of the wrong type or range, including one bad
// line, yields nothing rather than a partial order.
std::optional<TableOrder> fromDocument(const QString& text, qint64 savedAtMs) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    try {
        TableOrder t;
        if (present(o, "code"))
            t.code = needText(o.value("code"));
        // Without an "openedAt" key the save time stands in, so every order read back has an
        // opening time.
        t.openedAt = QDateTime::fromMSecsSinceEpoch(
            present(o, "openedAt") ? needTruncated(o.value("openedAt"), -kMaxTimeMs, kMaxTimeMs)
                                   : savedAtMs);
        // Only a literal JSON true sets these flags; a missing key, null or any other value means
        // false.
        t.notPushed = o.value("chuaDay") == QJsonValue(true);
        t.serving = o.value("serving") == QJsonValue(true);
        if (present(o, "nv"))
            t.openedBy = needTruncated(o.value("nv"), -kMaxExactId, kMaxExactId);
        if (present(o, "disc"))
            t.disc = needMoney(o.value("disc"));
        if (present(o, "surcharge"))
            t.surcharge = needMoney(o.value("surcharge"));
        if (present(o, "vat"))
            t.vat = needMoney(o.value("vat"));
        if (present(o, "uuid"))
            t.uuid = needText(o.value("uuid"));
        if (present(o, "note"))
            t.note = needText(o.value("note"));
        if (present(o, "customer"))
            t.customer = needText(o.value("customer"));
        if (present(o, "guests"))
            t.guests = needWhole(o.value("guests"), 0, kMaxQuantity);
        // A missing or null "lines" reads as an empty array and gives no lines; any other
        // non-array value rejects the document.
        const QJsonValue lines = o.value("lines");
        if (present(o, "lines") && !lines.isArray())
            throw BadType{};
        for (const QJsonValue& v : lines.toArray()) {
            if (!v.isObject())
                throw BadType{};
            const QJsonObject l = v.toObject();
            CartLine c;
            // These five line fields are required: a missing one is undefined, fails its type
            // check and rejects the document.
            c.productId = needText(l.value("productId"));
            c.variationId = needText(l.value("variationId"));
            c.name = needText(l.value("name"));
            c.price = needMoney(l.value("price"));
            c.qty = needWhole(l.value("qty"), -kMaxQuantity, kMaxQuantity);
            if (present(l, "category"))
                c.category = needText(l.value("category"));
            if (present(l, "reduction"))
                c.reduction = needMoney(l.value("reduction"));
            if (present(l, "note"))
                c.note = needText(l.value("note"));
            c.kitchenSent = l.value("kitchenSent") == QJsonValue(true);
            t.lines.append(c);
        }
        return t;
    } catch (const BadType&) {
        return std::nullopt;
    }
}

// Text that parses as a 64-bit integer is sent as a number ("42" becomes 42); anything else stays
// text.
QJsonValue serverId(const QString& id) {
    bool ok = false;
    const qint64 n = id.toLongLong(&ok);
    return ok ? QJsonValue(n) : QJsonValue(id);
}

// Prices go out as both tax-exclusive and tax-inclusive with zero tax, and final_total equals
// total_before_tax; both come from draftTotal, so the order's discount, surcharge and VAT are not
// sent.
QByteArray draftOrder(const TableOrder& o, qint64 tableNo, const QDateTime& now) {
    const double total = draftTotal(o);
    QByteArray items = "[";
    for (qsizetype i = 0; i < o.lines.size(); ++i) {
        const CartLine& l = o.lines[i];
        OrderedJson it;
        it.add("product_id", serverId(l.productId)).add("variation_id", serverId(l.variationId));
        it.add("quantity", l.qty).add("unit_price", l.price).add("unit_price_inc_tax", l.price);
        it.add("item_tax", 0).add("tax_id", QJsonValue()).add("note", l.note);
        if (i)
            items += ',';
        items += it.toJson();
    }
    items += ']';
    OrderedJson j;
    j.add("status", "draft");
    j.add("transaction_date", now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    j.add("table_name", QStringLiteral("Table %1").arg(tableNo));
    j.add("customer_name", orNull(o.customer)).add("order_note", orNull(o.note));
    j.add("final_total", total).add("total_before_tax", total).add("tax_amount", 0);
    j.addRaw("items", items);
    return j.toJson();
}

// A record is refused without a whole "table_no" in 1..kMaxTables, without items, or when any
// item's price, quantity or reduction falls outside its bounds.
std::optional<ServerTable> fromServerRecord(const QJsonObject& r, const QDateTime& now) {
    const auto no = wholeIn(r.value("table_no"), 1, TableMap::kMaxTables);
    if (!no)
        return std::nullopt;
    const QJsonArray items = r.value("items").toArray();
    if (items.isEmpty())
        return std::nullopt;
    // Text fields take a string as it is, a number through idText, and any other type as empty
    // text.
    const auto text = [](const QJsonValue& v) {
        return v.isString() ? v.toString() : v.isDouble() ? idText(v) : QString();
    };
    TableOrder t;
    for (const QJsonValue& v : items) {
        const QJsonObject i = v.toObject();
        CartLine c;
        c.productId = text(i.value("product_id"));
        c.variationId = text(i.value("variation_id"));
        c.name = text(i.value("name"));
        c.category = text(i.value("category"));
        // A number or its text; a value beyond the sane bounds refuses the whole record.
        const auto price = moneyIn(i.value("unit_price").toVariant().toDouble());
        const auto qty =
            truncatedIn(i.value("quantity").toVariant().toDouble(), -kMaxQuantity, kMaxQuantity);
        // A missing value converts through an empty variant to 0, and text that is not a number
        // also gives 0, so both pass the bounds check.
        const auto reduction = moneyIn(i.value("reduction").toVariant().toDouble());
        if (!price || !qty || !reduction)
            return std::nullopt;
        c.price = *price;
        c.qty = *qty;
        c.reduction = *reduction;
        c.note = text(i.value("note"));
        c.kitchenSent = true; // lines that come from the server are already in the kitchen
        t.lines.append(c);
    }
    if (r.value("order_code").isString())
        t.code = r.value("order_code").toString();
    if (r.value("uuid").isString())
        t.uuid = r.value("uuid").toString();
    if (r.value("ghi_chu").isString())
        t.note = r.value("ghi_chu").toString();
    // Only the first 19 characters are parsed, so anything after the seconds is ignored; an
    // unparsable time falls back to now.
    const QDateTime opened = QDateTime::fromString(r.value("mo_luc").toString().left(19),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    t.openedAt = opened.isValid() ? opened : now;
    // Only the keys the server knows are written; the rest keep their absent meaning.
    OrderedJson j;
    j.add("code", orNull(t.code)).add("uuid", orNull(t.uuid));
    j.add("openedAt", t.openedAt->toMSecsSinceEpoch());
    j.add("chuaDay", false).add("note", orNull(t.note));
    j.addRaw("lines", linesJson(t.lines));
    // Code, uuid and note are written as null when the record gave no string for them.
    return ServerTable{*no, j.toJson()};
}

// Figures come from a paid split bill's own share when one is given, else from the whole order.
// The invoice number prefers the paid invoice, then invoiceNo, then the order code, then "-".
QList<QPair<QString, QString>> billTemplateValues(const TableOrder& o, qint64 tableNo,
                                                  const StoreSettings& s, const Session& session,
                                                  const QDateTime& now,
                                                  const std::optional<QString>& invoiceNo,
                                                  const std::optional<PaidBill>& paid) {
    const BillFigures f = paid && paid->figures ? *paid->figures : BillFigures::of(o, s);
    // Without a payment both cash lines are empty; text written for a mixed or non-cash payment
    // replaces the amount; riel amounts print whole, others with two decimals.
    const auto cash = [&paid](double amount, const QString& written) {
        if (!paid)
            return QString();
        if (!written.isEmpty())
            return written;
        const bool riel = paid->currency == QLatin1String("KHR");
        return (riel ? m0(amount) : m2(amount)) + QLatin1Char(' ') + paid->currency;
    };
    QString table = QStringLiteral("Table %1").arg(tableNo);
    if (paid && !paid->part.isEmpty())
        table += QStringLiteral(" - ") + paid->part; // printer code pages lack "·"
    const QString number = paid        ? paid->invoiceNo
                           : invoiceNo ? *invoiceNo
                                       : o.code.value_or(QStringLiteral("-"));
    // A reduction or VAT of zero or less prints as empty text.
    const auto positive = [](double v) { return v > 0 ? m2(v) : QString(); };
    // A surcharge of either sign is printed: a negative one is how the total dropped.
    const auto nonZero = [](double v) { return v != 0 ? m2(v) : QString(); };
    return {
        {"customer", o.customer.value_or(QString())},
        {"date", now.toString(QStringLiteral("dd/MM/yyyy HH:mm"))},
        {"staff", session.staffDisplayName()},
        {"invoice_no", number},
        {"table", table},
        {"checkin", o.openedAt ? o.openedAt->toString(QStringLiteral("dd/MM HH:mm")) : QString()},
        {"total_qty", QString::number(f.qty)},
        {"product_amount", m2(f.subtotal)},
        {"reduction", positive(f.reduction)},
        {"surcharge", nonZero(f.surcharge)},
        {"vat", positive(f.vatVal)},
        {"grand_total", m2(f.total) + QStringLiteral(" USD")},
        {"converted",
         f.total > 0 ? QString::number(rielShown(f.total)) + QStringLiteral(" KHR") : QString()},
        {"tendered", cash(paid ? paid->tendered : 0, paid ? paid->tenderedText : QString())},
        {"change", cash(paid ? paid->change : 0, paid ? paid->changeText : QString())},
    };
}

// The counter is raised before formatting, so a fresh OrderCodes hands out 1 first.
QString OrderCodes::next(const QDateTime& now, std::optional<qint64> franchiseId,
                         std::optional<qint64> posNo) {
    ++m_counter;
    return invoiceNumber(invoicePrefix(QStringLiteral("DH"), now, franchiseId, posNo), m_counter);
}

// Only a trailing run of digits counts: "DH-00042" raises a counter of 10 to 42, a code without
// trailing digits changes nothing, and a digit run too long for qint64 converts to 0 and leaves
// the counter as it is.
void OrderCodes::raiseTo(const QString& restoredCode) {
    static const QRegularExpression digits(QStringLiteral("(\\d+)$"));
    const auto m = digits.match(restoredCode);
    if (m.hasMatch())
        m_counter = std::max(m_counter, m.captured(1).toLongLong());
}

} // namespace kivora
