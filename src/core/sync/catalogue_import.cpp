#include "catalogue_import.h"

#include "db/sqlite.h"
#include "json/json_values.h"

#include <QJsonArray>

namespace kivora {

namespace {
void bindId(Statement& s, int i, const QJsonValue& v) {
    if (v.isNull() || v.isUndefined())
        s.bindNull(i);
    else
        s.bind(i, idText(v));
}

template <typename Bind>
int importRows(Connection& c, const QJsonArray& rows, int chunk, const char* sql, Bind bind) {
    // One statement for every row: looking it up by its text costs more than binding a row.
    Query q = c.prepare(sql);
    c.inChunks(rows.size(), chunk, [&](qsizetype i) {
        bind(*q, rows.at(i).toObject());
        q->exec();
        q->reset();
    });
    return int(rows.size());
}
} // namespace

CatalogueImport importCatalogue(Connection& c, const QJsonObject& data, int chunk) {
    CatalogueImport out;
    const QJsonArray products = data.value(QLatin1String("products")).toArray();
    for (const QJsonValue& v : products) {
        const QJsonValue image = v.toObject().value(QLatin1String("image"));
        if (image.isString()) {
            const QString t = image.toString().trimmed();
            if (!t.isEmpty())
                out.wantedPictures.append(t);
        }
    }
    out.products = importRows(
        c, products, chunk,
        "INSERT INTO products (product_id, name, category_name, image, deleted_at) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT(product_id) DO UPDATE SET name = excluded.name, "
        "category_name = excluded.category_name, image = excluded.image, "
        "deleted_at = excluded.deleted_at",
        [](Statement& s, const QJsonObject& o) {
            bindId(s, 1, o.value(QLatin1String("id")));
            s.bind(2, optionalText(o.value(QLatin1String("name"))));
            s.bind(3, optionalText(o.value(QLatin1String("category_name"))));
            s.bind(4, optionalText(o.value(QLatin1String("image"))));
            s.bind(5, optionalText(o.value(QLatin1String("deleted_at"))));
        });
    out.variations = importRows(
        c, data.value(QLatin1String("variations")).toArray(), chunk,
        "INSERT INTO variations (variation_id, product_id, name, sell_price, deleted_at) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT(variation_id) DO UPDATE SET "
        "product_id = excluded.product_id, name = excluded.name, "
        "sell_price = excluded.sell_price, deleted_at = excluded.deleted_at",
        [](Statement& s, const QJsonObject& o) {
            bindId(s, 1, o.value(QLatin1String("id")));
            bindId(s, 2, o.value(QLatin1String("product_id")));
            s.bind(3, optionalText(o.value(QLatin1String("name"))));
            s.bind(4, parsePrice(o.value(QLatin1String("sell_price_inc_tax"))));
            s.bind(5, optionalText(o.value(QLatin1String("deleted_at"))));
        });
    out.customers = importRows(
        c, data.value(QLatin1String("customers")).toArray(), chunk,
        "INSERT INTO customers (customer_id, name, mobile, deleted_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(customer_id) DO UPDATE SET name = excluded.name, "
        "mobile = excluded.mobile, deleted_at = excluded.deleted_at",
        [](Statement& s, const QJsonObject& o) {
            bindId(s, 1, o.value(QLatin1String("id")));
            s.bind(2, optionalText(o.value(QLatin1String("name"))));
            s.bind(3, optionalText(o.value(QLatin1String("mobile"))));
            s.bind(4, optionalText(o.value(QLatin1String("deleted_at"))));
        });
    return out;
}

} // namespace kivora
