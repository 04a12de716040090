// The catalogue answer written into the local tables on the database worker. An import either
// completes or throws a database error (a row the tables refuse); a completed import counts
// every row it was given, and each product reads back as the last row that named it.
#include "fuzz_support.h"

#include "db/app_db.h"
#include "db/sqlite.h"
#include "sync/catalogue_import.h"
#include "json/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzz::startOnce();
    static test::TempPaths paths;
    static test::FakeClock clock;
    static AppDb db(paths, clock, 1, 1);
    const int chunk = 1 + data[0] % 4;
    const QJsonObject answer = QJsonDocument::fromJson(fuzz::bytes(data + 1, size - 1)).object();
    test::await(db.run([](Connection& c) {
        c.exec("DELETE FROM products; DELETE FROM variations; DELETE FROM customers");
        return 0;
    }));
    CatalogueImport imported;
    try {
        imported = test::await(
            db.run([answer, chunk](Connection& c) { return importCatalogue(c, answer, chunk); }));
    } catch (const DbError&) {
        return 0; // refused: the chunks before the bad row stay, as a later pull repeats them
    }
    const QJsonArray products = answer.value(QLatin1String("products")).toArray();
    FUZZ_CHECK(imported.mon == products.size());
    FUZZ_CHECK(imported.bienThe == answer.value(QLatin1String("variations")).toArray().size());
    FUZZ_CHECK(imported.khach == answer.value(QLatin1String("customers")).toArray().size());
    for (const QString& picture : imported.wantedPictures)
        FUZZ_CHECK(!picture.isEmpty() && picture == picture.trimmed());

    QHash<QString, std::optional<QString>> lastName;
    for (const QJsonValue& v : products) {
        const QJsonObject p = v.toObject();
        lastName.insert(idText(p.value(QLatin1String("id"))),
                        optionalText(p.value(QLatin1String("name"))));
    }
    const auto stored = test::await(db.run([](Connection& c) {
        QHash<QString, std::optional<QString>> rows;
        Query q = c.prepare("SELECT product_id, name FROM products");
        while (q->step())
            rows.insert(q->text(0), q->isNull(1) ? std::nullopt : std::optional(q->text(1)));
        return rows;
    }));
    FUZZ_CHECK(stored == lastName);
    return 0;
}
