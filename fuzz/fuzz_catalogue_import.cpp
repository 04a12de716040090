// The catalogue answer read from its bytes and written into the local tables on the database
// worker. An import either completes or throws (an answer it cannot read, or a row the tables
// refuse); a completed import counts every row it was given, and each product reads back as
// the last row that named it, as the till's general JSON reader sees the same answer.
#include "fuzz_support.h"

#include "api/http_error.h"
#include "api/pos_api.h"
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
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    const QByteArray body = "{\"success\":true,\"data\":" + input + "}";
    // The input may close the data object early and add fields of its own (even a second
    // "success" or "data"): the general reader's view of the whole answer is the reference.
    QJsonParseError parsed;
    const QJsonDocument whole = QJsonDocument::fromJson(body, &parsed);
    const QJsonValue dataValue = whole.object().value(QLatin1String("data"));
    const bool successful = whole.object().value(QLatin1String("success")) == QJsonValue(true);
    const QJsonObject answer = dataValue.toObject();
    using Rows = QHash<QString, std::optional<QString>>;
    struct Outcome {
        std::optional<CatalogueImport> imported; // none: the tables refused a row
        bool unreadable = false;                 // the answer was refused before any write
        Rows stored;
    };
    // One trip to the database worker per input: the import runs there as the till runs it,
    // and the wait for the worker is most of an input's time.
    const Outcome out = test::await(db.run([body, chunk](Connection& c) {
        c.exec("DELETE FROM products; DELETE FROM variations; DELETE FROM customers");
        Outcome o;
        try {
            o.imported = importCatalogueAnswer(c, body, chunk).rows;
        } catch (const DbError&) {
            return o; // refused: the chunks before the bad row stay, as a later pull repeats them
        } catch (const FormatError&) {
            o.unreadable = true;
            return o;
        } catch (const PosApiException&) {
            o.unreadable = true; // an envelope that says it failed: refused before any write
            return o;
        }
        Query q = c.prepare("SELECT product_id, name FROM products");
        while (q->step())
            o.stored.insert(q->text(0), q->isNull(1) ? std::nullopt : std::optional(q->text(1)));
        return o;
    }));
    // What the general reader cannot read as a successful envelope with a data object is
    // refused whole; what it can read may still be refused (a stricter reader), but then
    // nothing was written.
    const bool readable = parsed.error == QJsonParseError::NoError && whole.isObject() &&
                          successful && dataValue.isObject();
    if (!readable)
        FUZZ_CHECK(out.unreadable || !out.imported);
    if (!out.imported)
        return 0;
    FUZZ_CHECK(readable);
    const CatalogueImport& imported = *out.imported;
    const QJsonArray products = answer.value(QLatin1String("products")).toArray();
    FUZZ_CHECK(imported.products == products.size());
    FUZZ_CHECK(imported.variations == answer.value(QLatin1String("variations")).toArray().size());
    FUZZ_CHECK(imported.customers == answer.value(QLatin1String("customers")).toArray().size());
    for (const QString& picture : imported.wantedPictures)
        FUZZ_CHECK(!picture.isEmpty() && picture == picture.trimmed());

    Rows lastName;
    for (const QJsonValue& v : products) {
        const QJsonObject p = v.toObject();
        lastName.insert(idText(p.value(QLatin1String("id"))),
                        optionalText(p.value(QLatin1String("name"))));
    }
    const Rows& stored = out.stored;
    FUZZ_CHECK(stored == lastName);
    return 0;
}
