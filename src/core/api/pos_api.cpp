/*
 * Turns each management-server call into an ApiClient request, sends it, and checks the JSON
 * envelope the server wraps answers in. Most calls go through call, which returns the whole
 * envelope after unwrap has required "success" to be true. dataObject and dataArray then demand
 * that "data" has the expected shape. A few calls also read "meta" for the server time, a count or
 * the franchise. The two quick-add creates serialise their bodies with OrderedJson and send them
 * as raw bytes so the keys keep a fixed order. appVersion and catalogBytes skip the envelope
 * check.
 */
#include "pos_api.h"

#include "api_client.h"
#include "http_error.h"
#include "json/ordered_json.h"

namespace kivora {

namespace {
// Renders an envelope's "error" or "message" field as text; missing or null gives the fallback. A
// number uses 'g' with 17 digits, so 42 gives "42" and 1.5 gives "1.5". Objects and arrays are
// written out by jsonText.
QString textOf(const QJsonValue& v, const QString& fallback) {
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(jsonText(v));
}

// Throws FormatError naming the part that had the wrong shape, e.g. "data is not an object",
// rather than quietly yielding an empty object.
QJsonObject requireObject(const QJsonValue& v, const char* what) {
    if (!v.isObject())
        throw FormatError(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    return v.toObject();
}

QJsonArray requireArray(const QJsonValue& v, const char* what) {
    if (!v.isArray())
        throw FormatError(QStringLiteral("%1 is not an array").arg(QLatin1String(what)));
    return v.toArray();
}

// Fills the id into %1, e.g. "/web-orders/%1/accept" with 7 gives "/web-orders/7/accept".
QString idPath(const char* pattern, qint64 id) {
    return QString::fromLatin1(pattern).arg(id);
}
} // namespace

// m_what is built from toString, which reads m_error and m_message; they are declared before
// m_what, so they are already set here.
PosApiException::PosApiException(QString error, QString message)
    : m_error(std::move(error)), m_message(std::move(message)), m_what(toString().toUtf8()) {}

QString PosApiException::toString() const {
    return QStringLiteral("PosApiException(%1): %2").arg(m_error, m_message);
}

// Only the JSON value true passes: a string "true" or the number 1 fails. A failing envelope
// throws with "ERROR" and "Error" when it lacks its own code or text.
QJsonObject PosApi::unwrap(const QJsonValue& body) {
    if (!body.isObject())
        throw FormatError(QStringLiteral("the answer is not an envelope"));
    const QJsonObject o = body.toObject();
    if (o.value(QLatin1String("success")) == QJsonValue(true))
        return o;
    throw PosApiException(textOf(o.value(QLatin1String("error")), QStringLiteral("ERROR")),
                          textOf(o.value(QLatin1String("message")), QStringLiteral("Error")));
}

// A maxAnswerBytes of 0 or less keeps the request's default kMaxAnswerBytes, and a callerTimeoutMs
// of 0 sets no caller limit. The whole envelope is returned so callers can read "meta" as well as
// "data".
QCoro::Task<QJsonObject> PosApi::call(QByteArray verb, QString path, Query query,
                                      std::optional<QJsonObject> body, int callerTimeoutMs,
                                      qint64 maxAnswerBytes) {
    ApiClient::Request r;
    r.verb = verb;
    r.path = path;
    r.query = query;
    r.body = body;
    r.callerTimeoutMs = callerTimeoutMs;
    if (maxAnswerBytes > 0)
        r.maxAnswerBytes = maxAnswerBytes;
    const QJsonValue answer = co_await m_client.send(r);
    co_return unwrap(answer);
}

// The body goes out as rawBody, which the client sends in place of a QJsonObject. "data" is
// returned unchecked and may be undefined, so callers must verify its shape.
QCoro::Task<QJsonValue> PosApi::sendRaw(QByteArray verb, QString path, QByteArray body) {
    ApiClient::Request r;
    r.verb = verb;
    r.path = path;
    r.rawBody = body;
    const QJsonValue answer = co_await m_client.send(r);
    co_return unwrap(answer).value(QLatin1String("data"));
}

// The envelope must succeed and its "data" must be an object; anything else throws FormatError.
QCoro::Task<QJsonObject> PosApi::dataObject(QByteArray verb, QString path, Query query,
                                            std::optional<QJsonObject> body, int callerTimeoutMs) {
    const QJsonObject env = co_await call(verb, path, query, body, callerTimeoutMs);
    co_return requireObject(env.value(QLatin1String("data")), "data");
}

QCoro::Task<QJsonArray> PosApi::dataArray(QByteArray verb, QString path, Query query,
                                          std::optional<QJsonObject> body) {
    const QJsonObject env = co_await call(verb, path, query, body);
    co_return requireArray(env.value(QLatin1String("data")), "data");
}

// Unlike most calls it has a caller time limit, kActivateTimeoutMs by default, after which
// CallerTimeout is thrown.
QCoro::Task<QJsonObject> PosApi::activate(QString username, QString password, QString chainCode,
                                          QString deviceName, QString deviceUid,
                                          int callerTimeoutMs) {
    QJsonObject body{{"username", username},
                     {"password", password},
                     {"ma_chuoi", chainCode},
                     {"device_name", deviceName},
                     {"device_uid", deviceUid}};
    co_return co_await dataObject("POST", QStringLiteral("/devices/activate"), {}, body,
                                  callerTimeoutMs);
}

QCoro::Task<QJsonArray> PosApi::franchises() {
    co_return co_await dataArray("GET", QStringLiteral("/franchises"));
}

QCoro::Task<QJsonObject> PosApi::setFranchise(qint64 franchiseId) {
    co_return co_await dataObject("POST", QStringLiteral("/devices/franchise"), {},
                                  QJsonObject{{"franchise_id", franchiseId}});
}

QCoro::Task<QJsonObject> PosApi::me() {
    co_return co_await dataObject("GET", QStringLiteral("/me"));
}

namespace {
// Shared by catalog and catalogBytes so both ask with the same query. "since" is added only when
// given, and the answer limit is raised from kMaxAnswerBytes to kMaxCatalogueBytes.
ApiClient::Request catalogRequest(qint64 locationId, const std::optional<QString>& since) {
    ApiClient::Request r;
    r.path = QStringLiteral("/catalog");
    r.query.append({QStringLiteral("location_id"), QString::number(locationId)});
    r.query.append({QStringLiteral("type"), QStringLiteral("all")});
    if (since)
        r.query.append({QStringLiteral("since"), *since});
    r.maxAnswerBytes = ApiClient::kMaxCatalogueBytes;
    return r;
}
} // namespace

// The envelope is not unwrapped here, so the caller's parser must check "success" itself.
QCoro::Task<QByteArray> PosApi::catalogBytes(qint64 locationId, std::optional<QString> since) {
    co_return co_await m_client.sendForBytes(catalogRequest(locationId, since));
}

// serverTime stays undefined when "meta" is missing or is not an object.
QCoro::Task<CatalogAnswer> PosApi::catalog(qint64 locationId, std::optional<QString> since) {
    const QJsonObject env = unwrap(co_await m_client.send(catalogRequest(locationId, since)));
    CatalogAnswer a;
    a.data = requireObject(env.value(QLatin1String("data")), "data");
    const QJsonValue meta = env.value(QLatin1String("meta"));
    if (meta.isObject())
        a.serverTime = meta.toObject().value(QLatin1String("server_time"));
    co_return a;
}

// Only "data" must be an object. A missing "printers" or "mapping" becomes an empty array or
// object through toArray and toObject rather than an error.
QCoro::Task<PrintersAnswer> PosApi::printers() {
    const QJsonObject env = co_await call("GET", QStringLiteral("/printers"));
    const QJsonObject data = requireObject(env.value(QLatin1String("data")), "data");
    PrintersAnswer a;
    a.printers = data.value(QLatin1String("printers")).toArray();
    a.mapping = data.value(QLatin1String("mapping")).toObject();
    const QJsonValue meta = env.value(QLatin1String("meta"));
    if (meta.isObject())
        a.franchiseId = meta.toObject().value(QLatin1String("franchise_id"));
    co_return a;
}

// A missing "meta" gives an empty object, so "cai_dat" is then undefined and skipped. The settings
// are merged into data under "__store_settings" only when they are an object.
QCoro::Task<QJsonObject> PosApi::fetchStoreDocuments() {
    const QJsonObject env = co_await call("GET", QStringLiteral("/store-settings"));
    QJsonObject data = requireObject(env.value(QLatin1String("data")), "data");
    const QJsonValue storeSettings =
        env.value(QLatin1String("meta")).toObject().value(QLatin1String("cai_dat"));
    if (storeSettings.isObject())
        data.insert(QStringLiteral("__store_settings"), storeSettings);
    co_return data;
}

QCoro::Task<QJsonObject> PosApi::saveStoreDocuments(QJsonObject items) {
    co_return co_await dataObject("POST", QStringLiteral("/store-settings"), {},
                                  QJsonObject{{"items", items}});
}

QCoro::Task<QJsonArray> PosApi::pushInvoices(QJsonArray invoices) {
    co_return co_await dataArray("POST", QStringLiteral("/invoices"), {},
                                 QJsonObject{{"invoices", invoices}});
}

QCoro::Task<QJsonArray> PosApi::pushOrderLogs(QJsonArray logs) {
    co_return co_await dataArray("POST", QStringLiteral("/order-logs"), {},
                                 QJsonObject{{"logs", logs}});
}

QCoro::Task<QJsonObject> PosApi::lastInvoiceNo(qint64 locationId, QString type) {
    Query q;
    q.append({QStringLiteral("location_id"), QString::number(locationId)});
    q.append({QStringLiteral("type"), type});
    co_return co_await dataObject("GET", QStringLiteral("/invoices/last-no"), q);
}

// Two checks apply: "data" must be an object and its "orders" must be an array.
QCoro::Task<QJsonArray> PosApi::pullOpenOrders() {
    const QJsonObject data = co_await dataObject("GET", QStringLiteral("/open-orders"));
    co_return requireArray(data.value(QLatin1String("orders")), "orders");
}

// pending falls back to 0 when "meta" lacks an integer "pending"; serverTime stays undefined
// without a "meta" object.
QCoro::Task<WebOrdersAnswer> PosApi::pullWebOrders(qint64 locationId) {
    Query q;
    q.append({QStringLiteral("location_id"), QString::number(locationId)});
    q.append({QStringLiteral("status"), QStringLiteral("pending")});
    const QJsonObject env = co_await call("GET", QStringLiteral("/web-orders"), q);
    WebOrdersAnswer a;
    a.data = requireArray(env.value(QLatin1String("data")), "data");
    const QJsonValue meta = env.value(QLatin1String("meta"));
    if (meta.isObject()) {
        a.pending = meta.toObject().value(QLatin1String("pending")).toInteger(0);
        a.serverTime = meta.toObject().value(QLatin1String("server_time"));
    }
    co_return a;
}

// The whole envelope is returned, not "data", and the call sends no body.
QCoro::Task<QJsonObject> PosApi::acceptWebOrder(qint64 id) {
    co_return co_await call("POST", idPath("/web-orders/%1/accept", id));
}

QCoro::Task<QJsonObject> PosApi::rejectWebOrder(qint64 id) {
    // Every rejection sends the same fixed reason text.
    co_return co_await call("POST", idPath("/web-orders/%1/reject", id), {},
                            QJsonObject{{"reason", "Rejected on POS"}});
}

QCoro::Task<QJsonArray> PosApi::fetchNotices() {
    co_return co_await dataArray("GET", QStringLiteral("/notices"));
}

QCoro::Task<QJsonObject> PosApi::markNoticeRead(qint64 id) {
    co_return co_await call("POST", idPath("/notices/%1/read", id));
}

QCoro::Task<QJsonObject> PosApi::webSso(int callerTimeoutMs) {
    co_return co_await dataObject("POST", QStringLiteral("/web-sso"), {}, std::nullopt,
                                  callerTimeoutMs);
}

// Empty filters are left out of the query entirely. A missing or null "invoices" yields an empty
// array, while any other non-array throws.
QCoro::Task<QJsonArray> PosApi::findInvoices(QString from, QString to, QString q) {
    Query query;
    if (!from.isEmpty())
        query.append({QStringLiteral("from"), from});
    if (!to.isEmpty())
        query.append({QStringLiteral("to"), to});
    if (!q.isEmpty())
        query.append({QStringLiteral("q"), q});
    const QJsonObject data = co_await dataObject("GET", QStringLiteral("/invoices"), query);
    const QJsonValue invoices = data.value(QLatin1String("invoices"));
    if (invoices.isUndefined() || invoices.isNull())
        co_return QJsonArray();
    co_return requireArray(invoices, "invoices");
}

QCoro::Task<QJsonObject> PosApi::invoiceDetail(qint64 id) {
    co_return co_await dataObject("GET", idPath("/invoices/%1", id));
}

QCoro::Task<QJsonObject> PosApi::catalogueOptions() {
    co_return co_await dataObject("GET", QStringLiteral("/catalog-options"));
}

// Keys go out as name, price, then the optional ones in a fixed order. The three flags are always
// sent. Text fields are trimmed, so a categoryName of "  " is omitted.
QByteArray PosApi::createProductBody(const NewProduct& p) {
    OrderedJson j;
    j.add(QStringLiteral("name"), p.name).add(QStringLiteral("price"), p.price);
    if (p.categoryId)
        j.add(QStringLiteral("category_id"), *p.categoryId);
    if (const QString c = p.categoryName.trimmed(); !c.isEmpty())
        j.add(QStringLiteral("category_name"), c);
    if (p.unitId)
        j.add(QStringLiteral("unit_id"), *p.unitId);
    j.add(QStringLiteral("is_service"), p.isService);
    if (const QString n = p.printerName.trimmed(); !n.isEmpty())
        j.add(QStringLiteral("printer_name"), n);
    j.add(QStringLiteral("is_inactive"), p.isInactive);
    j.add(QStringLiteral("not_for_selling"), p.notForSelling);
    return j.toJson();
}

QByteArray PosApi::createCustomerBody(const NewCustomer& c) {
    OrderedJson j;
    j.add(QStringLiteral("name"), c.name);
    // The array's order fixes the key order after "name". Each value is trimmed and left out when
    // blank.
    const QPair<const char*, QString> optional[] = {{"mobile", c.mobile},
                                                    {"email", c.email},
                                                    {"address", c.address},
                                                    {"province", c.province},
                                                    {"dob", c.dob}};
    for (const auto& [key, value] : optional)
        if (const QString t = value.trimmed(); !t.isEmpty())
            j.add(QLatin1String(key), t);
    if (c.groupId)
        j.add(QStringLiteral("group_id"), *c.groupId);
    if (const QString code = c.customerCode.trimmed(); !code.isEmpty())
        j.add(QStringLiteral("customer_code"), code);
    return j.toJson();
}

// A missing or non-object "data" in a successful answer throws FormatError.
QCoro::Task<QJsonObject> PosApi::createProduct(NewProduct product) {
    const QJsonValue data =
        co_await sendRaw("POST", QStringLiteral("/products"), createProductBody(product));
    co_return requireObject(data, "data");
}

QCoro::Task<QJsonObject> PosApi::createCustomer(NewCustomer customer) {
    const QJsonValue data =
        co_await sendRaw("POST", QStringLiteral("/customers"), createCustomerBody(customer));
    co_return requireObject(data, "data");
}

QCoro::Task<QJsonObject> PosApi::createCategory(QString name) {
    co_return co_await dataObject("POST", QStringLiteral("/categories"), {},
                                  QJsonObject{{"name", name}});
}

QCoro::Task<QJsonObject> PosApi::createCustomerGroup(QString name) {
    co_return co_await dataObject("POST", QStringLiteral("/customer-groups"), {},
                                  QJsonObject{{"name", name}});
}

// This goes straight to send, not through unwrap, so "success" is never checked. The receive
// time-out is kAppVersionTimeoutMs instead of the default kReceiveTimeoutMs.
QCoro::Task<QJsonObject> PosApi::appVersion() {
    ApiClient::Request r;
    r.path = QStringLiteral("/app-version");
    r.receiveTimeoutMs = kAppVersionTimeoutMs;
    const QJsonValue body = co_await m_client.send(r);
    // The body must still be a JSON object, or FormatError names it "version answer".
    const QJsonObject o = requireObject(body, "version answer");
    const QJsonValue data = o.value(QLatin1String("data"));
    co_return data.isObject() ? data.toObject() : o;
}

} // namespace kivora
