/*
 * Keeps printer settings as compact JSON texts under fixed setting keys, with defaults or empty
 * results when a key is missing. KitchenPrinter converts to and from JSON objects. pullFromServer
 * fetches the server's printers and sends bill printers to adoptBillPrinter. It then rebuilds the
 * kitchen list, keeping the categories assigned on this till by printer name, and replaces the
 * product map. adoptBillPrinter checks and writes the bill settings inside one database
 * transaction.
 */
#include "printer_config.h"

#include "api/pos_api.h"
#include "db/app_db.h"
#include "json/json_numbers.h"
#include "json/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kivora {

namespace {
QString asText(const QJsonValue& v) {
    // Anything optionalText yields no text for becomes an empty string.
    return optionalText(v).value_or(QString());
}

QString compact(const QJsonDocument& d) {
    return QString::fromUtf8(d.toJson(QJsonDocument::Compact));
}

} // namespace

// Falls back to 9100 when truncatedIn gives no value.
int printerPort(const QJsonValue& v) {
    // A real number is truncated, as the server's and the stored documents' readers always did.
    return int(truncatedIn(v, 1, 65535).value_or(9100));
}

QJsonObject KitchenPrinter::toJson() const {
    return {{"name", name},
            {"ip", ip},
            {"port", port},
            {"cats", QJsonArray::fromStringList(cats)},
            {"enabled", enabled}};
}

KitchenPrinter KitchenPrinter::fromJson(const QJsonObject& o) {
    KitchenPrinter p;
    // Missing name or address fields become empty strings.
    p.name = asText(o.value(QLatin1String("name")));
    p.ip = asText(o.value(QLatin1String("ip")));
    const QJsonValue port = o.value(QLatin1String("port"));
    p.port = printerPort(port);
    // A missing or non-array "cats" gives no categories; non-text entries become empty strings.
    for (const QJsonValue& c : o.value(QLatin1String("cats")).toArray())
        p.cats.append(asText(c));
    const QJsonValue enabled = o.value(QLatin1String("enabled"));
    // Only an explicit JSON false disables a printer; a missing or non-bool value keeps it
    // enabled.
    p.enabled = enabled.isBool() ? enabled.toBool() : true;
    return p;
}

QJsonObject PrinterConfig::defaultBill() {
    // The empty address makes PrinterRelay::start refuse to run until a printer is set.
    return {{"ip", ""}, {"port", 9100}, {"paper", "K80"}, {"discount", "amount"}};
}

QCoro::Task<QJsonObject> PrinterConfig::loadBill() {
    const auto text = co_await m_db.getSetting(QLatin1String(kBill));
    // Only a missing setting gives the default. Stored text that is not a JSON object yields an
    // empty object.
    if (!text)
        co_return defaultBill();
    co_return QJsonDocument::fromJson(text->toUtf8()).object();
}

QCoro::Task<> PrinterConfig::saveBill(QJsonObject bill) {
    co_await m_db.setSetting(QLatin1String(kBill), compact(QJsonDocument(bill)));
}

QCoro::Task<QList<KitchenPrinter>> PrinterConfig::loadKitchen() {
    const auto text = co_await m_db.getSetting(QLatin1String(kKitchen));
    QList<KitchenPrinter> out;
    // Text that is not a JSON array gives an empty list.
    if (text)
        for (const QJsonValue& v : QJsonDocument::fromJson(text->toUtf8()).array())
            out.append(KitchenPrinter::fromJson(v.toObject()));
    co_return out;
}

QCoro::Task<> PrinterConfig::saveKitchen(QList<KitchenPrinter> printers) {
    QJsonArray a;
    for (const KitchenPrinter& p : printers)
        a.append(p.toJson());
    co_await m_db.setSetting(QLatin1String(kKitchen), compact(QJsonDocument(a)));
}

QCoro::Task<QMap<QString, QString>> PrinterConfig::loadProductMap() {
    const auto text = co_await m_db.getSetting(QLatin1String(kProductMap));
    QMap<QString, QString> out;
    if (text) {
        const QJsonObject o = QJsonDocument::fromJson(text->toUtf8()).object();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), asText(it.value()));
    }
    co_return out;
}

QCoro::Task<> PrinterConfig::saveProductMap(QMap<QString, QString> map) {
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        o.insert(it.key(), it.value());
    co_await m_db.setSetting(QLatin1String(kProductMap), compact(QJsonDocument(o)));
}

QCoro::Task<> PrinterConfig::adoptBillPrinter(QJsonObject server, BillPrinter mode) {
    const QString ip = asText(server.value(QLatin1String("ip"))).trimmed();
    // A blank server address changes nothing, and the offered flag is not set either.
    if (ip.isEmpty())
        co_return;
    const int port = printerPort(server.value(QLatin1String("port")));
    // A till that has no bill printer takes the store's; one set on this till stays, and so
    // does an address staff cleared after the first offer. Read and written in one transaction,
    // so a save from the printer screen meanwhile is never overwritten.
    co_await m_db.run([ip, port, mode](Connection& c) {
        c.transaction([&] {
            const QString pulled = QLatin1String(kBillPulled);
            // In once mode any stored flag ends the offer, even one stored with an empty value.
            if (mode == BillPrinter::once && readSetting(c, pulled))
                return;
            const auto text = readSetting(c, QLatin1String(kBill));
            QJsonObject bill =
                text ? QJsonDocument::fromJson(text->toUtf8()).object() : defaultBill();
            // The server's address only fills a blank one, so a till's own address is kept even
            // when staff ask.
            if (asText(bill.value(QLatin1String("ip"))).trimmed().isEmpty()) {
                bill.insert(QLatin1String("ip"), ip);
                bill.insert(QLatin1String("port"), port);
                writeSetting(c, QLatin1String(kBill), compact(QJsonDocument(bill)));
            }
            // The flag is set even when nothing was taken, so later once pulls do not offer again.
            writeSetting(c, pulled, QStringLiteral("1"));
        });
    });
}

QCoro::Task<int> PrinterConfig::pullFromServer(PosApi& api, BillPrinter bill) {
    const PrintersAnswer answer = co_await api.printers();
    // A missing or null store id returns -1 before anything is saved.
    if (answer.franchiseId.isUndefined() || answer.franchiseId.isNull())
        co_return -1;
    QHash<QString, QStringList> catsByName;
    // Printers are matched by name; if two stored printers share a name, the later one's
    // categories win.
    for (const KitchenPrinter& p : co_await loadKitchen())
        catsByName.insert(p.name, p.cats);
    QList<KitchenPrinter> fresh;
    for (const QJsonValue& v : answer.printers) {
        const QJsonObject o = v.toObject();
        // With several bill printers in the answer, the first one with an address fills a blank
        // one, and the later ones find it set.
        if (o.value(QLatin1String("is_bill")).toBool()) {
            co_await adoptBillPrinter(o, bill);
            continue;
        }
        // Each server printer starts enabled: only the categories are carried over from this till.
        KitchenPrinter p;
        p.name = asText(o.value(QLatin1String("name")));
        p.ip = asText(o.value(QLatin1String("ip")));
        p.port = printerPort(o.value(QLatin1String("port")));
        p.cats = catsByName.value(p.name);
        fresh.append(p);
    }
    // An empty server list leaves the stored kitchen printers as they are.
    if (!fresh.isEmpty())
        co_await saveKitchen(fresh);
    QMap<QString, QString> map;
    for (auto it = answer.mapping.begin(); it != answer.mapping.end(); ++it)
        map.insert(it.key(), asText(it.value()));
    // The product map is replaced even when the server sends none, and the returned count is the
    // number of mapped entries.
    co_await saveProductMap(map);
    co_return int(map.size());
}

} // namespace kivora
