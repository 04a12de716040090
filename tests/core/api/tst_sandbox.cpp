/*
 * Runs the till's ApiClient and PosApi against a separately started sandbox server and checks its
 * answers end to end. The areas covered are activation, store choice, catalogue pulls, invoice and
 * log sync, open tables, store documents, web orders, notices, printers, the installer download
 * and injected faults. initTestCase starts one SandboxProcess that serves every slot, and Qt runs
 * the slots in declaration order. Till bundles a client, its token and a count of 401 callbacks,
 * and most slots activate a fresh Till under their own device uid. failureOf turns a failed call
 * into a ReadableError, and control() switches the sandbox's fault injection.
 */
#include "sandbox_process.h"
#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "api/readable_error.h"
#include "printing/bill_template.h"
#include "printing/print_layout.h"
#include "selling/favourites.h"
#include "selling/table_map.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>

using namespace kivora;
using kivora::test::await;

namespace {
// Six digits, two each for year, month and day, in the form the invoice codes and prefixes embed.
QString today() {
    return QDate::currentDate().toString(QStringLiteral("yyMMdd"));
}

QJsonObject finalInvoice(const QString& code, double total) {
    return {{"invoice_code", code},
            {"location_id", 40},
            {"status", "final"},
            {"order_code", QJsonValue()},
            {"transaction_date", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss")},
            {"table_name", "Table 4"},
            {"customer_name", "Chị Hoa"},
            {"order_note", QJsonValue()},
            {"surcharge", 0},
            {"final_total", total},
            {"total_before_tax", total},
            {"tax_amount", 0},
            {"items", QJsonArray{QJsonObject{{"product_id", 1001},
                                             {"variation_id", 5001},
                                             {"quantity", 2},
                                             {"unit_price", total / 2},
                                             {"unit_price_inc_tax", total / 2},
                                             {"item_tax", 0},
                                             {"tax_id", QJsonValue()}}}},
            {"payments",
             QJsonArray{QJsonObject{{"method", "cash"}, {"currency", "USD"}, {"amount", total}}}}};
}

// A till as the product builds it: token held in memory, 401 counted.
struct Till {
    // The client reads this through a lambda capturing this, so assigning it after construction
    // still reaches later requests, as activationChecksTheAccount relies on.
    std::optional<QString> token;
    // Incremented by the client's 401 callback; activation failures must leave it untouched.
    int unauthorised = 0;
    // Taken from the activation answer; invoice codes and the expected prefix include it.
    int posNo = 0;
    // Must stay declared before api, because api is initialised with a reference to it and members
    // are initialised in declaration order.
    ApiClient client;
    PosApi api{client};
    // Both lambdas capture this, so a Till must not be copied or moved once built.
    explicit Till(const QString& address)
        : client(
              address, [this] { return token; }, [this] { ++unauthorised; }) {}
    // Uses the demo chain and password and keeps the token and pos_no; any failure is thrown out
    // of await.
    void activate(const QString& user, const QString& uid) {
        const QJsonObject a = await(api.activate(user, "1234", "4712", "till", uid));
        token = a.value("token").toString();
        posNo = a.value("device").toObject().value("pos_no").toInt();
    }
};

// Takes the task by value and awaits it; a success returns a NO_ERROR marker, so checks on the
// code fail visibly. Advice texts name "sandbox" as the address.
template <typename T> ReadableError failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (...) {
        return readableError(std::current_exception(), "sandbox");
    }
    return ReadableError{"NO_ERROR", "", {}, {}};
}
} // namespace

class TestSandbox : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SandboxProcess> m_sandbox;

private Q_SLOTS:
    // Startup time is logged, and on failure the process output is shown. The demo-account line
    // confirms the seed whose chain, user and role the slots log in with.
    void initTestCase() {
        QElapsedTimer t;
        t.start();
        m_sandbox = std::make_unique<test::SandboxProcess>();
        QVERIFY2(m_sandbox->started(), qPrintable(m_sandbox->output()));
        qInfo("sandbox ready after %lld ms", t.elapsed());
        QVERIFY(m_sandbox->output().contains(
            "demo account: chain=4712 user=thungan password=1234 role=thu_ngan"));
    }

    void activationChecksTheAccount() {
        Till till(m_sandbox->address());
        const ReadableError wrong =
            failureOf(till.api.activate("thungan", "nope", "4712", "t", "win-x"));
        QCOMPARE(wrong.code, "INVALID_CREDENTIALS");
        QCOMPARE(till.unauthorised, 0); // activation never locks
        QCOMPARE(failureOf(till.api.activate("thungan", "1234", "9999", "t", "win-x")).code,
                 "INVALID_CREDENTIALS");
        // This token is not yet stored in till.token, so the me() call below goes out without one.
        const QJsonObject a = await(till.api.activate("thungan", "1234", "4712", "t", "win-a"));
        QVERIFY(a.value("token").toString().size() >= 32);
        const QJsonObject device = a.value("device").toObject();
        QCOMPARE(device.value("business_id"), 12);
        QCOMPARE(device.value("franchise_id"), 3);
        QCOMPARE(device.value("location_id"), 40);
        QCOMPARE(device.value("pos_no"), 1);
        QCOMPARE(a.value("roles").toArray(), QJsonArray{"thu_ngan"});

        // Without the token, or with another, the server refuses and the till locks.
        QCOMPARE(failureOf(till.api.me()).code, "UNAUTHENTICATED"); // the server's envelope
        // That refusal is the first 401 the callback counted.
        QCOMPARE(till.unauthorised, 1);
        till.token = a.value("token").toString();
        QCOMPARE(await(till.api.me()).value("id"), 8);
        till.token = QStringLiteral("forged");
        // A forged token is refused as HttpError and counted as the second 401.
        QVERIFY_THROWS_EXCEPTION(HttpError, await(till.api.me()));
        QCOMPARE(till.unauthorised, 2);
    }

    // A manager's device starts without franchise_id; setFranchise picks store 4 from the two
    // listed, giving pos_no 1 there, and store 99 is refused as FRANCHISE_FORBIDDEN.
    void managerPicksAStore() {
        Till till(m_sandbox->address());
        const QJsonObject a = await(till.api.activate("quanly", "1234", "4712", "m", "win-m"));
        till.token = a.value("token").toString();
        QVERIFY(!a.value("device").toObject().contains("franchise_id"));
        const QJsonArray stores = await(till.api.franchises());
        QCOMPARE(stores.size(), 2);
        const QJsonObject set = await(till.api.setFranchise(4));
        QCOMPARE(set.value("device").toObject().value("franchise_id"), 4);
        QCOMPARE(set.value("device").toObject().value("pos_no"), 1);
        QCOMPARE(failureOf(till.api.setFranchise(99)).code, "FRANCHISE_FORBIDDEN");
    }

    void catalogueFullThenIncremental() {
        Till till(m_sandbox->address());
        till.activate("thungan", "win-c");
        // With no since mark, the answer is everything: 120 products, more variations than
        // products, at least 30 customers, and a server time string to send back as the next mark.
        const CatalogAnswer full = await(till.api.catalog(40, std::nullopt));
        QCOMPARE(full.data.value("products").toArray().size(), 120);
        QVERIFY(full.data.value("variations").toArray().size() > 120);
        QVERIFY(full.data.value("customers").toArray().size() >= 30);
        QVERIFY(full.serverTime.isString());
        // Sending that mark back returns fewer than 120 products.
        const CatalogAnswer again = await(till.api.catalog(40, full.serverTime.toString()));
        QVERIFY(again.data.value("products").toArray().size() < 120);
        // A product added on the web arrives with the next incremental pull.
        NewProduct p;
        p.name = QStringLiteral("Bánh xèo");
        p.price = 3.25;
        p.categoryName = QStringLiteral("Món mới");
        const QJsonObject made = await(till.api.createProduct(p));
        // The older mark is reused, so a product created after it must appear.
        const CatalogAnswer after = await(till.api.catalog(40, full.serverTime.toString()));
        bool found = false;
        for (const QJsonValue& v : after.data.value("products").toArray())
            found |= v.toObject().value("id") == made.value("product_id");
        QVERIFY(found);

        const QString picture =
            full.data.value("products").toArray().at(0).toObject().value("image").toString();
        QVERIFY(!picture.isEmpty());
        // The image name is percent-encoded into the path; the answer must start with the PNG
        // signature and be more than 64 bytes.
        const QByteArray bytes = await(till.client.getBytes(
            QUrl(m_sandbox->address() + "/uploads/img/" + QUrl::toPercentEncoding(picture)),
            20000));
        QVERIFY(bytes.startsWith("\x89PNG"));
        QVERIFY(bytes.size() > 64);
    }

    // However a client escapes the mark, the server reads the same time (as a web server
    // would): only what changed since then comes back.
    void queryValuesAreFullyDecoded_data() {
        QTest::addColumn<QByteArray>("escaping");
        QTest::newRow("everything escaped") << QByteArray("all");
        QTest::newRow("lower-case escapes") << QByteArray("lower");
        QTest::newRow("space as plus") << QByteArray("plus");
        QTest::newRow("only the space escaped") << QByteArray("space");
    }
    // The catalogue URL is built by hand and fetched with getBytes, bypassing PosApi::catalog, so
    // the since value reaches the server with exactly the chosen escaping.
    void queryValuesAreFullyDecoded() {
        QFETCH(QByteArray, escaping);
        Till till(m_sandbox->address());
        till.activate("thungan", "win-q");
        const CatalogAnswer full = await(till.api.catalog(40, std::nullopt));
        const QByteArray mark = full.serverTime.toString().toUtf8();
        NewProduct p;
        // The row name is part of the product name, so each row creates its own product to look
        // for.
        p.name = QStringLiteral("Chè ") + escaping;
        p.price = 1.5;
        const QJsonValue made = await(till.api.createProduct(p)).value("product_id");
        QByteArray since = mark;
        // "all" percent-encodes the mark, "lower" does the same with hex escapes in lower case,
        // "plus" sends spaces as plus signs, and the else branch (the "space" row) escapes only
        // spaces as %20.
        if (escaping == "all")
            since = QUrl::toPercentEncoding(mark);
        else if (escaping == "lower")
            since = QUrl::toPercentEncoding(mark).toLower();
        else if (escaping == "plus")
            since.replace(' ', '+');
        else
            since.replace(' ', "%20");
        // In StrictMode, fromEncoded does not repair the bytes, so they go out with this escaping;
        // malformed input makes the QUrl invalid instead.
        const QByteArray answer = await(till.client.getBytes(
            QUrl::fromEncoded(m_sandbox->address().toUtf8() +
                                  "/api/v1/catalog?location_id=40&type=all&since=" + since,
                              QUrl::StrictMode),
            20000));
        // Parsed here because PosApi is bypassed; the payload sits under "data".
        const QJsonObject data = QJsonDocument::fromJson(answer).object().value("data").toObject();
        const QJsonArray products = data.value("products").toArray();
        // Fewer than 120 products shows the mark was understood; finding the new product shows it
        // was read as the earlier time. The since bytes label any failure.
        QVERIFY2(products.size() < 120, since.constData());
        QVERIFY2(std::any_of(products.begin(), products.end(),
                             [&](const QJsonValue& v) { return v.toObject().value("id") == made; }),
                 since.constData());
    }

    void invoicesAreIdempotentAndSearchable() {
        Till till(m_sandbox->address());
        till.activate("thungan", "win-i");
        // The code is BL, date, 3, pos_no, then serial 00005; the search below and lastInvoiceNo
        // both depend on that serial.
        const QString code = QStringLiteral("BL.%1.3.%2.00005").arg(today()).arg(till.posNo);
        const QJsonArray batch{QJsonObject{{"uuid", "11111111-2222-4333-8444-555555555555"},
                                           {"location_id", 40},
                                           {"payload", finalInvoice(code, 9.0)}}};
        // The same uuid is pushed twice: first received, then reported as a duplicate, not stored
        // again.
        QCOMPARE(await(till.api.pushInvoices(batch)).at(0).toObject().value("status"), "received");
        QCOMPARE(await(till.api.pushInvoices(batch)).at(0).toObject().value("status"), "duplicate");

        // Searching by serial alone must find exactly one row, so no other slot may push an
        // invoice whose code contains 00005.
        const QJsonArray found = await(till.api.findInvoices("", "", "00005"));
        QCOMPARE(found.size(), 1);
        const QJsonObject row = found.at(0).toObject();
        QCOMPARE(row.value("invoice_no"), code);
        // The payload status "final" is reported as "paid" in the search row.
        QCOMPARE(row.value("status"), "paid");
        QCOMPARE(row.value("paid").toDouble(), 9.0);
        const QJsonObject detail = await(till.api.invoiceDetail(row.value("id").toInteger()));
        QCOMPARE(detail.value("invoice").toObject().value("invoice_no"), code);
        QCOMPARE(detail.value("lines").toArray().at(0).toObject().value("name"), "Phở bò");

        // For BL at location 40, the server returns the prefix up to pos_no and the serial 5 as
        // last_no.
        const QJsonObject last = await(till.api.lastInvoiceNo(40, "BL"));
        QCOMPARE(last.value("prefix"), QStringLiteral("BL.%1.3.%2.").arg(today()).arg(till.posNo));
        QCOMPARE(last.value("last_no"), 5);

        // Order logs are deduplicated by uuid the same way invoices are.
        const QJsonArray logs{
            QJsonObject{{"uuid", "log-1"}, {"location_id", 40}, {"action", "payment"}}};
        QCOMPARE(await(till.api.pushOrderLogs(logs)).at(0).toObject().value("status"), "received");
        QCOMPARE(await(till.api.pushOrderLogs(logs)).at(0).toObject().value("status"), "duplicate");
    }

    // A "+" typed in the search reaches the server as a "+", not as a space.
    void searchByInternationalPhoneNumber() {
        Till till(m_sandbox->address());
        till.activate("thungan", "win-p");
        QJsonArray batch;
        // The second number also contains "855 12", so only a search that keeps the "+" narrows
        // the result to one row.
        for (const auto& [n, phone] : {std::pair{7, "+855 12 345 678"}, {8, "0855 12 999 000"}}) {
            QJsonObject payload = finalInvoice(
                QStringLiteral("BL.%1.3.%2.0000%3").arg(today()).arg(till.posNo).arg(n), 4.0);
            payload.insert("customer_name", QString::fromLatin1(phone));
            batch.append(QJsonObject{{"uuid", QStringLiteral("phone-%1").arg(n)},
                                     {"location_id", 40},
                                     {"payload", payload}});
        }
        await(till.api.pushInvoices(batch));
        const QJsonArray found = await(till.api.findInvoices("", "", "+855 12"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).toObject().value("customer"), "+855 12 345 678");
    }

    void draftsBecomeOpenTables() {
        Till till(m_sandbox->address());
        till.activate("thungan", "win-d");
        // No invoice code is given; the server assigns one with the DH prefix and today's date,
        // and keeps it for this uuid.
        const QJsonObject draft{{"status", "draft"},
                                {"transaction_date", "2025-03-14 10:00:00"},
                                {"table_name", "Table 12"},
                                {"customer_name", QJsonValue()},
                                {"order_note", "no ice"},
                                {"final_total", 9},
                                {"total_before_tax", 9},
                                {"tax_amount", 0},
                                {"items", QJsonArray{QJsonObject{{"product_id", 1001},
                                                                 {"variation_id", 5001},
                                                                 {"quantity", 2},
                                                                 {"unit_price", 4.5},
                                                                 {"note", "ít hành"}}}}};
        const QJsonArray push{
            QJsonObject{{"uuid", "draft-12"}, {"location_id", 40}, {"payload", draft}}};
        const QString code =
            await(till.api.pushInvoices(push)).at(0).toObject().value("invoice_code").toString();
        QVERIFY(code.startsWith("DH." + today()));
        // Pushed again: the same draft, the same code.
        QCOMPARE(await(till.api.pushInvoices(push)).at(0).toObject().value("invoice_code"), code);
        // Other open tables may exist, so draft-12 is picked out by uuid.
        const QJsonArray open = await(till.api.pullOpenOrders());
        QJsonObject table;
        for (const QJsonValue& v : open)
            if (v.toObject().value("uuid") == "draft-12")
                table = v.toObject();
        // "Table 12" becomes table_no 12, the note comes back as ghi_chu, and the line is named
        // after product 1001.
        QCOMPARE(table.value("table_no"), 12);
        QCOMPARE(table.value("order_code"), code);
        QCOMPARE(table.value("ghi_chu"), "no ice");
        QCOMPARE(table.value("items").toArray().at(0).toObject().value("name"), "Phở bò");

        // Another table paid under the same order code (a till's own code, given before the
        // draft's number came back) leaves the draft open; paying the table closes it.
        const auto isOpen = [&] {
            for (const QJsonValue& v : await(till.api.pullOpenOrders()))
                if (v.toObject().value("uuid") == "draft-12")
                    return true;
            return false;
        };
        // finalInvoice sets Table 4, so this invoice shares only the order code with the draft.
        QJsonObject other = finalInvoice(QStringLiteral("BL.%1.3.9.00001").arg(today()), 9);
        other.insert("order_code", code);
        await(till.api.pushInvoices(
            {QJsonObject{{"uuid", "paid-4"}, {"location_id", 40}, {"payload", other}}}));
        QVERIFY(isOpen());
        QJsonObject paid = finalInvoice(QStringLiteral("BL.%1.3.9.00002").arg(today()), 9);
        paid.insert("order_code", code);
        // Matching the table as well as the order code is what closes draft-12.
        paid.insert("table_name", "Table 12");
        await(till.api.pushInvoices(
            {QJsonObject{{"uuid", "paid-12"}, {"location_id", 40}, {"payload", paid}}}));
        QVERIFY(!isOpen());
    }

    // A new till of Q001 finds the store's layout on the server, in the shapes the till reads.
    void demoStoreHasItsDocuments() {
        Till till(m_sandbox->address());
        till.activate("thungan", "win-docs");
        const QJsonObject cfg = await(till.api.fetchStoreDocuments());
        // Each of the three documents is seeded with moc of at least 1.
        for (const char* key : {"pos_so_do_ban", "pos_mon_yeu_thich", "pos_mau_hoa_don"})
            QVERIFY2(cfg.value(QLatin1String(key)).toObject().value("moc").toInt() >= 1, key);
        // Each parser below takes the gia_tri text of its document.
        const auto document = [&](const char* key) {
            return cfg.value(QLatin1String(key)).toObject().value("gia_tri").toString();
        };

        const TableMap map = TableMap::fromJson(document("pos_so_do_ban"));
        QVERIFY(map != TableMap::defaults()); // read as written, not fallen back to the default
        QVERIFY(map.areas.size() >= 3);
        for (const Area& area : map.areas) {
            QVERIFY(!area.name.trimmed().isEmpty());
            QVERIFY(!area.tables.isEmpty());
            for (qint64 t : area.tables)
                QVERIFY(t >= 1 && t <= map.tableCount);
        }

        const Favourites favourites = Favourites::fromJson(document("pos_mon_yeu_thich"));
        QVERIFY(favourites.groups.size() >= 2);
        QSet<QString> variations;
        // Favourite item ids are strings, so variation ids are turned into decimal text before
        // comparing.
        for (const QJsonValue& v :
             await(till.api.catalog(40, std::nullopt)).data.value("variations").toArray())
            variations.insert(QString::number(v.toObject().value("id").toInteger()));
        for (const FavouriteGroup& group : favourites.groups) {
            QVERIFY(!group.itemIds.isEmpty());
            for (const QString& id : group.itemIds)
                QVERIFY2(variations.contains(id), qPrintable(id));
        }

        const BillTemplate bill = BillTemplate::fromJson(document("pos_mau_hoa_don"));
        QVERIFY(bill != BillTemplate::defaults());
        QStringList printed;
        // The bill is laid out with table 7 and an empty second argument; the joined lines must
        // contain text from the seeded template, not the defaults.
        for (const PrintLine& l : layOutBill(bill, {{"table", "7"}}, {}))
            printed << l.text;
        const QString text = printed.join('\n');
        QVERIFY2(text.contains("12 Nguyễn Huệ, Quận 1, TP.HCM"), qPrintable(text));
        QVERIFY2(text.contains("028 3822 2424"), qPrintable(text));
    }

    void storeDocumentsWebOrdersNoticesPrinters() {
        Till till(m_sandbox->address());
        till.activate("thungan", "win-s");
        const QJsonObject saved =
            await(till.api.saveStoreDocuments({{"pos_so_do_ban", "{\"v\":1}"}}));
        QCOMPARE(saved.value("pos_so_do_ban").toObject().value("moc"), 2); // the seed's is 1
        const QJsonObject cfg = await(till.api.fetchStoreDocuments());
        QCOMPARE(cfg.value("pos_so_do_ban").toObject().value("gia_tri"), "{\"v\":1}");
        // The settings entry comes back alongside the documents.
        QCOMPARE(cfg.value("__store_settings").toObject().value("currency"), "USD");

        // Two web orders start pending; after one accept and one reject, none are left to pull.
        const WebOrdersAnswer web = await(till.api.pullWebOrders(40));
        QCOMPARE(web.data.size(), 2);
        QCOMPARE(web.pending, 2);
        const qint64 first = web.data.at(0).toObject().value("id").toInteger();
        await(till.api.acceptWebOrder(first));
        // Accepting the same order twice is refused as ALREADY_HANDLED.
        QCOMPARE(failureOf(till.api.acceptWebOrder(first)).code, "ALREADY_HANDLED");
        await(till.api.rejectWebOrder(web.data.at(1).toObject().value("id").toInteger()));
        QCOMPARE(await(till.api.pullWebOrders(40)).data.size(), 0);

        const QJsonArray notices = await(till.api.fetchNotices());
        QCOMPARE(notices.size(), 2);
        // Marking one of the two as read leaves one, so fetchNotices lists only unread notices.
        await(till.api.markNoticeRead(notices.at(0).toObject().value("id").toInteger()));
        QCOMPARE(await(till.api.fetchNotices()).size(), 1);

        const PrintersAnswer pr = await(till.api.printers());
        // The franchise matches the franchise_id 3 given at activation.
        QCOMPARE(pr.franchiseId, 3);
        QCOMPARE(pr.printers.size(), 3);
        QVERIFY(!pr.mapping.isEmpty());

        const QJsonObject options = await(till.api.catalogueOptions());
        QVERIFY(!options.value("units").toArray().isEmpty());
        NewCustomer k;
        k.name = "Anh Tú";
        k.mobile = "0909";
        // The new customer's id is checked only to be above 20000.
        QVERIFY(await(till.api.createCustomer(k)).value("customer_id").toInteger() > 20000);
        QCOMPARE(await(till.api.createCategory("Món mới")).value("name"), "Món mới");
        QCOMPARE(await(till.api.createCustomerGroup("Khách sỉ")).value("name"), "Khách sỉ");
        // The sign-in link must point at the sandbox itself.
        QVERIFY(await(till.api.webSso()).value("url").toString().startsWith(m_sandbox->address()));
    }

    void updateRecordAndInstaller() {
        Till till(m_sandbox->address());
        // No activation runs first, so this call goes out without a token.
        const QJsonObject v = await(till.api.appVersion()); // no token needed
        QCOMPARE(v.value("version"), "0.2.30");
        QTemporaryDir dir;
        const QString file = dir.filePath("setup.exe");
        // The installer is saved into a temporary directory, which is removed when dir goes out of
        // scope, and its SHA-256 hex must equal the one in the version record.
        await(till.client.download(QUrl(v.value("url").toString()), file, {}));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()),
                 v.value("sha256").toString());
    }

    void injectedFaults() {
        Till till(m_sandbox->address());
        till.activate("thungan", "win-f");
        // Each later control starts with reset so faults do not stack: status 500 maps to
        // SERVER_ERROR, malformed to BAD_RESPONSE, and drop to OFFLINE.
        QVERIFY(m_sandbox->control(R"({"status":500})"));
        QCOMPARE(failureOf(till.api.me()).code, "SERVER_ERROR");
        QVERIFY(m_sandbox->control(R"({"reset":true,"malformed":true})"));
        QCOMPARE(failureOf(till.api.me()).code, "BAD_RESPONSE");
        QVERIFY(m_sandbox->control(R"({"reset":true,"drop":true})"));
        QCOMPARE(failureOf(till.api.me()).code, "OFFLINE");
        // only_path limits the 503 to /invoices, so me() still succeeds.
        QVERIFY(m_sandbox->control(R"({"reset":true,"status":503,"only_path":"/invoices"})"));
        await(till.api.me()); // other paths unaffected
        // A lost answer: the invoice is stored, the till hears nothing, and its next try is
        // a duplicate.
        QVERIFY(m_sandbox->control(R"({"reset":true,"lost_answer":true})"));
        const QJsonArray push{QJsonObject{
            {"uuid", "lost-1"},
            {"location_id", 40},
            {"payload", finalInvoice(QStringLiteral("BL.%1.3.9.00077").arg(today()), 4)}}};
        // The server stores the invoice but its answer is lost, so the till sees OFFLINE.
        QCOMPARE(failureOf(till.api.pushInvoices(push)).code, "OFFLINE");
        QVERIFY(m_sandbox->control(R"({"reset":true})"));
        // After a plain reset, the retry with the same uuid is a duplicate rather than a second
        // invoice.
        QCOMPARE(await(till.api.pushInvoices(push)).at(0).toObject().value("status"), "duplicate");
        // Confirms the sandbox is back to normal answers for later slots.
        QCOMPARE(await(till.api.me()).value("id"), 8);
    }
};

// The caller owns the returned object.
QObject* makeSandboxTest() {
    return new TestSandbox;
}
#include "tst_sandbox.moc"
