#include "catalogue_import.h"

#include "api/http_error.h"
#include "api/pos_api.h"
#include "db/sqlite.h"
#include "json/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <charconv>
#include <simdjson.h>

namespace kivora {

namespace {
namespace dom = simdjson::dom;

// The last value named `key` in `o` (a repeated key counts as its last, as the till's other
// JSON readers take it); nothing when there is none.
std::optional<dom::element> lastField(dom::object o, std::string_view key) {
    std::optional<dom::element> out;
    for (const dom::key_value_pair f : o)
        if (f.key == key)
            out = f.value;
    return out;
}

// A value as the till's other readers see it: only for the rare value that is not text.
QJsonValue qtValue(std::optional<dom::element> e) {
    if (!e)
        return QJsonValue(QJsonValue::Undefined);
    switch (e->type()) {
    case dom::element_type::STRING: {
        const std::string_view s = e->get_string();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case dom::element_type::INT64:
        return double(int64_t(*e));
    case dom::element_type::UINT64:
        return double(uint64_t(*e));
    case dom::element_type::DOUBLE:
        return double(*e);
    case dom::element_type::BOOL:
        return bool(*e);
    case dom::element_type::NULL_VALUE:
        return QJsonValue(QJsonValue::Null);
    case dom::element_type::ARRAY:
    case dom::element_type::OBJECT: {
        const std::string text = simdjson::minify(*e);
        const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(text));
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
    }
    return QJsonValue(QJsonValue::Undefined);
}

bool isText(const std::optional<dom::element>& e) {
    return e && e->type() == dom::element_type::STRING;
}

// Text straight from the answer's bytes to the statement: no UTF-16 copy for the common case.
void bindString(Statement& s, int i, dom::element e) {
    const std::string_view t = e.get_string();
    s.bindText(i, t.data(), qsizetype(t.size()));
}

// A whole number that a double holds exactly, as its decimal text, straight to the statement:
// the text the general reader gives it, without its detour through UTF-16. False for any other
// value.
bool bindWholeNumber(Statement& s, int i, const std::optional<dom::element>& e) {
    constexpr int64_t kExact = int64_t(1) << 53;
    int64_t v = 0;
    if (!e || e->type() != dom::element_type::INT64 || e->get(v) != simdjson::SUCCESS ||
        v > kExact || v < -kExact)
        return false;
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    s.bindText(i, buf, end - buf);
    return true;
}

void bindId(Statement& s, int i, const std::optional<dom::element>& e) {
    if (isText(e))
        bindString(s, i, *e);
    else if (!e || e->is_null())
        s.bindNull(i);
    else if (!bindWholeNumber(s, i, e))
        s.bind(i, idText(qtValue(e)));
}

void bindText(Statement& s, int i, const std::optional<dom::element>& e) {
    if (isText(e))
        bindString(s, i, *e);
    else if (!bindWholeNumber(s, i, e))
        s.bind(i, optionalText(qtValue(e)));
}

// A price as decimal text or a number. Plain decimal text ("12.50") and whole numbers are read
// here, to the same correctly rounded double as the general reader; anything else goes to it.
double price(const std::optional<dom::element>& e) {
    if (isText(e)) {
        const std::string_view t = e->get_string();
        const bool plain =
            !t.empty() && t.size() <= 24 && std::all_of(t.begin(), t.end(), [](char c) {
                return (c >= '0' && c <= '9') || c == '.' || c == '-';
            });
        double d = 0;
        if (plain) {
            const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), d);
            if (error == std::errc() && end == t.data() + t.size())
                return d;
        }
    }
    int64_t v = 0;
    if (e && e->type() == dom::element_type::INT64 && e->get(v) == simdjson::SUCCESS &&
        v <= (int64_t(1) << 53) && v >= -(int64_t(1) << 53))
        return double(v);
    return parsePrice(qtValue(e));
}

// The fields of one row, by position in `names`; a repeated key counts as its last.
template <size_t N>
std::array<std::optional<dom::element>, N> fields(dom::element row,
                                                  const std::array<std::string_view, N>& names) {
    std::array<std::optional<dom::element>, N> out;
    dom::object o;
    if (row.get(o) != simdjson::SUCCESS)
        return out; // not an object: no fields, and the row is refused for its missing id
    for (const dom::key_value_pair f : o)
        for (size_t k = 0; k < N; ++k)
            if (f.key == names[k])
                out[k] = f.value;
    return out;
}

template <size_t N, typename Bind>
int importRows(Connection& c, std::optional<dom::element> section, int chunk, const char* sql,
               const std::array<std::string_view, N>& names, Bind bind) {
    dom::array rows;
    if (!section || section->get(rows) != simdjson::SUCCESS)
        return 0;
    // One statement for every row: looking it up by its text costs more than binding a row.
    Query q = c.prepare(sql);
    const qsizetype count = qsizetype(rows.size());
    auto it = rows.begin();
    c.inChunks(count, chunk, [&](qsizetype) {
        bind(*q, fields(*it, names));
        ++it;
        q->exec();
        q->reset();
    });
    return int(count);
}

constexpr std::array<std::string_view, 5> kProductFields{"id", "name", "category_name", "image",
                                                         "deleted_at"};
constexpr std::array<std::string_view, 5> kVariationFields{"id", "product_id", "name",
                                                           "sell_price_inc_tax", "deleted_at"};
constexpr std::array<std::string_view, 4> kCustomerFields{"id", "name", "mobile", "deleted_at"};

CatalogueImport importData(Connection& c, dom::object data, int chunk) {
    CatalogueImport out;
    out.products = importRows(
        c, lastField(data, "products"), chunk,
        "INSERT INTO products (product_id, name, category_name, image, deleted_at) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT(product_id) DO UPDATE SET name = excluded.name, "
        "category_name = excluded.category_name, image = excluded.image, "
        "deleted_at = excluded.deleted_at",
        kProductFields, [&](Statement& s, const auto& f) {
            bindId(s, 1, f[0]);
            bindText(s, 2, f[1]);
            bindText(s, 3, f[2]);
            bindText(s, 4, f[3]);
            bindText(s, 5, f[4]);
            if (isText(f[3])) {
                const std::string_view image = f[3]->get_string();
                const QString t =
                    QString::fromUtf8(image.data(), qsizetype(image.size())).trimmed();
                if (!t.isEmpty())
                    out.wantedPictures.append(t);
            }
        });
    out.variations = importRows(
        c, lastField(data, "variations"), chunk,
        "INSERT INTO variations (variation_id, product_id, name, sell_price, deleted_at) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT(variation_id) DO UPDATE SET "
        "product_id = excluded.product_id, name = excluded.name, "
        "sell_price = excluded.sell_price, deleted_at = excluded.deleted_at",
        kVariationFields, [](Statement& s, const auto& f) {
            bindId(s, 1, f[0]);
            bindId(s, 2, f[1]);
            bindText(s, 3, f[2]);
            s.bind(4, price(f[3]));
            bindText(s, 5, f[4]);
        });
    out.customers = importRows(
        c, lastField(data, "customers"), chunk,
        "INSERT INTO customers (customer_id, name, mobile, deleted_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(customer_id) DO UPDATE SET name = excluded.name, "
        "mobile = excluded.mobile, deleted_at = excluded.deleted_at",
        kCustomerFields, [](Statement& s, const auto& f) {
            bindId(s, 1, f[0]);
            bindText(s, 2, f[1]);
            bindText(s, 3, f[2]);
            bindText(s, 4, f[3]);
        });
    return out;
}
// The four hex digits of a \u escape at `at`, or -1.
int escapedUnit(const QByteArray& in, qsizetype at) {
    if (at + 6 > in.size() || in[at] != '\\' || in[at + 1] != 'u')
        return -1;
    bool ok = false;
    const int v = in.mid(at + 2, 4).toInt(&ok, 16);
    return ok ? v : -1;
}

// JSON lets a \u escape name half a surrogate pair on its own, which is no character; the
// till has always stored it as U+FFFD. The fast reader refuses such text, so the rare answer
// that has one is read again with each such escape replaced.
QByteArray loneSurrogatesReplaced(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    bool inString = false;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char ch = in[i];
        out += ch;
        if (ch == '"') {
            inString = !inString;
        } else if (inString && ch == '\\' && i + 1 < in.size()) {
            const int unit = escapedUnit(in, i);
            const bool high = unit >= 0xD800 && unit <= 0xDBFF;
            const int next = high ? escapedUnit(in, i + 6) : -1;
            if (high && next >= 0xDC00 && next <= 0xDFFF) {
                out += in.mid(i + 1, 11); // a whole pair
                i += 11;
            } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                out += "ufffd";
                i += 5;
            } else {
                out += in[++i]; // the escaped character, never a closing quote
            }
        }
    }
    return out;
}
} // namespace

CatalogueAnswerImport importCatalogueAnswer(Connection& c, const QByteArray& body, int chunk) {
    // A parser of its own: its buffers (about three times the answer) are freed at once.
    dom::parser parser;
    dom::element root;
    if (parser.parse(body.constData(), size_t(body.size())).get(root) != simdjson::SUCCESS) {
        const QByteArray mended = loneSurrogatesReplaced(body);
        if (mended == body ||
            parser.parse(mended.constData(), size_t(mended.size())).get(root) != simdjson::SUCCESS)
            throw FormatError(QStringLiteral("not JSON: ") + QString::fromUtf8(body.left(80)));
    }
    dom::object envelope;
    if (root.get(envelope) != simdjson::SUCCESS)
        PosApi::unwrap(QJsonValue(QJsonValue::Undefined));
    // The envelope is judged as every other answer is; only its small fields are converted.
    PosApi::unwrap(QJsonObject{{"success", qtValue(lastField(envelope, "success"))},
                               {"error", qtValue(lastField(envelope, "error"))},
                               {"message", qtValue(lastField(envelope, "message"))}});
    dom::object data;
    const auto dataField = lastField(envelope, "data");
    if (!dataField || dataField->get(data) != simdjson::SUCCESS)
        throw FormatError(QStringLiteral("data is not an object"));
    CatalogueAnswerImport out;
    dom::object meta;
    if (const auto metaField = lastField(envelope, "meta");
        metaField && metaField->get(meta) == simdjson::SUCCESS)
        out.serverTime = qtValue(lastField(meta, "server_time"));
    // The catalogue is a copy of the server's: its chunks need not wait for the disk one by one.
    // Write-ahead log commits never reorder, so a power cut can only lose the last chunks, and
    // the download's watermark, written afterwards at full durability, makes those durable or
    // is lost with them (the next download then brings them again).
    const Connection::NormalSync normalSync(c);
    out.rows = importData(c, data, chunk);
    return out;
}

} // namespace kivora
