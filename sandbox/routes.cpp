// The endpoints of the management server, as the till calls them.

#include "seed.h"
#include "server.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace sandbox {

namespace {

// Turns a setting value into stored text: strings pass through, numbers keep up to 15 significant
// digits (2.5 gives "2.5"), and booleans, arrays, objects and null give an empty string.
QString text(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return QString();
}

// Fills 32 bytes as eight 32-bit words from the system generator, then encodes them as URL-safe
// base64 without padding, giving 43 characters.
QString newToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A null database value becomes JSON null instead of whatever fromVariant would give for it.
QJsonValue nullable(const QVariant& v) {
    return v.isNull() ? QJsonValue() : QJsonValue::fromVariant(v);
}

// Role "quan_ly" gets an empty permission list; every other role gets the same five.
QJsonArray permissionsFor(const QString& role) {
    if (role == QLatin1String("quan_ly"))
        return {};
    return {"sync", "printer", "favourites", "statistics", "end_session"};
}

// Draws a 160-pixel square whose hue is the name's hash modulo 360, so a name always gets the same
// colour within a run, with the name's first letter, uppercased, centred in white.
QByteArray pictureFor(const QString& name) {
    QImage img(160, 160, QImage::Format_RGB32);
    const uint hash = qHash(name);
    img.fill(QColor::fromHsv(int(hash % 360), 120, 220));
    QPainter p(&img);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(72);
    f.setBold(true);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, name.left(1).toUpper());
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Reads the number at the end of a table name, allowing trailing spaces: "Table 12" gives 12, "T5
// " gives 5, and "Bar" or "12A" give 0.
int tableNoOf(const QString& tableName) {
    static const QRegularExpression digits(QStringLiteral("(\\d+)\\s*$"));
    const auto m = digits.match(tableName);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

// db names m_db, so handlers that capture it by reference reach the server's database after this
// function returns.
void SandboxServer::registerRoutes() {
    const QString api = QStringLiteral("/api/v1");
    SandboxDb& db = m_db;

    // The third argument is false only for routes whose handlers never read c.device; this one
    // works out the device from the credentials in the body.
    route("POST", api + "/devices/activate", false, [&db](Call& c) {
        const QString user = c.body.value("username").toString().trimmed();
        const QString password = c.body.value("password").toString();
        const QString chain = c.body.value("ma_chuoi").toString().trimmed();
        const QString uid = c.body.value("device_uid").toString().trimmed();
        // The device uid is checked before any lookup, so a missing uid answers 422 whatever the
        // credentials are.
        if (uid.isEmpty())
            return Answer{422, R"({"message":"Invalid","errors":{"device_uid":["required"]}})",
                          "application/json"};
        QSqlQuery q = db.exec("SELECT u.id, u.salt, u.pw_hash, u.name, u.role, u.home_franchise, "
                              "u.active, c.business_id FROM users u JOIN chains c ON "
                              "c.business_id = u.business_id WHERE c.code = ? AND u.username = ?",
                              {chain, user});
        // An unknown chain or user and a wrong password get the same 401, and the password is
        // hashed with the user's stored salt before being compared with the stored hash.
        if (!q.next() ||
            SandboxDb::hashPassword(password, q.value(1).toByteArray()) != q.value(2).toByteArray())
            return Answer::fail(401, "INVALID_CREDENTIALS", "Wrong account or password");
        // The locked check comes after the password check, so only someone with the right password
        // learns the account is locked.
        if (q.value(6).toInt() == 0)
            return Answer::fail(403, "USER_INACTIVE", "This account is locked");
        const int userId = q.value(0).toInt();
        const int business = q.value(7).toInt();
        const QString role = q.value(4).toString();
        const QVariant home = q.value(5);
        // Only the token's hash goes into the database; the plain token exists only in this
        // answer.
        const QString token = newToken();
        QSqlQuery dev =
            db.exec("SELECT franchise_id, pos_no FROM devices WHERE device_uid = ?", {uid});
        QVariant franchise, posNo;
        // A known device keeps its store and till number and just gets the new token hash and
        // user.
        if (dev.next()) {
            franchise = dev.value(0);
            posNo = dev.value(1);
            db.exec("UPDATE devices SET token_hash = ?, user_id = ?, business_id = ? WHERE "
                    "device_uid = ?",
                    {SandboxDb::hashToken(token), userId, business, uid});
        } else {
            // A new device of a store's own staff joins that store; a chain manager's new
            // device waits for a store to be picked.
            franchise = home;
            // The next till number is one past the store's highest: a store with tills 1 and 2
            // gives 3, and a store with none gives 1.
            if (!home.isNull())
                posNo = db.scalar("SELECT coalesce(max(pos_no), 0) + 1 FROM devices WHERE "
                                  "franchise_id = ?",
                                  {home});
            db.exec("INSERT INTO devices VALUES (?, ?, ?, ?, ?, ?)",
                    {uid, business, franchise, posNo, SandboxDb::hashToken(token), userId});
        }
        QJsonObject device{{"business_id", business}};
        // With no store, the device is still given a location: the smallest location_id among its
        // chain's stores.
        if (!franchise.isNull()) {
            QSqlQuery f = db.exec("SELECT location_id, name FROM franchises WHERE franchise_id = ?",
                                  {franchise});
            f.next();
            device.insert("franchise_id", franchise.toInt());
            device.insert("location_id", f.value(0).toInt());
            device.insert("franchise_name", f.value(1).toString());
            device.insert("pos_no", posNo.toInt());
        } else {
            device.insert("location_id", db.scalar("SELECT min(location_id) FROM franchises WHERE "
                                                   "business_id = ?",
                                                   {business})
                                             .toInt());
        }
        return Answer::ok(
            QJsonObject{{"token", token},
                        {"device", device},
                        {"user", QJsonObject{{"id", userId}, {"name", q.value(3).toString()}}},
                        {"permissions", permissionsFor(role)},
                        {"roles", QJsonArray{role}}});
    });

    // Lists the stores of the device's chain in id order, for a device choosing its store.
    route("GET", api + "/franchises", true, [&db](Call& c) {
        QJsonArray out;
        QSqlQuery q = db.exec("SELECT franchise_id, name FROM franchises WHERE business_id = ? "
                              "ORDER BY franchise_id",
                              {c.device->businessId});
        while (q.next())
            out.append(
                QJsonObject{{"franchise_id", q.value(0).toInt()}, {"name", q.value(1).toString()}});
        return Answer::ok(out);
    });

    route("POST", api + "/devices/franchise", true, [&db](Call& c) {
        const int franchise = c.body.value("franchise_id").toInt();
        // A store outside the device's chain is refused with 403, so a device can only move within
        // its own chain.
        if (db.scalar("SELECT count(*) FROM franchises WHERE franchise_id = ? AND business_id = ?",
                      {franchise, c.device->businessId})
                .toInt() == 0)
            return Answer::fail(403, "FRANCHISE_FORBIDDEN", "Not a store of this chain");
        // Staying in the same store keeps the till number; moving, or having no store yet, takes
        // one past the new store's highest, so tills 1 and 3 give 4 and gaps are not reused.
        int pos = c.device->posNo.value_or(0);
        if (c.device->franchiseId != franchise)
            pos = db.scalar("SELECT coalesce(max(pos_no), 0) + 1 FROM devices WHERE "
                            "franchise_id = ?",
                            {franchise})
                      .toInt();
        db.exec("UPDATE devices SET franchise_id = ?, pos_no = ? WHERE device_uid = ?",
                {franchise, pos, c.device->uid});
        return Answer::ok(
            QJsonObject{{"device", QJsonObject{{"franchise_id", franchise}, {"pos_no", pos}}}});
    });

    route("GET", api + "/me", true, [&db](Call& c) {
        QSqlQuery q = db.exec("SELECT id, name, role FROM users WHERE id = ?", {c.device->userId});
        q.next();
        const QString role = q.value(2).toString();
        return Answer::ok(QJsonObject{{"id", q.value(0).toInt()},
                                      {"name", q.value(1).toString()},
                                      {"permissions", permissionsFor(role)},
                                      {"roles", QJsonArray{role}}});
    });

    route("GET", api + "/catalog", true, [&db](Call& c) {
        const QString since = c.query.value("since");
        // The server time is taken before the reads, so a row changed while they run is at or
        // after it and comes again in the next call.
        const QString serverTime = SandboxDb::stamp();
        // Rows changed in the same second as the last answer come again; upserts absorb them.
        const QString cond =
            since.isEmpty() ? QStringLiteral("1") : QStringLiteral("updated_at >= ?");
        const QVariantList binds = since.isEmpty() ? QVariantList{} : QVariantList{since};
        QJsonArray products, variations, customers;
        QSqlQuery p = db.exec("SELECT id, name, category_name, image, deleted_at FROM products "
                              "WHERE " +
                                  cond + " ORDER BY id",
                              binds);
        while (p.next()) {
            QJsonObject o{{"id", p.value(0).toInt()},
                          {"name", p.value(1).toString()},
                          {"category_name", p.value(2).toString()}};
            // deleted_at is sent only for deleted rows, letting the till drop what it holds for
            // them.
            if (!p.value(3).isNull())
                o.insert("image", p.value(3).toString());
            if (!p.value(4).isNull())
                o.insert("deleted_at", p.value(4).toString());
            products.append(o);
        }
        QSqlQuery v = db.exec("SELECT id, product_id, name, sell_price, deleted_at FROM variations "
                              "WHERE " +
                                  cond + " ORDER BY id",
                              binds);
        while (v.next()) {
            QJsonObject o{{"id", v.value(0).toInt()},
                          {"product_id", v.value(1).toInt()},
                          {"name", v.value(2).toString()},
                          // The admin web sends prices as decimal text.
                          {"sell_price_inc_tax", QString::number(v.value(3).toDouble(), 'f', 2)}};
            if (!v.value(4).isNull())
                o.insert("deleted_at", v.value(4).toString());
            variations.append(o);
        }
        QSqlQuery k = db.exec("SELECT id, name, mobile, deleted_at FROM customers WHERE " + cond +
                                  " ORDER BY id",
                              binds);
        // A customer with no mobile gets an explicit JSON null through nullable.
        while (k.next()) {
            QJsonObject o{{"id", k.value(0).toInt()},
                          {"name", k.value(1).toString()},
                          {"mobile", nullable(k.value(2))}};
            if (!k.value(3).isNull())
                o.insert("deleted_at", k.value(3).toString());
            customers.append(o);
        }
        // The second object goes into the answer's meta; its server_time is what the till sends
        // back as since.
        return Answer::ok(QJsonObject{{"products", products},
                                      {"variations", variations},
                                      {"customers", customers}},
                          QJsonObject{{"server_time", serverTime}});
    });

    route("GET", api + "/printers", true, [&db](Call& c) {
        // A device with no store gets empty printer and mapping values instead of an error.
        if (!c.device->franchiseId)
            return Answer::ok(QJsonObject{{"printers", QJsonArray()}, {"mapping", QJsonObject()}});
        QJsonArray printers;
        QSqlQuery q = db.exec("SELECT name, ip, port, is_bill FROM printers WHERE franchise_id = ?",
                              {*c.device->franchiseId});
        while (q.next())
            printers.append(QJsonObject{{"name", q.value(0).toString()},
                                        {"ip", q.value(1).toString()},
                                        {"port", q.value(2).toInt()},
                                        {"is_bill", q.value(3).toInt() != 0}});
        QJsonObject mapping;
        QSqlQuery m =
            db.exec("SELECT product_id, printer_name FROM printer_map WHERE franchise_id = ?",
                    {*c.device->franchiseId});
        // JSON object keys must be strings, so product ids become text keys mapping to printer
        // names.
        while (m.next())
            mapping.insert(m.value(0).toString(), m.value(1).toString());
        return Answer::ok(QJsonObject{{"printers", printers}, {"mapping", mapping}},
                          QJsonObject{{"franchise_id", *c.device->franchiseId}});
    });

    route("GET", api + "/store-settings", true, [&db](Call& c) {
        // A device with no store reads the settings stored under franchise 0.
        const int f = c.device->franchiseId.value_or(0);
        QJsonObject data;
        QSqlQuery q =
            db.exec("SELECT key, value, moc FROM store_settings WHERE franchise_id = ?", {f});
        while (q.next())
            data.insert(q.value(0).toString(), QJsonObject{{"gia_tri", q.value(1).toString()},
                                                           {"moc", q.value(2).toInt()}});
        QJsonObject meta;
        const QVariant storeSettings =
            db.scalar("SELECT json FROM cai_dat WHERE franchise_id = ?", {f});
        // The cai_dat meta entry appears only when a row exists; text that is not a JSON object
        // parses to an empty object.
        if (!storeSettings.isNull())
            meta.insert("cai_dat",
                        QJsonDocument::fromJson(storeSettings.toString().toUtf8()).object());
        return Answer::ok(data, meta);
    });

    route("POST", api + "/store-settings", true, [&db](Call& c) {
        const int f = c.device->franchiseId.value_or(0);
        const QJsonObject items = c.body.value("items").toObject();
        QJsonObject out;
        // Each key is written separately, with its own revision.
        for (auto it = items.begin(); it != items.end(); ++it) {
            // The revision counts up per store and key: the first write gives 1, the next 2, and
            // the answer returns each key's new moc.
            const int revision =
                db.scalar("SELECT coalesce(max(moc), 0) + 1 FROM store_settings WHERE "
                          "franchise_id = ? AND key = ?",
                          {f, it.key()})
                    .toInt();
            // Values are stored through text, so a number sent as 3 comes back as the string "3".
            db.exec("INSERT OR REPLACE INTO store_settings VALUES (?, ?, ?, ?)",
                    {f, it.key(), text(it.value()), revision});
            out.insert(it.key(), QJsonObject{{"moc", revision}});
        }
        return Answer::ok(out);
    });

    route("POST", api + "/invoices", true, [&db](Call& c) {
        QJsonArray results;
        // The whole batch runs in one transaction, and a bad item only adds an error entry while
        // the rest are still stored.
        db.begin();
        for (const QJsonValue& v : c.body.value("invoices").toArray()) {
            const QJsonObject item = v.toObject();
            const QString uuid = item.value("uuid").toString();
            const QJsonObject payload = item.value("payload").toObject();
            if (uuid.isEmpty() || payload.isEmpty()) {
                results.append(QJsonObject{{"uuid", uuid},
                                           {"status", "error"},
                                           {"error", "uuid and payload are required"}});
                continue;
            }
            // toInt returns the device's location when the item gives no number for location_id.
            const int location = item.value("location_id").toInt(c.device->locationId);
            const bool draft = payload.value("status").toString() == QLatin1String("draft");
            const QString payloadText =
                QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
            QSqlQuery known =
                db.exec("SELECT status, invoice_code FROM invoices WHERE uuid = ?", {uuid});
            // A uuid already stored is never inserted twice: a draft sent again over a draft
            // updates its content and keeps its code, and any other repeat answers duplicate with
            // the stored code, so resending a batch is harmless.
            if (known.next()) {
                const QString status = known.value(0).toString();
                if (draft && status == QLatin1String("draft")) {
                    db.exec("UPDATE invoices SET payload = ?, customer = ?, final_total = ?, "
                            "table_no = ?, updated_at = ? WHERE uuid = ?",
                            {payloadText, payload.value("customer_name").toString(),
                             payload.value("final_total").toDouble(),
                             tableNoOf(payload.value("table_name").toString()), SandboxDb::now(),
                             uuid});
                    results.append(QJsonObject{{"uuid", uuid},
                                               {"status", "received"},
                                               {"invoice_code", known.value(1).toString()}});
                } else {
                    results.append(QJsonObject{{"uuid", uuid},
                                               {"status", "duplicate"},
                                               {"invoice_code", known.value(1).toString()}});
                }
                continue;
            }
            QString code = payload.value("invoice_code").toString();
            // A new draft numbers itself from the prefix "DH.", date, store and till: with store
            // 3, till 2 and two codes already under that prefix, it gets the prefix plus 00003.
            if (draft) {
                const QString prefix = QStringLiteral("DH.%1.%2.%3.")
                                           .arg(QDate::currentDate().toString("yyMMdd"))
                                           .arg(c.device->franchiseId.value_or(0))
                                           .arg(c.device->posNo.value_or(0));
                // LIKE matches the prefix followed by anything, so the count covers every earlier
                // code under it.
                const int seq =
                    db.scalar("SELECT count(*) + 1 FROM invoices WHERE invoice_code LIKE ?",
                              {prefix + "%"})
                        .toInt();
                code = prefix + QStringLiteral("%1").arg(seq, 5, 10, QLatin1Char('0'));
            } else {
                // The paid order closes the draft that mirrored its table. The table is part
                // of the match: a till that paid before its draft's number came back sends
                // its own order code, which may equal the number given to another table's
                // draft.
                const QString orderCode = payload.value("order_code").toString();
                // A paid invoice keeps the code the till sent; when it names an order code, the
                // open draft with that code, location and table is closed.
                if (!orderCode.isEmpty())
                    db.exec(
                        "UPDATE invoices SET status = 'closed' WHERE status = 'draft' AND "
                        "invoice_code = ? AND location_id = ? AND table_no = ?",
                        {orderCode, location, tableNoOf(payload.value("table_name").toString())});
            }
            // The row is inserted with status draft or paid, and table_no is taken from the
            // payload's table name.
            db.exec("INSERT INTO invoices (uuid, location_id, device_uid, status, invoice_code, "
                    "table_no, customer, final_total, payload, received_at, updated_at) VALUES "
                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {uuid, location, c.device->uid, draft ? "draft" : "paid", code,
                     tableNoOf(payload.value("table_name").toString()),
                     payload.value("customer_name").toString(),
                     payload.value("final_total").toDouble(), payloadText, SandboxDb::now(),
                     SandboxDb::now()});
            results.append(
                QJsonObject{{"uuid", uuid}, {"status", "received"}, {"invoice_code", code}});
        }
        db.commit();
        return Answer::ok(results);
    });

    route("POST", api + "/order-logs", true, [&db](Call& c) {
        QJsonArray results;
        // As with invoices, the batch is one transaction and each log gets its own result entry.
        db.begin();
        for (const QJsonValue& v : c.body.value("logs").toArray()) {
            const QJsonObject log = v.toObject();
            const QString uuid = log.value("uuid").toString();
            if (uuid.isEmpty()) {
                results.append(QJsonObject{
                    {"uuid", uuid}, {"status", "error"}, {"error", "uuid is required"}});
                continue;
            }
            // Logs are never updated; a uuid already stored only answers duplicate.
            if (db.scalar("SELECT count(*) FROM order_logs WHERE uuid = ?", {uuid}).toInt() > 0) {
                results.append(QJsonObject{{"uuid", uuid}, {"status", "duplicate"}});
                continue;
            }
            // The whole log object is stored as compact JSON next to its location and action.
            db.exec("INSERT INTO order_logs VALUES (?, ?, ?, ?, ?)",
                    {uuid, log.value("location_id").toInt(), log.value("action").toString(),
                     QString::fromUtf8(QJsonDocument(log).toJson(QJsonDocument::Compact)),
                     SandboxDb::now()});
            results.append(QJsonObject{{"uuid", uuid}, {"status", "received"}});
        }
        db.commit();
        return Answer::ok(results);
    });

    route("GET", api + "/invoices/last-no", true, [&db](Call& c) {
        // The type is uppercased and starts the prefix, followed by date, store and till, each
        // ending with a dot.
        const QString type = c.query.value("type").toUpper();
        const int location = c.query.value("location_id").toInt();
        const QString prefix = QStringLiteral("%1.%2.%3.%4.")
                                   .arg(type, QDate::currentDate().toString("yyMMdd"))
                                   .arg(c.device->franchiseId.value_or(0))
                                   .arg(c.device->posNo.value_or(0));
        int last = 0;
        QSqlQuery q = db.exec("SELECT invoice_code FROM invoices WHERE location_id = ? AND "
                              "invoice_code LIKE ?",
                              {location, prefix + "%"});
        // The number is the text after the prefix: codes ending in 00007 and 00012 give 12, no
        // codes give 0, and a suffix that is not a number counts as 0.
        while (q.next())
            last = std::max(last, q.value(0).toString().mid(prefix.size()).toInt());
        return Answer::ok(QJsonObject{{"prefix", prefix}, {"last_no", last}});
    });

    // Open orders are the drafts at the device's location, ordered by table, rebuilt from each
    // stored payload.
    route("GET", api + "/open-orders", true, [&db](Call& c) {
        QJsonArray orders;
        QSqlQuery q =
            db.exec("SELECT uuid, invoice_code, table_no, payload, received_at FROM invoices "
                    "WHERE status = 'draft' AND location_id = ? ORDER BY table_no",
                    {c.device->locationId});
        while (q.next()) {
            const QJsonObject draft =
                QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object();
            QJsonArray items;
            for (const QJsonValue& iv : draft.value("items").toArray()) {
                const QJsonObject i = iv.toObject();
                QSqlQuery n =
                    db.exec("SELECT p.name, p.category_name FROM variations v JOIN products p "
                            "ON p.id = v.product_id WHERE v.id = ?",
                            {i.value("variation_id").toVariant()});
                // An item whose variation is not in the catalogue still appears, with an empty
                // name and category.
                const bool found = n.next();
                items.append(QJsonObject{{"product_id", i.value("product_id")},
                                         {"variation_id", i.value("variation_id")},
                                         {"name", found ? n.value(0).toString() : QString()},
                                         {"category", found ? n.value(1).toString() : QString()},
                                         {"unit_price", i.value("unit_price")},
                                         {"quantity", i.value("quantity")},
                                         {"reduction", 0},
                                         {"note", i.value("note")}});
            }
            orders.append(QJsonObject{{"uuid", q.value(0).toString()},
                                      {"order_code", q.value(1).toString()},
                                      {"table_no", q.value(2).toInt()},
                                      {"mo_luc", q.value(4).toString()},
                                      {"ghi_chu", draft.value("order_note")},
                                      {"items", items}});
        }
        return Answer::ok(QJsonObject{{"orders", orders}});
    });

    route("GET", api + "/web-orders", true, [&db](Call& c) {
        // The location comes from the query, not the device, and a missing value reads as 0.
        const int location = c.query.value("location_id").toInt();
        QJsonArray out;
        QSqlQuery q = db.exec("SELECT id, table_number, customer_name, note, total, items FROM "
                              "web_orders WHERE location_id = ? AND status = 'pending' ORDER BY id",
                              {location});
        while (q.next())
            out.append(QJsonObject{
                {"id", q.value(0).toInt()},
                {"table_number", q.value(1).toInt()},
                {"customer_name", q.value(2).toString()},
                {"note", q.value(3).toString()},
                {"total", q.value(4).toString()},
                {"items", QJsonDocument::fromJson(q.value(5).toString().toUtf8()).array()}});
        // The meta repeats how many pending orders are listed and the server's current time.
        return Answer::ok(out,
                          QJsonObject{{"pending", out.size()}, {"server_time", SandboxDb::now()}});
    });

    // Both accept and reject go through this helper, which takes the order id from the route's
    // first capture group.
    const auto decide = [&db](Call& c, const char* status) {
        const int id = c.args.value(0).toInt();
        const QVariant current = db.scalar("SELECT status FROM web_orders WHERE id = ?", {id});
        // A null status is answered as not found.
        if (current.isNull())
            return Answer::fail(404, "NOT_FOUND", "No such web order");
        // Only a pending order can be decided; a second accept or reject gets 409 with the status
        // it already has.
        if (current.toString() != QLatin1String("pending"))
            return Answer::fail(409, "ALREADY_HANDLED",
                                "This web order was already " + current.toString());
        db.exec("UPDATE web_orders SET status = ? WHERE id = ?", {QString::fromLatin1(status), id});
        return Answer::ok(QJsonObject{{"id", id}, {"status", status}});
    };
    // decide is copied into each handler, and its own reference to db stays bound to m_db.
    route("POST", api + "/web-orders/(\\d+)/accept", true,
          [decide](Call& c) { return decide(c, "accepted"); });
    route("POST", api + "/web-orders/(\\d+)/reject", true,
          [decide](Call& c) { return decide(c, "rejected"); });

    // Lists the chain's notices that this device has not yet marked as read, in id order.
    route("GET", api + "/notices", true, [&db](Call& c) {
        QJsonArray out;
        QSqlQuery q = db.exec("SELECT id, title, body, level, must_confirm FROM notices n WHERE "
                              "business_id = ? AND NOT EXISTS (SELECT 1 FROM notice_reads r WHERE "
                              "r.notice_id = n.id AND r.device_uid = ?) ORDER BY id",
                              {c.device->businessId, c.device->uid});
        while (q.next())
            out.append(QJsonObject{{"id", q.value(0).toInt()},
                                   {"title", q.value(1).toString()},
                                   {"body", q.value(2).toString()},
                                   {"level", q.value(3).toString()},
                                   {"must_confirm", q.value(4).toInt() != 0}});
        return Answer::ok(out);
    });
    route("POST", api + "/notices/(\\d+)/read", true, [&db](Call& c) {
        // INSERT OR IGNORE lets a repeated mark for the same notice and device pass without
        // failing the call; the id is echoed either way.
        db.exec("INSERT OR IGNORE INTO notice_reads VALUES (?, ?)",
                {c.args.value(0).toInt(), c.device->uid});
        return Answer::ok(QJsonObject{{"id", c.args.value(0).toInt()}});
    });

    // The URL carries a fresh token on every call; the token is not stored.
    route("POST", api + "/web-sso", true, [this](Call&) {
        return Answer::ok(QJsonObject{{"url", m_origin + "/admin?sso=" + newToken()}});
    });

    // Lists paid and cancelled invoices at the device's location, with optional filters added to
    // the SQL and its binds in matching order.
    route("GET", api + "/invoices", true, [&db](Call& c) {
        QString sql = QStringLiteral(
            "SELECT id, invoice_code, payload, customer, final_total, status "
            "FROM invoices WHERE status IN ('paid','cancelled') AND location_id = ?");
        QVariantList binds{c.device->locationId};
        const QString from = c.query.value("from"), to = c.query.value("to");
        const QString q = c.query.value("q").trimmed();
        // from and to compare the first 10 characters of transaction_date, which is the date part,
        // and both ends are included.
        if (!from.isEmpty()) {
            sql += " AND substr(json_extract(payload, '$.transaction_date'), 1, 10) >= ?";
            binds << from;
        }
        if (!to.isEmpty()) {
            sql += " AND substr(json_extract(payload, '$.transaction_date'), 1, 10) <= ?";
            binds << to;
        }
        // q is matched as a substring of the invoice code, the customer or the table name, so the
        // same pattern is bound three times.
        if (!q.isEmpty()) {
            sql += " AND (invoice_code LIKE ? OR customer LIKE ? OR json_extract(payload, "
                   "'$.table_name') LIKE ?)";
            binds << "%" + q + "%"
                  << "%" + q + "%"
                  << "%" + q + "%";
        }
        // Newest first, and no more than 500 rows.
        sql += " ORDER BY id DESC LIMIT 500";
        QJsonArray out;
        QSqlQuery r = db.exec(sql, binds);
        while (r.next()) {
            const QJsonObject p = QJsonDocument::fromJson(r.value(2).toString().toUtf8()).object();
            double paid = 0;
            // Payments are summed, with amounts in KHR divided by 4000 before they are added.
            for (const QJsonValue& pay : p.value("payments").toArray())
                paid += pay.toObject().value("currency").toString() == "KHR"
                            ? pay.toObject().value("amount").toDouble() / 4000
                            : pay.toObject().value("amount").toDouble();
            const double total = r.value(4).toDouble();
            const double before = p.value("total_before_tax").toDouble();
            QJsonObject o{
                {"id", r.value(0).toInt()},
                {"invoice_no", r.value(1).toString()},
                {"date", p.value("transaction_date").toString()},
                {"customer", r.value(3).toString()},
                {"total", total},
                {"discount", std::max(0.0, before + p.value("tax_amount").toDouble() - total)},
                {"paid", paid},
                {"status", r.value(5).toString()}};
            if (p.contains("table_name"))
                o.insert("table_name", p.value("table_name"));
            out.append(o);
        }
        return Answer::ok(QJsonObject{{"invoices", out}});
    });

    route("GET", api + "/invoices/(\\d+)", true, [&db](Call& c) {
        // The location check means an invoice id from another location is answered as not found.
        QSqlQuery r =
            db.exec("SELECT invoice_code, payload, customer, final_total, device_uid FROM "
                    "invoices WHERE id = ? AND location_id = ?",
                    {c.args.value(0).toInt(), c.device->locationId});
        if (!r.next())
            return Answer::fail(404, "NOT_FOUND", "No such invoice");
        const QJsonObject p = QJsonDocument::fromJson(r.value(1).toString().toUtf8()).object();
        QJsonArray lines;
        for (const QJsonValue& iv : p.value("items").toArray()) {
            const QJsonObject i = iv.toObject();
            // A variation with no product gives a null value, whose text is an empty name.
            const QVariant name = db.scalar("SELECT p.name FROM variations v JOIN products p ON "
                                            "p.id = v.product_id WHERE v.id = ?",
                                            {i.value("variation_id").toVariant()});
            lines.append(QJsonObject{{"name", name.toString()},
                                     {"qty", i.value("quantity")},
                                     {"price", i.value("unit_price")}});
        }
        const double total = r.value(3).toDouble();
        const double before = p.value("total_before_tax").toDouble();
        const double tax = p.value("tax_amount").toDouble();
        return Answer::ok(QJsonObject{
            {"invoice", QJsonObject{{"invoice_no", r.value(0).toString()},
                                    {"transaction_date", p.value("transaction_date")},
                                    {"customer", r.value(2).toString()},
                                    {"staff", "Staff"},
                                    {"table_name", p.value("table_name")},
                                    {"final_total", total},
                                    {"discount_amount", std::max(0.0, before + tax - total)},
                                    {"tax_amount", tax}}},
            {"lines", lines}});
    });

    route("GET", api + "/catalog-options", true, [&db](Call& c) {
        QJsonArray cats, units, groups;
        QSqlQuery q =
            db.exec("SELECT DISTINCT category_name FROM products WHERE business_id = ? ORDER BY 1",
                    {c.device->businessId});
        // Category ids are positions in name order starting at 1, not stored ids; POST /products
        // turns them back into names the same way.
        int i = 1;
        while (q.next())
            cats.append(QJsonObject{{"id", i++}, {"name", q.value(0).toString()}});
        // Units are listed in full, for every chain.
        QSqlQuery u = db.exec("SELECT id, name FROM units ORDER BY id");
        while (u.next())
            units.append(QJsonObject{{"id", u.value(0).toInt()}, {"name", u.value(1).toString()}});
        QSqlQuery g = db.exec("SELECT id, name FROM customer_groups WHERE business_id = ?",
                              {c.device->businessId});
        while (g.next())
            groups.append(QJsonObject{{"id", g.value(0).toInt()}, {"name", g.value(1).toString()}});
        return Answer::ok(
            QJsonObject{{"categories", cats}, {"units", units}, {"customer_groups", groups}});
    });

    route("POST", api + "/products", true, [&db](Call& c) {
        const QString name = c.body.value("name").toString().trimmed();
        if (name.isEmpty())
            return Answer{422, R"({"message":"Invalid","errors":{"name":["required"]}})",
                          "application/json"};
        // New ids are one past the highest, starting at 1001 for products and 5001 for variations
        // on empty tables.
        const int pid = db.scalar("SELECT coalesce(max(id), 1000) + 1 FROM products").toInt();
        const int vid = db.scalar("SELECT coalesce(max(id), 5000) + 1 FROM variations").toInt();
        const QString now = SandboxDb::stamp();
        // A category picked from the catalogue options comes by id: the options number the
        // categories in name order.
        QString category = c.body.value("category_name").toString();
        // A category id picks the name at that position in the same name order the options use: id
        // 2 skips one name and takes the second.
        if (category.isEmpty() && c.body.contains("category_id"))
            category = db.scalar("SELECT DISTINCT category_name FROM products WHERE business_id = "
                                 "? ORDER BY 1 LIMIT 1 OFFSET ?",
                                 {c.device->businessId, c.body.value("category_id").toInt() - 1})
                           .toString();
        db.exec("INSERT INTO products VALUES (?, ?, ?, ?, NULL, NULL, ?)",
                {pid, c.device->businessId, name, category, now});
        // Each new product gets one variation named DUMMY, carrying the price from the body.
        db.exec("INSERT INTO variations VALUES (?, ?, 'DUMMY', ?, NULL, ?)",
                {vid, pid, c.body.value("price").toDouble(), now});
        return Answer::ok(QJsonObject{{"product_id", pid}, {"variation_id", vid}});
    });

    route("POST", api + "/customers", true, [&db](Call& c) {
        const QString name = c.body.value("name").toString().trimmed();
        if (name.isEmpty())
            return Answer{422, R"({"message":"Invalid","errors":{"name":["required"]}})",
                          "application/json"};
        // Customer ids start at 20001 on an empty table.
        const int id = db.scalar("SELECT coalesce(max(id), 20000) + 1 FROM customers").toInt();
        db.exec("INSERT INTO customers VALUES (?, ?, ?, ?, ?, NULL, ?)",
                {id, c.device->businessId, name,
                 nullable(c.body.value("mobile").toVariant()).toVariant(),
                 c.body.value("group_id").toVariant(), SandboxDb::stamp()});
        return Answer::ok(QJsonObject{{"customer_id", id}});
    });

    route("POST", api + "/categories", true, [&db](Call& c) {
        const QString name = c.body.value("name").toString().trimmed();
        db.exec("INSERT INTO categories (business_id, name) VALUES (?, ?)",
                {c.device->businessId, name});
        // The answer echoes the trimmed name that was stored.
        return Answer::ok(QJsonObject{{"name", name}});
    });
    route("POST", api + "/customer-groups", true, [&db](Call& c) {
        const QString name = c.body.value("name").toString().trimmed();
        db.exec("INSERT INTO customer_groups (business_id, name) VALUES (?, ?)",
                {c.device->businessId, name});
        return Answer::ok(QJsonObject{{"name", name}});
    });

    // Registered with false, like the other routes that never read c.device; with no version row
    // the answer is an empty object.
    route("GET", api + "/app-version", false, [this, &db](Call&) {
        QSqlQuery q = db.exec("SELECT version, file, sha256, notes FROM app_version LIMIT 1");
        if (!q.next())
            return Answer::ok(QJsonObject());
        return Answer::ok(QJsonObject{{"version", q.value(0).toString()},
                                      {"url", m_origin + "/downloads/" + q.value(1).toString()},
                                      {"sha256", q.value(2).toString()},
                                      {"notes", q.value(3).toString()}});
    });

    // The version in the file name is the first capture and is passed to demoInstaller to build
    // the bytes.
    route("GET", "/downloads/POS-4712-Setup-([0-9.]+)\\.exe", false, [](Call& c) {
        return Answer::raw(demoInstaller(c.args.value(0)), "application/octet-stream");
    });

    route("GET", "/uploads/img/([^/]+)", false, [&db](Call& c) {
        // The name is percent-decoded before lookup, and a picture is drawn only for a name some
        // product uses as its image.
        const QString name = QUrl::fromPercentEncoding(c.args.value(0).toUtf8());
        if (db.scalar("SELECT count(*) FROM products WHERE image = ?", {name}).toInt() == 0)
            return Answer::fail(404, "NOT_FOUND", "No such picture");
        return Answer::raw(pictureFor(name), "image/png");
    });
}

} // namespace sandbox
