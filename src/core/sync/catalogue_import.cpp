#include "catalogue_import.h"

#include "api/api_client.h"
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
namespace od = simdjson::ondemand;

// The answer is read with simdjson's on-demand reader. It touches far less fresh memory than a
// parsed tree of a multi-megabyte catalogue (an index of the answer's structure, and text only
// where it has escapes), and fresh memory costs more than the reading.

struct NotJson {
    simdjson::error_code code;
};

template <typename T> T take(simdjson::simdjson_result<T>&& r) {
    T out;
    if (const simdjson::error_code e = std::move(r).get(out))
        throw NotJson{e};
    return out;
}

// Nested arrays and objects deeper than this are refused rather than read by recursion (the
// depth simdjson's own readers allow).
constexpr int kMaxDepth = 1024;

// One wanted value of a row. Values are read front to back once, so each is taken as its
// field goes by; text points into the answer or into the reader's buffer.
struct Value {
    enum class Kind { Missing, Text, Int, UInt, Double, Bool, Null, Nested };
    Kind kind = Kind::Missing;
    std::string_view text; // Text: the characters; Nested: the array's or object's JSON
    int64_t whole = 0;
    uint64_t big = 0;
    double real = 0;
    bool flag = false;
};

// A string's characters: straight from the answer unless it has escapes. The value is read
// (a value left unread is skipped by bracket counting, which checks nothing in its way).
std::string_view stringOf(od::value& v) {
    const std::string_view token = v.raw_json_token(); // quoted, maybe spaces after
    const std::string_view inside = token.substr(1, token.rfind('"') - 1);
    if (inside.find('\\') != std::string_view::npos)
        return take(v.get_string());
    take(v.get_raw_json_string());
    return inside;
}

// A field's name without its quotes, as written; `escaped` when it holds a backslash.
std::string_view rawName(const od::field& f, bool& escaped) {
    const char* const begin = f.key().raw();
    const char* p = begin;
    escaped = false;
    for (; *p != '"'; ++p)
        if (*p == '\\') {
            escaped = true;
            break;
        }
    return std::string_view(begin, size_t(p - begin));
}

// The field's name as JSON means it (escapes read).
std::string_view nameOf(od::field& f) {
    bool escaped = false;
    const std::string_view raw = rawName(f, escaped);
    return escaped ? take(f.unescaped_key()) : raw;
}

// A number with a fraction or an exponent. The on-demand reader's portable number code (the one
// it is built with here) misreads some decimals of more than 19 digits, so the text is read by
// the standard library, which rounds correctly; the reader still checks the syntax.
double decimal(od::value& v) {
    std::string_view token = v.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                              token.back() == '\r'))
        token.remove_suffix(1);
    take(v.get_double());
    double d = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), d);
    if (error != std::errc() || end != token.data() + token.size())
        throw NotJson{simdjson::NUMBER_ERROR};
    return d;
}

Value capture(od::value& v) {
    Value out;
    switch (take(v.type())) {
    case od::json_type::string:
        out.kind = Value::Kind::Text;
        out.text = stringOf(v);
        break;
    case od::json_type::number:
        switch (take(v.get_number_type())) {
        case od::number_type::signed_integer:
            out.kind = Value::Kind::Int;
            out.whole = take(v.get_int64());
            break;
        case od::number_type::unsigned_integer:
            out.kind = Value::Kind::UInt;
            out.big = take(v.get_uint64());
            break;
        case od::number_type::floating_point_number:
            out.kind = Value::Kind::Double;
            out.real = decimal(v);
            break;
        }
        break;
    case od::json_type::boolean:
        out.kind = Value::Kind::Bool;
        out.flag = take(v.get_bool());
        break;
    case od::json_type::null:
        out.kind = Value::Kind::Null;
        break;
    case od::json_type::array:
        out.kind = Value::Kind::Nested;
        out.text = take(take(v.get_array()).raw_json());
        break;
    case od::json_type::object:
        out.kind = Value::Kind::Nested;
        out.text = take(take(v.get_object()).raw_json());
        break;
    }
    return out;
}

// Reads a value whole, so that anything malformed in it is found before a row is written.
void check(od::value v, int depth) {
    if (depth > kMaxDepth)
        throw NotJson{simdjson::DEPTH_ERROR};
    switch (take(v.type())) {
    case od::json_type::object:
        for (auto f : take(v.get_object())) {
            od::field field = take(std::move(f));
            nameOf(field);
            check(field.value(), depth + 1);
        }
        break;
    case od::json_type::array:
        for (auto e : take(v.get_array()))
            check(take(std::move(e)), depth + 1);
        break;
    case od::json_type::string:
        stringOf(v);
        break;
    case od::json_type::number:
        take(v.get_number());
        break;
    case od::json_type::boolean:
        take(v.get_bool());
        break;
    case od::json_type::null:
        if (!take(v.is_null()))
            throw NotJson{simdjson::N_ATOM_ERROR};
        break;
    }
}

// A value as the till's other readers see it: only for the rare value that is not text.
QJsonValue qtValue(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Missing:
        return QJsonValue(QJsonValue::Undefined);
    case Value::Kind::Text:
        return QString::fromUtf8(v.text.data(), qsizetype(v.text.size()));
    case Value::Kind::Int:
        return double(v.whole);
    case Value::Kind::UInt:
        return double(v.big);
    case Value::Kind::Double:
        return v.real;
    case Value::Kind::Bool:
        return v.flag;
    case Value::Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case Value::Kind::Nested: {
        const QJsonDocument d = QJsonDocument::fromJson(
            QByteArray::fromRawData(v.text.data(), qsizetype(v.text.size())));
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
    }
    return QJsonValue(QJsonValue::Undefined);
}

bool isText(const Value& v) {
    return v.kind == Value::Kind::Text;
}

// Text straight from the answer's bytes to the statement: no UTF-16 copy for the common case.
void bindString(Statement& s, int i, const Value& v) {
    s.bindText(i, v.text.data(), qsizetype(v.text.size()));
}

// A whole number that a double holds exactly, as its decimal text, straight to the statement:
// the text the general reader gives it, without its detour through UTF-16. False for any other
// value.
bool bindWholeNumber(Statement& s, int i, const Value& v) {
    constexpr int64_t kExact = int64_t(1) << 53;
    if (v.kind != Value::Kind::Int || v.whole > kExact || v.whole < -kExact)
        return false;
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v.whole).ptr;
    s.bindText(i, buf, end - buf);
    return true;
}

void bindId(Statement& s, int i, const Value& v) {
    if (isText(v))
        bindString(s, i, v);
    else if (v.kind == Value::Kind::Missing || v.kind == Value::Kind::Null)
        s.bindNull(i);
    else if (!bindWholeNumber(s, i, v))
        s.bind(i, idText(qtValue(v)));
}

void bindText(Statement& s, int i, const Value& v) {
    if (isText(v))
        bindString(s, i, v);
    else if (!bindWholeNumber(s, i, v))
        s.bind(i, optionalText(qtValue(v)));
}

// A price as decimal text or a number. Plain decimal text ("12.50") and whole numbers are read
// here, to the same correctly rounded double as the general reader; anything else goes to it.
double price(const Value& v) {
    if (isText(v)) {
        const std::string_view t = v.text;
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
    if (v.kind == Value::Kind::Int && v.whole <= (int64_t(1) << 53) &&
        v.whole >= -(int64_t(1) << 53))
        return double(v.whole);
    return parsePrice(qtValue(v));
}

// The position of the field's name in `names`, or -1.
template <size_t N> int nameIndex(od::field& f, const std::array<std::string_view, N>& names) {
    const std::string_view name = nameOf(f);
    for (size_t k = 0; k < N; ++k)
        if (name == names[k])
            return int(k);
    return -1;
}

// The wanted fields of one row, by position in `names`; a repeated key counts as its last.
template <size_t N>
std::array<Value, N> fields(od::value row, const std::array<std::string_view, N>& names) {
    std::array<Value, N> out;
    if (take(row.type()) != od::json_type::object)
        return out; // not an object: no fields, and the row is refused for its missing id
    for (auto f : take(row.get_object())) {
        od::field field = take(std::move(f));
        if (const int k = nameIndex(field, names); k >= 0)
            out[size_t(k)] = capture(field.value());
    }
    return out;
}

// The value of the field at `index` (counted from 0) of an object.
od::value fieldAt(od::object o, int index) {
    int i = 0;
    for (auto f : o) {
        od::field field = take(std::move(f));
        if (i++ == index)
            return std::move(field).value();
    }
    throw NotJson{simdjson::NO_SUCH_FIELD};
}

constexpr std::array<std::string_view, 5> kEnvelopeFields{"success", "error", "message", "data",
                                                          "meta"};
constexpr std::array<std::string_view, 3> kSections{"products", "variations", "customers"};

// Where the parts that count lie: the last of each repeated name, found by the first reading.
struct Layout {
    std::array<int, 5> envelope{-1, -1, -1, -1, -1}; // index of each of kEnvelopeFields
    bool dataIsObject = false;
    std::array<int, 3> section{-1, -1, -1};    // index in data of each of kSections
    std::array<qsizetype, 3> rows{-1, -1, -1}; // its row count; -1: not a list
    int serverTime = -1;                       // index in meta of "server_time"
};

// The first reading: the whole answer, every value, so that a malformed answer is refused
// before anything is written; and where its parts are.
Layout survey(od::document& doc) {
    Layout out;
    if (take(doc.type()) != od::json_type::object) {
        check(take(doc.get_value()), 0);
        if (doc.current_location().error() == simdjson::SUCCESS)
            throw NotJson{simdjson::TRAILING_CONTENT};
        PosApi::unwrap(QJsonValue(QJsonValue::Undefined)); // not an envelope
    }
    int at = 0;
    for (auto f : take(doc.get_object())) {
        od::field field = take(std::move(f));
        const int k = nameIndex(field, kEnvelopeFields);
        if (k >= 0)
            out.envelope[size_t(k)] = at;
        od::value v = field.value();
        const od::json_type type = take(v.type());
        if (k == 3) {
            out.dataIsObject = type == od::json_type::object;
            out.section = {-1, -1, -1};
            out.rows = {-1, -1, -1};
        } else if (k == 4) {
            out.serverTime = -1;
        }
        if ((k == 3 || k == 4) && type == od::json_type::object) {
            int inner = 0;
            for (auto g : take(v.get_object())) {
                od::field part = take(std::move(g));
                od::value pv = part.value();
                if (k == 3) {
                    const int s = nameIndex(part, kSections);
                    if (s >= 0) {
                        out.section[size_t(s)] = inner;
                        out.rows[size_t(s)] = -1;
                    }
                    if (s >= 0 && take(pv.type()) == od::json_type::array) {
                        qsizetype count = 0;
                        for (auto row : take(pv.get_array())) {
                            check(take(std::move(row)), 2);
                            ++count;
                        }
                        out.rows[size_t(s)] = count;
                    } else {
                        check(pv, 2);
                    }
                } else {
                    if (nameOf(part) == "server_time")
                        out.serverTime = inner;
                    check(pv, 2);
                }
                ++inner;
            }
        } else {
            check(v, 1);
        }
        ++at;
    }
    if (doc.current_location().error() == simdjson::SUCCESS)
        throw NotJson{simdjson::TRAILING_CONTENT};
    return out;
}

template <size_t N, typename Bind>
int importRows(Connection& c, od::document& doc, const Layout& layout, size_t section, int chunk,
               const char* sql, const std::array<std::string_view, N>& names, Bind bind) {
    const qsizetype count = layout.rows[section];
    if (count <= 0)
        return 0;
    doc.rewind();
    od::value data = fieldAt(take(doc.get_object()), layout.envelope[3]);
    od::value list = fieldAt(take(data.get_object()), layout.section[section]);
    od::array rows = take(list.get_array());
    // One statement for every row: looking it up by its text costs more than binding a row.
    Query q = c.prepare(sql);
    auto it = rows.begin();
    c.inChunks(count, chunk, [&](qsizetype) {
        bind(*q, fields(take(*it), names));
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

CatalogueImport importData(Connection& c, od::document& doc, const Layout& layout, int chunk) {
    CatalogueImport out;
    out.products = importRows(
        c, doc, layout, 0, chunk,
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
                const QString t =
                    QString::fromUtf8(f[3].text.data(), qsizetype(f[3].text.size())).trimmed();
                if (!t.isEmpty())
                    out.wantedPictures.append(t);
            }
        });
    out.variations = importRows(
        c, doc, layout, 1, chunk,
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
        c, doc, layout, 2, chunk,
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

// The envelope's small fields, and the next pull's watermark, as the till's other readers see
// them.
QJsonObject envelopeOf(od::document& doc, const Layout& layout, QJsonValue& serverTime) {
    doc.rewind();
    QJsonObject out;
    int at = 0;
    for (auto f : take(doc.get_object())) {
        od::field field = take(std::move(f));
        for (size_t k = 0; k < 3; ++k)
            if (layout.envelope[k] == at)
                out.insert(
                    QLatin1String(kEnvelopeFields[k].data(), qsizetype(kEnvelopeFields[k].size())),
                    qtValue(capture(field.value())));
        if (layout.envelope[4] == at && layout.serverTime >= 0) {
            od::value time = fieldAt(take(field.value().get_object()), layout.serverTime);
            serverTime = qtValue(capture(time));
        }
        ++at;
    }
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
    // A reader of its own: its buffers (about the answer's size) are freed at once.
    od::parser parser;
    QByteArray text = body;
    // The reader looks up to SIMDJSON_PADDING bytes past the end; an answer read with that much
    // room (as the API client reads them) is not copied.
    static_assert(ApiClient::kAnswerRoom >= qsizetype(simdjson::SIMDJSON_PADDING));
    if (text.data_ptr().freeSpaceAtEnd() < qsizetype(simdjson::SIMDJSON_PADDING))
        text.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    od::document doc;
    Layout layout;
    for (bool mended = false;; mended = true) {
        try {
            doc = take(parser.iterate(text.constData(), size_t(text.size()),
                                      size_t(text.size() + text.data_ptr().freeSpaceAtEnd())));
            layout = survey(doc);
            break;
        } catch (const NotJson&) {
            // JSON lets a \u escape name half a surrogate pair; such an answer is read again
            // with each one replaced.
            const QByteArray replaced = mended ? text : loneSurrogatesReplaced(text);
            if (replaced == text)
                throw FormatError(QStringLiteral("not JSON: ") + QString::fromUtf8(body.left(80)));
            text = replaced;
            text.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
        }
    }
    CatalogueAnswerImport out;
    PosApi::unwrap(envelopeOf(doc, layout, out.serverTime));
    if (!layout.dataIsObject)
        throw FormatError(QStringLiteral("data is not an object"));
    // The catalogue is a copy of the server's: its chunks need not wait for the disk one by one.
    // Write-ahead log commits never reorder, so a power cut can only lose the last chunks, and
    // the download's watermark, written afterwards at full durability, makes those durable or
    // is lost with them (the next download then brings them again).
    const Connection::NormalSync normalSync(c);
    out.rows = importData(c, doc, layout, chunk);
    return out;
}

} // namespace kivora
