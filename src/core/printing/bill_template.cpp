#include "bill_template.h"

#include "json/json_numbers.h"
#include "json/ordered_json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kivora {

bool DongMau::dungMotMinh() const {
    return coChuRieng && (khoa == QLatin1String("welcome") || khoa == QLatin1String("store") ||
                          khoa == QLatin1String("title") || khoa == QLatin1String("thanks"));
}

MauHoaDon MauHoaDon::macDinh() {
    struct Row {
        const char* khoa;
        const char* nhan;
        bool hien, own;
        const char* chu;
        const char* can;
        bool dam, to;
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
        {"thanks", "Thank-you line", true, true, "Thank you for coming !", "giua", false, false},
    };
    MauHoaDon m;
    for (const Row& r : rows)
        m.dong.append({QString::fromLatin1(r.khoa), QString::fromLatin1(r.nhan), r.hien, r.own,
                       QString::fromLatin1(r.chu), QString::fromLatin1(r.can), r.dam, r.to});
    return m;
}

MauHoaDon MauHoaDon::tuJson(const QString& text) {
    MauHoaDon m = macDinh();
    if (text.trimmed().isEmpty())
        return m;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return macDinh();
    const QJsonObject o = doc.object();
    const auto asText = [](const QJsonValue& v) {
        return v.isString() ? v.toString() : QString::fromUtf8(jsonText(v));
    };

    const QJsonValue lines = o.value(QLatin1String("dong"));
    if (!lines.isUndefined() && !lines.isNull() && !lines.isArray())
        return macDinh();
    QHash<QString, QJsonObject> byKey;
    for (const QJsonValue& v : lines.toArray()) {
        if (!v.isObject())
            return macDinh();
        const QJsonObject line = v.toObject();
        byKey.insert(asText(line.value(QLatin1String("khoa"))), line);
    }
    for (DongMau& d : m.dong) {
        const auto it = byKey.constFind(d.khoa);
        if (it == byKey.cend())
            continue;
        const QJsonObject& s = *it;
        if (s.contains(QLatin1String("nhan")))
            d.nhan = asText(s.value(QLatin1String("nhan")));
        d.hien = s.value(QLatin1String("hien")) == QJsonValue(true);
        if (d.coChuRieng && s.contains(QLatin1String("chu")))
            d.chu = asText(s.value(QLatin1String("chu")));
        if (s.contains(QLatin1String("can")))
            d.can = asText(s.value(QLatin1String("can")));
        if (s.contains(QLatin1String("dam")))
            d.dam = s.value(QLatin1String("dam")) == QJsonValue(true);
        if (s.contains(QLatin1String("to")))
            d.to = s.value(QLatin1String("to")) == QJsonValue(true);
    }
    if (o.contains(QLatin1String("khoGiay")))
        m.khoGiay = asText(o.value(QLatin1String("khoGiay")));
    if (o.contains(QLatin1String("coChu")))
        m.coChu = asText(o.value(QLatin1String("coChu")));
    const QJsonValue feed = o.value(QLatin1String("dongCuoi"));
    if (feed.isDouble())
        // Clamped before the conversion, which is undefined for a value beyond int.
        m.dongCuoi = int(truncatedIn(std::clamp(feed.toDouble(), 0.0, 10.0), 0, 10).value_or(3));
    else if (!feed.isUndefined())
        return macDinh();
    return m;
}

QString MauHoaDon::sangJson() const {
    QByteArray lines = "[";
    for (qsizetype i = 0; i < dong.size(); ++i) {
        const DongMau& d = dong[i];
        OrderedJson j;
        j.add(QStringLiteral("khoa"), d.khoa).add(QStringLiteral("nhan"), d.nhan);
        j.add(QStringLiteral("hien"), d.hien).add(QStringLiteral("chu"), d.chu);
        j.add(QStringLiteral("can"), d.can).add(QStringLiteral("dam"), d.dam);
        j.add(QStringLiteral("to"), d.to);
        if (i)
            lines += ',';
        lines += j.toJson();
    }
    lines += ']';
    OrderedJson doc;
    doc.add(QStringLiteral("khoGiay"), khoGiay).add(QStringLiteral("coChu"), coChu);
    doc.add(QStringLiteral("dongCuoi"), dongCuoi).addRaw(QStringLiteral("dong"), lines);
    return QString::fromUtf8(doc.toJson());
}

} // namespace kivora
