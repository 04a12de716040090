/*
 * Tests SyncService::pull against scripted HTTP servers and a sandbox. It covers how catalog rows
 * and prices are written, how picture names are cleaned and pictures downloaded, and how the
 * catalog watermark in app_settings moves. It also checks that answers which cannot be read are
 * refused before any row is written, that batches committed before a broken row remain, and that
 * the optional printer hook runs within a pull. `envelope` builds the success wrapper the server
 * answers with, with or without a server time.
 */
#include "sandbox_process.h"
#include "scripted_http.h"
#include "sync_fixture.h"

#include "db/sqlite.h"
#include "printing/printer_config.h"

#include <QDir>

using namespace kivora;
using kivora::test::await;
using kivora::test::Reply;
using kivora::test::ScriptedHttpServer;

namespace {
// Wraps data as {"success":true,"data":...} and adds meta.server_time only when one is given. For
// example, envelope("[]", "t") gives {"success":true,"data":[],"meta":{"server_time":"t"}}, while
// an empty serverTime imitates an answer that must leave the watermark as it is.
QByteArray envelope(const QByteArray& data, const QByteArray& serverTime) {
    return "{\"success\":true,\"data\":" + data +
           (serverTime.isEmpty() ? QByteArray()
                                 : ",\"meta\":{\"server_time\":\"" + serverTime + "\"}") +
           "}";
}
} // namespace

class TestPull : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        // A name is cut down to its last path segment and trimmed; names that cannot safely be a
        // file in the picture folder become "-".
        QTest::newRow("plain") << "pho.png"
                               << "pho.png";
        QTest::newRow("folders") << "uploads/img/pho.png"
                                 << "pho.png";
        QTest::newRow("windows") << "C:\\x\\ pho.png "
                                 << "pho.png";
        QTest::newRow("escape") << "../../etc/passwd"
                                << "passwd";
        QTest::newRow("dot dot") << "a/.."
                                 << "-";
        QTest::newRow("dot") << "."
                             << "-";
        QTest::newRow("trailing slash") << "img/"
                                        << "-";
        QTest::newRow("blank") << "   "
                               << "-";
        // Names that Windows reads as something other than a file of the folder.
        QTest::newRow("drive relative") << "C:evil.dll"
                                        << "-";
        QTest::newRow("stream") << "pho.png:evil"
                                << "-";
        QTest::newRow("wildcard") << "pho?.png"
                                  << "-";
        QTest::newRow("angle, pipe, quote") << "a<b>|\"c.png"
                                            << "-";
        QTest::newRow("control character") << "pho\t.png"
                                           << "-";
        QTest::newRow("trailing dot") << "pho."
                                      << "-";
        QTest::newRow("dots only") << "..."
                                   << "-";
        // Reserved device names are refused even with an extension, or after a folder; inside a
        // longer word they are allowed.
        QTest::newRow("device") << "CON"
                                << "-";
        QTest::newRow("device with extension") << "nul.png"
                                               << "-";
        QTest::newRow("port with extension") << "img/com1.tar.gz"
                                             << "-";
        QTest::newRow("device name inside a word") << "console.png"
                                                   << "console.png";
    }
    void cleanNames() {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        // An empty result of cleanName turns into "-" here, so refused names compare as "-".
        QCOMPARE(ProductPictures::cleanName(name).value_or("-"), clean);
    }

    // Four products, counting the deleted one, and four variations are written. Prices given as
    // text are parsed, so "12.50" becomes 12.5, while "abc" and a missing price both become 0.0. A
    // blank image name is stored as it came but never requested.
    void rowsPricesAndPictures() {
        QByteArray catalog = envelope(R"({
            "products":[
              {"id":1,"name":"Phở bò","category_name":"Phở","image":"img/pho.png"},
              {"id":2,"name":"Phở gà","image":"pho.png"},
              {"id":3,"name":"Trà đá","image":"   "},
              {"id":4,"name":"Tiny","image":"tiny.png","deleted_at":"2025-03-01 10:00:00"}],
            "variations":[
              {"id":11,"product_id":1,"name":"DUMMY","sell_price_inc_tax":"12.50"},
              {"id":12,"product_id":2,"name":"Lớn","sell_price_inc_tax":4.25},
              {"id":13,"product_id":3,"sell_price_inc_tax":"abc"},
              {"id":14,"product_id":3}],
            "customers":[{"id":"k1","name":"Lan","mobile":null}]})",
                                      "2025-03-14 10:00:00.000");
        const QByteArray picture(500, 'P');
        // Serves the catalog, a 500-byte picture for pho.png and a 10-byte answer for tiny.png;
        // anything else gets 404.
        ScriptedHttpServer server([&](const test::SeenRequest& r) {
            if (r.target.startsWith("/api/v1/catalog"))
                return Reply::json(200, catalog);
            if (r.target == "/uploads/img/pho.png")
                return Reply::text(200, picture);
            if (r.target == "/uploads/img/tiny.png")
                return Reply::text(200, "0123456789");
            return Reply::text(404, "no");
        });
        SyncFixture t(server.address());
        const PullResult r = await(t.sync.pull());
        QCOMPARE(r.products, 4);
        QCOMPARE(r.variations, 4);
        QCOMPARE(r.customers, 1);
        // The first pull carries no `since`, so it asks for the whole catalog of location 40.
        QCOMPARE(server.seen()[0].target, "/api/v1/catalog?location_id=40&type=all");
        QCOMPARE(t.text("SELECT image FROM products WHERE product_id='1'"), "img/pho.png");
        QCOMPARE(t.text("SELECT image FROM products WHERE product_id='3'"), "   ");
        QCOMPARE(t.text("SELECT category_name FROM products WHERE product_id='2'"), "NULL");
        QCOMPARE(t.text("SELECT sell_price FROM variations WHERE variation_id='11'"), "12.5");
        QCOMPARE(t.text("SELECT sell_price FROM variations WHERE variation_id='13'"), "0.0");
        QCOMPARE(t.text("SELECT sell_price FROM variations WHERE variation_id='14'"), "0.0");
        QCOMPARE(t.text("SELECT mobile FROM customers"), "NULL");
        QCOMPARE(t.text("SELECT deleted_at FROM products WHERE product_id='4'"),
                 "2025-03-01 10:00:00");
        // The watermark key holds business 12 and location 40, and its value is the server_time of
        // the answer.
        QCOMPARE(t.text("SELECT value FROM app_settings WHERE key='sync.lastSync.catalog.12.40'"),
                 "2025-03-14 10:00:00.000");

        // "img/pho.png" and "pho.png" are one file: one request. The 10-byte answer is not a
        // picture. Blank names are not asked for.
        int pictureRequests = 0;
        for (const auto& s : server.seen())
            pictureRequests += s.target.startsWith("/uploads/img/");
        // One request for pho.png and one for tiny.png.
        QCOMPARE(pictureRequests, 2);
        // Pictures are stored per business and store, here in anh_mon/12_3 under the data folder.
        const QString folder = QDir(t.paths.dataDir()).filePath("anh_mon/12_3");
        QCOMPARE(QFile(folder + "/pho.png").size(), picture.size());
        QVERIFY(!QFile::exists(folder + "/tiny.png"));
        // fileFor cleans the name first, so any folder in front maps to the same local file.
        QCOMPARE(t.images.fileFor("x/pho.png"), folder + "/pho.png");

        // Next pull: from the watermark; the existing picture is not fetched again, the tiny
        // one is asked for again.
        catalog = envelope(R"({"products":[{"id":1,"name":"Phở bò đặc biệt","image":"pho.png"},
                                          {"id":4,"name":"Tiny","image":"tiny.png"}]})",
                           "");
        const PullResult again = await(t.sync.pull());
        QCOMPARE(again.products, 2);
        QCOMPARE(again.variations, 0);
        // The catalog request is the second-to-last one and passes the stored watermark
        // URL-encoded as `since`. The last request retries only tiny.png.
        QVERIFY(server.seen()[server.seen().size() - 2].target.endsWith(
            "&since=2025-03-14%2010%3A00%3A00.000"));
        QCOMPARE(server.seen().last().target, "/uploads/img/tiny.png");
        // No server_time: the watermark stays. The product's price column is never written.
        QCOMPARE(t.text("SELECT value FROM app_settings WHERE key='sync.lastSync.catalog.12.40'"),
                 "2025-03-14 10:00:00.000");
        // The name is updated, while `price` keeps 0.0.
        QCOMPARE(t.text("SELECT name || '/' || price FROM products WHERE product_id='1'"),
                 "Phở bò đặc biệt/0.0");
    }

    // Values that are not plain text are stored as the till's JSON reader has always read
    // them; a repeated key counts as its last.
    void unusualValuesAreReadAsText() {
        const QByteArray products = R"([
              {"id":1.0,"name":{"b":1,"a":[true,null]},"category_name":12.5},
              {"id":1e3,"name":true,"image":false},
              {"id":"x","id":"y","n\u0061me":"Tr\u00e0 \u0022\u0111\u00e1\u0022","name":"not last"},
              {"id":12345678901234567890,"name":"big"},
              {"id":"\ud83c\udf5c","name":"\ud800\\ud800\udc00\u0041\udc00"}])";
        // From the expected rows: -0 is stored as "0", and a list product_id is stored as empty
        // text. Prices go " 3.5 " to 3.5, 1e2 to 100.0, "007.25" to 7.25, "1.2.3" to 0.0, "-.5" to
        // -0.5, 9007199254740993 to 9.00719925474099e+15, and the long decimal is cut to 15
        // significant digits.
        QByteArray answer = envelope(R"({"products":)" + products + R"(,
            "variations":[{"id":-0,"product_id":[1],"sell_price_inc_tax":" 3.5 "},
                          {"id":2,"product_id":1,"sell_price_inc_tax":1e2},
                          {"id":3,"product_id":1,"sell_price_inc_tax":"007.25"},
                          {"id":4,"product_id":1,"sell_price_inc_tax":"1.2.3"},
                          {"id":5,"product_id":1,"sell_price_inc_tax":"-.5"},
                          {"id":6,"product_id":1,"sell_price_inc_tax":9007199254740993},
                          {"id":7,"product_id":1,"sell_price_inc_tax":0.510992232720922337203}]})",
                                     "");
        ScriptedHttpServer server([&](const auto&) { return Reply::json(200, answer); });
        SyncFixture t(server.address());
        QCOMPARE(await(t.sync.pull()).products, 5);
        QCOMPARE(t.text("SELECT group_concat(product_id || '|' || ifnull(name, '-') || '|' || "
                        "ifnull(category_name, '-') || '|' || ifnull(image, '-'), ' ; ') FROM "
                        "products"),
                 R"(1|{"a":[true,null],"b":1}|12.5|- ; 1000|true|-|false ; )"
                 R"(y|not last|-|- ; 1.2345678901234567e+19|big|-|- ; )"
                 "🍜|\uFFFD\\ud800\uFFFDA\uFFFD|-|-");
        QCOMPARE(t.text("SELECT group_concat(variation_id || '/' || product_id || '/' || "
                        "sell_price, ' ') FROM variations"),
                 "0//3.5 2/1/100.0 3/1/7.25 4/1/0.0 5/1/-0.5 6/1/9.00719925474099e+15 "
                 "7/1/0.510992232720922");

        // A repeated list, or data and meta before success: the last of each counts.
        answer = R"({"meta":{"server_time":"t2"},"data":{"products":[{"id":8}]},"data":)"
                 R"({"products":[{"id":9}],"products":[{"id":10,"name":"Tr\u00e0"}]},)"
                 R"("success":true})";
        // Only product 10 is written: the last "data" wins, and within it the last "products"
        // list. meta comes before success and is still read, so the watermark becomes "t2".
        QCOMPARE(await(t.sync.pull()).products, 1);
        QCOMPARE(t.text("SELECT name FROM products WHERE product_id='10'"), "Trà");
        QCOMPARE(t.count("SELECT count(*) FROM products WHERE product_id IN ('8', '9')"), 0);
        QCOMPARE(t.text("SELECT value FROM app_settings WHERE key='sync.lastSync.catalog.12.40'"),
                 "t2");

        // Names written with escapes are the same names.
        answer = R"({"succ\u0065ss":true,"d\u0061ta":{"pr\u006fducts":[{"\u0069d":11}]}})";
        QCOMPARE(await(t.sync.pull()).products, 1);
        QCOMPARE(t.count("SELECT count(*) FROM products WHERE product_id = '11'"), 1);
    }

    // An answer that cannot be read, or that is not a successful envelope with data, is
    // refused before a single row is written, and the watermark stays.
    void unreadableAnswersWriteNothing_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("thrown");
        const QByteArray rows = R"({"products":[{"id":1,"name":"a"}]})";
        QTest::newRow("not JSON") << QByteArray("<html>proxy</html>") << "FormatError";
        // Cutting three bytes leaves the JSON unfinished.
        QTest::newRow("cut short") << envelope(rows, "t").chopped(3) << "FormatError";
        QTest::newRow("a bad row at the end")
            << envelope(rows.chopped(2) + R"(,{"id":2,"name":"\x"}]})", "t") << "FormatError";
        QTest::newRow("refused") << QByteArray(R"({"success":false,"error":"LOCATION_FORBIDDEN",)"
                                               R"("message":"No","data":)" +
                                               rows + "}")
                                 << "PosApiException(LOCATION_FORBIDDEN): No";
        QTest::newRow("no success")
            << QByteArray(R"({"data":)" + rows + "}") << "PosApiException(ERROR): Error";
        QTest::newRow("data is a list")
            << QByteArray(R"({"success":true,"data":[]})") << "FormatError";
        QTest::newRow("not an envelope") << QByteArray("[1,2]") << "FormatError";
        QTest::newRow("last brace missing") << envelope(rows, "t").chopped(1) << "FormatError";
        QTest::newRow("text after the answer") << envelope(rows, "t") + " x"
                                               << "FormatError";
        QTest::newRow("a brace too many") << envelope(rows, "t") + "}"
                                          << "FormatError";
        QTest::newRow("two texts without a comma")
            << envelope(R"({"products":[{"id":1,"name":"a" "b"}]})", "t") << "FormatError";
        QTest::newRow("a bad value in a field the till ignores")
            << envelope(R"({"products":[{"id":1,"extra":[1,,2]}]})", "t") << "FormatError";
        // 1100 nested lists go past the depth the reader accepts, although the field itself is
        // ignored.
        QTest::newRow("nested too deep")
            << envelope(R"({"products":[{"id":1,"extra":)" + QByteArray(1100, '[') +
                            QByteArray(1100, ']') + "}]}",
                        "t")
            << "FormatError";
    }
    // Both failure kinds are turned into one string for comparison. Empty products and
    // app_settings tables show that no row and no watermark were written.
    void unreadableAnswersWriteNothing() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, thrown);
        ScriptedHttpServer server([&](const auto&) { return Reply::json(200, answer); });
        SyncFixture t(server.address());
        QString what;
        try {
            await(t.sync.pull());
        } catch (const PosApiException& e) {
            what = e.toString();
        } catch (const FormatError&) {
            what = QStringLiteral("FormatError");
        }
        QCOMPARE(what, thrown);
        QCOMPARE(t.count("SELECT count(*) FROM products"), 0);
        QCOMPARE(t.count("SELECT count(*) FROM app_settings"), 0);
    }

    void failedDownloadChangesNothing() {
        ScriptedHttpServer server([](const auto&) { return Reply::text(500, "down"); });
        SyncFixture t(server.address());
        // An HTTP 500 reaches the caller as HttpError before anything is written.
        QVERIFY_THROWS_EXCEPTION(HttpError, await(t.sync.pull()));
        QCOMPARE(t.count("SELECT count(*) FROM products"), 0);
        QCOMPARE(t.count("SELECT count(*) FROM app_settings"), 0);
    }

    void brokenRowKeepsEarlierChunksAndTheWatermark() {
        // The last product has no id: the chunks committed before it stay.
        QByteArray products = "[";
        // 1200 rows with ids and a 1201st without one. With batches of 500, the first 1000 rows
        // commit, and rows 1001 to 1200 share the failing third batch and are rolled back with it.
        for (int i = 1; i <= 1200; ++i)
            products += "{\"id\":" + QByteArray::number(i) + "},";
        products += "{\"name\":\"no id\"}]";
        ScriptedHttpServer server([&](const auto&) {
            return Reply::json(200, envelope("{\"products\":" + products + "}", "2025-03-14"));
        });
        SyncFixture t(server.address());
        QVERIFY_THROWS_EXCEPTION(DbError, await(t.sync.pull()));
        QCOMPARE(t.count("SELECT count(*) FROM products"), 1000); // two full chunks of 500
        // No watermark is written, so the next pull asks for everything again.
        QCOMPARE(t.count("SELECT count(*) FROM app_settings"), 0);
        // The import's relaxed disk waits end with it: the next sale is written at full
        // durability again.
        QCOMPARE(t.count("PRAGMA synchronous"), 2);
    }

    void againstTheSandbox() {
        test::SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        SyncFixture t(sandbox.address());
        t.activate("win-pull");
        const PullResult first = await(t.sync.pull());
        // The sandbox's catalog holds 120 products, and pictures for more than twenty of them are
        // downloaded.
        QCOMPARE(first.products, 120);
        QCOMPARE(t.count("PRAGMA synchronous"), 2);
        QCOMPARE(t.count("SELECT count(*) FROM products"), 120);
        QCOMPARE(t.count("SELECT count(*) FROM variations"), first.variations);
        QVERIFY(t.count("SELECT count(*) FROM products WHERE image IS NOT NULL") > 20);
        const int pictures = int(
            QDir(QDir(t.paths.dataDir()).filePath("anh_mon/12_3")).entryList(QDir::Files).size());
        QVERIFY(pictures > 20);

        // The admin web deletes a variation; the next pull brings just that change.
        {
            auto c = Connection::open(QDir(sandbox.dataDir()).filePath("sandbox.sqlite"));
            // Setting updated_at to now puts variation 5001 past the stored watermark, so only it
            // comes back in the next pull.
            c->exec("UPDATE variations SET deleted_at = '2025-03-14 11:00:00', updated_at = "
                    "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') WHERE id = 5001");
        }
        const PullResult next = await(t.sync.pull());
        QCOMPARE(next.variations, 1);
        QCOMPARE(next.products, 0);
        QCOMPARE(t.text("SELECT deleted_at FROM variations WHERE variation_id = '5001'"),
                 "2025-03-14 11:00:00");
        // The deletion is stored as deleted_at, and the row stays.
        QCOMPARE(t.count("SELECT count(*) FROM variations"), first.variations); // never removed

        // With the printer hook, a download also brings the store's kitchen printers.
        PrinterConfig printers(t.db);
        // The hook runs as part of the pull, so the printers come down with the catalog into the
        // same database.
        SyncService withPrinters(t.api, t.db, t.session, t.images, [&]() -> QCoro::Task<> {
            co_await printers.pullFromServer(t.api);
        });
        await(withPrinters.pull());
        const auto kitchen = await(printers.loadKitchen());
        QCOMPARE(kitchen.size(), 2);
        QCOMPARE(kitchen[0].name, "Bếp");
        QVERIFY(!await(printers.loadProductMap()).isEmpty());
        // A new till takes the store's bill printer; one set on the till is never replaced.
        QJsonObject bill = await(printers.loadBill());
        QCOMPARE(bill.value("ip").toString(), "127.0.0.1");
        QCOMPARE(bill.value("port").toInt(), 9100);
        // A bill printer changed on the till is saved locally, and the next pull leaves it as it
        // is.
        bill.insert("ip", "10.0.0.9");
        await(printers.saveBill(bill));
        await(withPrinters.pull());
        QCOMPARE(await(printers.loadBill()).value("ip").toString(), "10.0.0.9");
    }
};

QObject* makePullTest() {
    return new TestPull;
}
#include "tst_pull.moc"
