/*
 * Holds the store's bill layout as a fixed list of template lines and converts it to and from JSON
 * text. defaults() gives the fixed line order and starting values. fromJson() starts from those
 * defaults and overlays only the stored fields of lines whose key it knows, so stored JSON never
 * adds, drops or reorders lines. toJson() writes every line and the page settings back under the
 * same keys fromJson() reads. A structural problem in the stored text makes fromJson() return the
 * whole default template, not a partial one.
 */
#include "bill_template.h"

#include "json/json_numbers.h"
#include "json/ordered_json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kivora {

// Only the four keys named here stand alone, and only while the line has its own text; "address"
// has own text in the defaults but still returns false.
bool TemplateLine::standsAlone() const {
    return hasOwnText && (key == QLatin1String("welcome") || key == QLatin1String("store") ||
                          key == QLatin1String("title") || key == QLatin1String("thanks"));
}

BillTemplate BillTemplate::defaults() {
    struct Row {
        const char* key;
        const char* label;
        bool shown, own;
        const char* text;
        const char* align;
        bool bold, large;
    };
    static const Row rows[] = {
        {"welcome", "Welcome", false, true, "WELCOME", "giua", false, false},
        {"store", "Store name", true, true, "KIVORA POS", "giua", true, true},
        {"address", "Address:", false, true, "", "trai", false, false},
        {"phone", "Phone:", true, true, "", "trai", false, false},
        {"hotline", "Hotline:", false, true, "", "trai", false, false},
        {"title", "INVOICE", true, true, "HOA DON / INVOICE", "giua", true, false},
        {"customer", "Customer:", false, false, "", "trai", false, false},
        {"date", "Date:", true, false, "", "trai", false, false},
        {"staff", "Employee:", true, false, "", "trai", false, false},
        {"invoice_no", "Invoice No:", true, false, "", "trai", false, false},
        {"table", "Table:", true, false, "", "trai", false, false},
        {"checkin", "Check in:", false, false, "", "trai", false, false},
        {"items", "Items table", true, false, "", "trai", false, false},
        {"total_qty", "Total quantity:", false, false, "", "trai", false, false},
        {"product_amount", "Product amount:", false, false, "", "trai", false, false},
        {"reduction", "Reduction:", false, false, "", "trai", false, false},
        {"surcharge", "Surcharge:", false, false, "", "trai", false, false},
        {"vat", "VAT:", false, false, "", "trai", false, false},
        {"grand_total", "GRAND TOTAL:", true, false, "", "trai", true, true},
        {"converted", "Converted amount:", false, false, "", "trai", false, false},
        {"tendered", "Tendered:", true, false, "", "trai", false, false},
        {"change", "Change:", true, false, "", "trai", false, false},
        {"thanks", "Thank-you line", true, true, "Thank you for coming !", "giua", false, false},
    };
    BillTemplate m;
    // The row order is the print order of the 23 lines. Each row fills TemplateLine in member
    // order (key, label, shown, hasOwnText, text, align, bold, large), so reordering
    // TemplateLine's members would misassign these values.
    for (const Row& r : rows)
        m.lines.append({QString::fromLatin1(r.key), QString::fromLatin1(r.label), r.shown, r.own,
                        QString::fromLatin1(r.text), QString::fromLatin1(r.align), r.bold,
                        r.large});
    return m;
}

BillTemplate BillTemplate::fromJson(const QString& text) {
    // Starting from defaults means a line missing from the stored JSON keeps its default values,
    // and hasOwnText is never taken from the stored text.
    BillTemplate m = defaults();
    if (text.trimmed().isEmpty())
        return m;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    // Malformed text, or a top-level array or scalar, gives the defaults.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return defaults();
    const QJsonObject o = doc.object();
    // Non-string values are turned into text through jsonText rather than rejected, so a number
    // stored as a label still gives a label.
    const auto asText = [](const QJsonValue& v) {
        return v.isString() ? v.toString() : QString::fromUtf8(jsonText(v));
    };

    const QJsonValue linesJson = o.value(QLatin1String("dong"));
    // An absent or null "dong" leaves every line at its defaults; any other non-array value
    // rejects the whole text.
    if (!linesJson.isUndefined() && !linesJson.isNull() && !linesJson.isArray())
        return defaults();
    QHash<QString, QJsonObject> byKey;
    for (const QJsonValue& v : linesJson.toArray()) {
        if (!v.isObject())
            return defaults();
        const QJsonObject line = v.toObject();
        // Lines are matched by "khoa"; a second entry with the same key replaces the first in the
        // hash, so the last one wins. Entries whose key no default line has are kept here but
        // never read.
        byKey.insert(asText(line.value(QLatin1String("khoa"))), line);
    }
    for (TemplateLine& d : m.lines) {
        const auto it = byKey.constFind(d.key);
        if (it == byKey.cend())
            continue;
        const QJsonObject& s = *it;
        if (s.contains(QLatin1String("nhan")))
            d.label = asText(s.value(QLatin1String("nhan")));
        // Unlike the other fields, "hien" is applied even when absent: a matched entry without it,
        // or with a non-true value such as 1 or "true", leaves the line hidden.
        d.shown = s.value(QLatin1String("hien")) == QJsonValue(true);
        // Stored text is taken only for lines that carry their own text, so a "chu" on a field
        // line such as "date" is ignored.
        if (d.hasOwnText && s.contains(QLatin1String("chu")))
            d.text = asText(s.value(QLatin1String("chu")));
        if (s.contains(QLatin1String("can")))
            d.align = asText(s.value(QLatin1String("can")));
        if (s.contains(QLatin1String("dam")))
            d.bold = s.value(QLatin1String("dam")) == QJsonValue(true);
        if (s.contains(QLatin1String("to")))
            d.large = s.value(QLatin1String("to")) == QJsonValue(true);
    }
    if (o.contains(QLatin1String("khoGiay")))
        m.paper = asText(o.value(QLatin1String("khoGiay")));
    if (o.contains(QLatin1String("coChu")))
        m.fontSize = asText(o.value(QLatin1String("coChu")));
    // A number sets the feed and an absent value keeps 3. Anything else, null included, rejects
    // the whole text and discards the paper and font size already read. Example: -2 becomes 0.
    const QJsonValue feed = o.value(QLatin1String("dongCuoi"));
    if (feed.isDouble())
        // Clamped before the conversion, which is undefined for a value beyond int.
        m.feedLines = int(truncatedIn(std::clamp(feed.toDouble(), 0.0, 10.0), 0, 10).value_or(3));
    else if (!feed.isUndefined())
        return defaults();
    return m;
}

QString BillTemplate::toJson() const {
    // The lines array is assembled by hand as raw JSON, each line's object built by OrderedJson,
    // and later embedded as it is under "dong" through addRaw.
    QByteArray linesJson = "[";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TemplateLine& d = lines[i];
        OrderedJson j;
        // hasOwnText is not written; "chu" is written for every line, and fromJson ignores it
        // where the line has no own text.
        j.add(QStringLiteral("khoa"), d.key).add(QStringLiteral("nhan"), d.label);
        j.add(QStringLiteral("hien"), d.shown).add(QStringLiteral("chu"), d.text);
        j.add(QStringLiteral("can"), d.align).add(QStringLiteral("dam"), d.bold);
        j.add(QStringLiteral("to"), d.large);
        // A comma goes before every object except the first, so an empty list writes [].
        if (i)
            linesJson += ',';
        linesJson += j.toJson();
    }
    linesJson += ']';
    OrderedJson doc;
    doc.add(QStringLiteral("khoGiay"), paper).add(QStringLiteral("coChu"), fontSize);
    doc.add(QStringLiteral("dongCuoi"), feedLines).addRaw(QStringLiteral("dong"), linesJson);
    return QString::fromUtf8(doc.toJson());
}

} // namespace kivora
