/*
 * Drives the HTTP client, and the API wrapper built on it, against a scripted local HTTP server
 * that keeps each request it receives, then checks both what went out and what came back. Each
 * slot builds its own server, client and, where needed, wrapper, and awaits the coroutine calls to
 * completion. It then compares the recorded method, target, headers and body. The cases cover the
 * bearer token and the hosts it may reach, the lock callback on a 401, caps on answer size,
 * envelope unwrapping, query escaping, body key order, and a client destroyed while its request is
 * out. makeApiTest hands a fresh instance to the shared runner.
 */
#include "scripted_http.h"
#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "api/readable_error.h"

#include <QJsonDocument>

using namespace kivora;
using kivora::test::await;
using kivora::test::Reply;
using kivora::test::ScriptedHttpServer;

namespace {
// Wraps data in a success envelope, adding meta as a sibling key only when it is non-empty. For
// example, env("[]") gives {"success":true,"data":[]}.
QByteArray env(const QByteArray& data, const QByteArray& meta = {}) {
    return "{\"success\":true,\"data\":" + data + (meta.isEmpty() ? "" : ",\"meta\":" + meta) + "}";
}

// The fixed text around the pad string, 31 bytes before it and 3 after. A body's total size is
// head plus pad plus tail, and the tests subtract both lengths to predict the pad's length.
const QByteArray kPadHead = R"({"success":true,"data":{"pad":")", kPadTail = R"("}})";

// An envelope of exactly `size` bytes (its data padded with a long text).
QByteArray envOfSize(qint64 size) {
    // Fills the gap with 'x' characters. For size 100 the pad holds 100 - 31 - 3 = 66 bytes, and
    // the whole envelope is exactly 100 bytes.
    return kPadHead + QByteArray(size - kPadHead.size() - kPadTail.size(), 'x') + kPadTail;
}

// Where a request made through the client goes, relative to the configured server.
enum class Target { ServerApi, ServerPicture, OtherPort, OtherHostName, RedirectedAway };
} // namespace
// Registers Target with the meta-type system so that QTest data columns can carry it.
Q_DECLARE_METATYPE(Target)

class TestApi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sends one request with a token and one after the provider returns an empty string. The
    // provider lambda captures token by reference, so changing it between the calls changes what
    // the client reads.
    void headersAndToken() {
        // Every request, whatever its path, gets 200 with an empty data object.
        ScriptedHttpServer server([](const auto&) { return Reply::json(200, env("{}")); });
        std::optional<QString> token = QStringLiteral("tok-1");
        // The third argument is the lock callback, which is called on a 401 as the test further
        // down shows; here it does nothing.
        ApiClient client(
            server.address(), [&] { return token; }, [] {});
        PosApi api(client);
        await(api.me());
        token = QString(); // empty: no header at all
        await(api.activate("u", "p", "PHO", "till-1", "uid-1"));
        // Both calls reached the server in call order, so index 0 is me and index 1 is activate.
        QCOMPARE(server.seen().size(), 2);
        const auto& me = server.seen()[0];
        QCOMPARE(me.method, "GET");
        QCOMPARE(me.target, "/api/v1/me");
        QCOMPARE(me.headers.value("authorization"), "Bearer tok-1");
        QCOMPARE(me.headers.value("accept"), "application/json");
        QCOMPARE(me.headers.value("x-pos-client"), "windows");
        const auto& act = server.seen()[1];
        QVERIFY(!act.headers.contains("authorization"));
        QCOMPARE(act.target, "/api/v1/devices/activate");
        // The activation body is compared as a JSON object, so key order does not matter here,
        // unlike the creation bodies checked further down, which are compared byte for byte.
        QCOMPARE(QJsonDocument::fromJson(act.body).object(),
                 (QJsonObject{{"username", "u"},
                              {"password", "p"},
                              {"ma_chuoi", "PHO"},
                              {"device_name", "till-1"},
                              {"device_uid", "uid-1"}}));
    }

    // A client closed while its request is out (its owner went): the call never comes back,
    // and nothing of the client or its reply is read after it went, even where the network
    // layer reports the reply finished as it is deleted.
    void clientClosedWithARequestOut() {
        // The server holds every request without answering until it is released by index.
        ScriptedHttpServer server([](const auto&) { return Reply::hold(); });
        auto client = std::make_unique<ApiClient>(
            server.address(), [] { return std::nullopt; }, [] {});
        ApiClient::Request r;
        r.path = QStringLiteral("/me");
        bool ended = false;
        // An immediately invoked coroutine that swallows any exception, so ended is set on any
        // resumption, whether normal or failed. It stays false only if the awaited task never
        // resumes.
        auto call = [](QCoro::Task<QJsonValue> t, bool& ended) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
            ended = true;
        }(client->send(r), ended);
        // Waits until the request has actually reached the server before destroying the client, so
        // the reset happens while the request is out.
        QTRY_COMPARE(server.heldCount(), 1);
        client.reset();
        // Answers the held request after the client is gone. A coroutine resumed on that answer
        // would set ended.
        server.release(0, Reply::json(200, env("{}")));
        QTest::qWait(200); // room for a wrong resumption to show
        QVERIFY(!ended);
    }

    // A 401 from activation is thrown to the caller without the lock callback. A 401 from another
    // call both throws and calls the callback.
    void unauthorisedLocksExceptForActivation() {
        ScriptedHttpServer server([](const auto&) {
            return Reply::json(401, R"({"success":false,"error":"UNAUTHENTICATED"})");
        });
        int locked = 0;
        ApiClient client(
            server.address(), [] { return std::nullopt; }, [&] { ++locked; });
        PosApi api(client);
        QVERIFY_THROWS_EXCEPTION(HttpError, await(api.activate("u", "p", "c", "d", "e")));
        QCOMPARE(locked, 0);
        try {
            await(api.me());
            QFAIL("no error");
        } catch (const HttpError& e) {
            QCOMPARE(e.status(), 401); // the caller still gets the failure
        }
        // Exactly one lock for the one non-activation 401.
        QCOMPARE(locked, 1);
    }

    // Builds ten rows, the same five targets once for getBytes and once for download. Only the
    // server's own API and picture paths expect the token.
    void tokenGoesOnlyToTheServer_data() {
        QTest::addColumn<Target>("target");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("withToken");
        for (const bool download : {false, true}) {
            const char* how = download ? "download" : "bytes";
            QTest::addRow("%s from the server's API", how) << Target::ServerApi << download << true;
            QTest::addRow("%s from the server's pictures", how)
                << Target::ServerPicture << download << true;
            QTest::addRow("%s from another port", how) << Target::OtherPort << download << false;
            QTest::addRow("%s from another host name", how)
                << Target::OtherHostName << download << false;
            QTest::addRow("%s redirected to another host", how)
                << Target::RedirectedAway << download << false;
        }
    }
    void tokenGoesOnlyToTheServer() {
        QFETCH(Target, target);
        QFETCH(bool, download);
        QFETCH(bool, withToken);
        // A second server on another port plays the foreign host.
        ScriptedHttpServer other([](const auto&) { return Reply::text(200, "installer"); });
        ScriptedHttpServer server([&](const test::SeenRequest& r) {
            // Requests under /moved get a 302 to the other server, which makes the redirect case.
            if (r.target.startsWith("/moved"))
                return Reply::redirect(302, other.address().toUtf8() + "/setup.exe");
            return Reply::text(200, "installer");
        });
        ApiClient client(
            server.address(), [] { return QStringLiteral("tok-1"); }, [] {});
        const QString here = server.address();
        // The other-host-name case reaches the same server and port under the name localhost and
        // expects no token. Reaching the same machine under a different name therefore does not
        // count as the configured server.
        const QString url = target == Target::ServerApi       ? here + "/api/v1/setup.exe"
                            : target == Target::ServerPicture ? here + "/uploads/img/a.png"
                            : target == Target::OtherPort     ? other.address() + "/setup.exe"
                            : target == Target::OtherHostName
                                ? QStringLiteral("http://localhost:%1/setup.exe").arg(server.port())
                                : here + "/moved";
        QTemporaryDir dir;
        if (download)
            await(client.download(QUrl(url), dir.filePath("setup.exe"), {}));
        else
            QCOMPARE(await(client.getBytes(QUrl(url), 20000)), "installer");

        // Requests from both servers are pooled, since exactly one request should have been made
        // in all.
        QList<test::SeenRequest> seen = server.seen() + other.seen();
        // For a redirect, the first hop to the server carries the token; only the followed request
        // to the other server is checked for its absence.
        if (target == Target::RedirectedAway) {
            QCOMPARE(server.seen().size(), 1); // the server itself is asked with the token
            QCOMPARE(server.seen()[0].headers.value("authorization"), "Bearer tok-1");
            seen = other.seen();
        }
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].headers.contains("authorization"), withToken);
        if (withToken)
            QCOMPARE(seen[0].headers.value("authorization"), "Bearer tok-1");
    }

    // Sizes are whole envelope bytes built by envOfSize. The ordinary cap is the client's
    // constant, while the picture and download rows pass their own caps of 4096 and 100000.
    void answersAreReadUpToALimit_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("fits");
        // Rows step one byte across each cap, so the cap is inclusive: a body of exactly the cap
        // fits, and cap + 1 fails.
        const qint64 small = ApiClient::kMaxAnswerBytes;
        QTest::newRow("ordinary answer at the limit") << "me" << small << true;
        QTest::newRow("ordinary answer one byte over") << "me" << small + 1 << false;
        QTest::newRow("error answer over the limit") << "me-500" << small + 1 << false;
        // The catalogue fits at three times the ordinary cap, so that call reads with a larger
        // limit than the other API calls.
        QTest::newRow("catalogue over the ordinary limit") << "catalog" << 3 * small << true;
        QTest::newRow("picture at its limit") << "bytes" << qint64(4096) << true;
        QTest::newRow("picture over its limit") << "bytes" << qint64(4097) << false;
        QTest::newRow("file at its limit") << "download" << qint64(100000) << true;
        QTest::newRow("file over its limit") << "download" << qint64(100001) << false;
    }
    void answersAreReadUpToALimit() {
        QFETCH(QString, call);
        QFETCH(qint64, size);
        QFETCH(bool, fits);
        const QByteArray body = envOfSize(size);
        ScriptedHttpServer server(
            [&](const auto&) { return Reply::json(call == "me-500" ? 500 : 200, body); });
        ApiClient client(
            server.address(), [] { return std::nullopt; }, [] {});
        PosApi api(client);
        QTemporaryDir dir;
        const QString file = dir.filePath("setup.exe");
        const QUrl url(server.address() + "/uploads/img/a.png");
        // The failure is stored rather than asserted inside try, so the checks after it apply
        // whichever call raised it.
        std::exception_ptr failure;
        try {
            // Both me and me-500 call me; the pad length check runs only when the call returns.
            if (call.startsWith("me"))
                QCOMPARE(await(api.me()).value("pad").toString().size(),
                         size - kPadHead.size() - kPadTail.size());
            else if (call == "catalog")
                QCOMPARE(await(api.catalog(40, std::nullopt)).data.value("pad").toString().size(),
                         size - kPadHead.size() - kPadTail.size());
            else if (call == "bytes")
                QCOMPARE(await(client.getBytes(url, 20000, 4096)), body);
            else
                await(client.download(url, file, {}, 20000, 100000));
        } catch (...) {
            failure = std::current_exception();
        }
        // A call fails exactly when the row says the body does not fit.
        QCOMPARE(!failure, fits);
        if (call == "download")
            QCOMPARE(QFile(file).size(), fits ? size : 0); // nothing partial is left
        if (fits)
            return;
        // Over-cap failures must be AnswerTooLarge, and readableError turns them into code
        // BAD_RESPONSE with a message naming the cap, and still allows opening offline.
        QVERIFY_THROWS_EXCEPTION(AnswerTooLarge, std::rethrow_exception(failure));
        const ReadableError l = readableError(failure, server.address());
        QCOMPARE(l.code, "BAD_RESPONSE");
        QVERIFY2(l.message.startsWith("The server's answer was too large (over "),
                 qPrintable(l.message));
        QVERIFY(l.mayOpenOffline());
    }

    // unwrap returns the object when success is true. With success false and no error or message,
    // it falls back to ERROR and Error. A success given as the string "true" still fails, and a
    // numeric error becomes its decimal text. A non-object throws FormatError.
    void envelope() {
        QCOMPARE(PosApi::unwrap(QJsonObject{{"success", true}, {"data", 1}}).value("data"), 1);
        try {
            PosApi::unwrap(QJsonObject{{"success", false}});
            QFAIL("no error");
        } catch (const PosApiException& e) {
            QCOMPARE(e.error(), "ERROR");
            QCOMPARE(e.message(), "Error");
            QCOMPARE(e.toString(), "PosApiException(ERROR): Error");
        }
        try {
            PosApi::unwrap(QJsonObject{{"success", "true"}, {"error", 42}, {"message", "m"}});
            QFAIL("no error");
        } catch (const PosApiException& e) {
            QCOMPARE(e.error(), "42");
        }
        QVERIFY_THROWS_EXCEPTION(FormatError, PosApi::unwrap(QJsonArray{}));
    }

    // One server answers with whatever next holds when the request arrives, so each step sets next
    // before its call and reads the last recorded target after it.
    void queriesAndDefaults() {
        QByteArray next;
        ScriptedHttpServer server([&](const auto&) { return Reply::json(200, next); });
        ApiClient client(
            server.address(), [] { return std::nullopt; }, [] {});
        PosApi api(client);

        next = env("{}");
        // Empty filters add no query, and a data object without invoices yields an empty array.
        QCOMPARE(await(api.findInvoices("", "", "")), QJsonArray());
        QCOMPARE(server.seen().last().target, "/api/v1/invoices");
        next = env(R"({"invoices":[{"id":1}]})");
        QCOMPARE(await(api.findInvoices("2025-03-01", "", "BL 1")).size(), 1);
        // Only non-empty filters go into the query, from before q; the empty second argument adds
        // nothing, and the space in the search text is escaped as %20.
        QCOMPARE(server.seen().last().target, "/api/v1/invoices?from=2025-03-01&q=BL%201");

        // Without meta, pending defaults to 0 and serverTime stays undefined.
        next = env("[]");
        const auto web = await(api.pullWebOrders(40));
        QCOMPARE(web.pending, 0);
        QVERIFY(web.serverTime.isUndefined());
        QCOMPARE(server.seen().last().target, "/api/v1/web-orders?location_id=40&status=pending");
        // With meta, both pending and server_time are read from it, not from the data.
        next = env("[{\"id\":3}]", R"({"pending":4,"server_time":"2025-03-14 10:00:00"})");
        const auto web2 = await(api.pullWebOrders(40));
        QCOMPARE(web2.pending, 4);
        QCOMPARE(web2.serverTime.toString(), "2025-03-14 10:00:00");

        next = env("{}");
        // Missing printers and mapping default to an empty array and an empty object.
        const auto pr = await(api.printers());
        QCOMPARE(pr.printers, QJsonArray());
        QCOMPARE(pr.mapping, QJsonObject());

        next = env(R"({"products":[]})");
        auto cat = await(api.catalog(40, std::nullopt));
        QVERIFY(cat.serverTime.isUndefined());
        // Without a since mark, the catalogue asks for location and type=all; with one, since is
        // appended with its space and colons escaped.
        QCOMPARE(server.seen().last().target, "/api/v1/catalog?location_id=40&type=all");
        next = env("{}", R"({"server_time":"2025-03-14 10:00:00"})");
        cat = await(api.catalog(40, QStringLiteral("2025-03-14 09:00:00")));
        QCOMPARE(cat.serverTime.toString(), "2025-03-14 10:00:00");
        QVERIFY(server.seen().last().target.endsWith("&since=2025-03-14%2009%3A00%3A00"));

        // The store settings come from the meta object and are returned under the __store_settings
        // key, next to the data.
        next = env(R"({"rows":1})", R"({"cai_dat":{"vat":10}})");
        const auto cfg = await(api.fetchStoreDocuments());
        QCOMPARE(cfg.value("__store_settings").toObject().value("vat"), 10);

        next = env(R"({"orders":[{"uuid":"a"}]})");
        QCOMPARE(await(api.pullOpenOrders()).size(), 1);

        next = env("{}");
        await(api.rejectWebOrder(17));
        QCOMPARE(server.seen().last().target, "/api/v1/web-orders/17/reject");
        // Rejecting sends a fixed reason body to a path built from the order id.
        QCOMPARE(server.seen().last().body, R"({"reason":"Rejected on POS"})");

        next = R"({"version":"1.2.3","url":"x"})"; // no envelope, no data: the whole body
        QCOMPARE(await(api.appVersion()).value("version"), "1.2.3");
        // A bare data key is unwrapped even without a success flag.
        next = R"({"data":{"version":"2.0.0"}})";
        QCOMPARE(await(api.appVersion()).value("version"), "2.0.0");

        // A value of the wrong kind fails the call.
        next = env("[]");
        QVERIFY_THROWS_EXCEPTION(FormatError, await(api.me()));
    }

    // The rows show reserved characters, a literal percent sign, text that looks already escaped,
    // and non-ASCII text all percent-encoded as UTF-8. For example, + becomes %2B and % becomes
    // %25.
    void queryValuesAreFullyEscaped_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("time-zone offset in the mark")
            << "catalog"
            << "2025-03-14T09:00:00+07:00"
            << QByteArray("/api/v1/catalog?location_id=40&type=all&since="
                          "2025-03-14T09%3A00%3A00%2B07%3A00");
        QTest::newRow("phone number")
            << "search"
            << "+855 12 345" << QByteArray("/api/v1/invoices?q=%2B855%2012%20345");
        QTest::newRow("separators")
            << "search"
            << "a&b=c;d#e?f/g" << QByteArray("/api/v1/invoices?q=a%26b%3Dc%3Bd%23e%3Ff%2Fg");
        QTest::newRow("percent sign") << "search"
                                      << "50% off" << QByteArray("/api/v1/invoices?q=50%25%20off");
        QTest::newRow("what looks escaped stays text")
            << "search"
            << "%2B1" << QByteArray("/api/v1/invoices?q=%252B1");
        QTest::newRow("Vietnamese")
            << "search"
            << "Chị Hoa" << QByteArray("/api/v1/invoices?q=Ch%E1%BB%8B%20Hoa");
        // The type parameter of last-no is escaped too, so B+L reaches the server as B%2BL and is
        // not read as a space.
        QTest::newRow("invoice type") << "last-no"
                                      << "B+L"
                                      << QByteArray("/api/v1/invoices/last-no?"
                                                    "location_id=40&type=B%2BL");
    }
    void queryValuesAreFullyEscaped() {
        QFETCH(QString, call);
        QFETCH(QString, value);
        QFETCH(QByteArray, target);
        ScriptedHttpServer server([](const auto&) { return Reply::json(200, env("{}")); });
        ApiClient client(
            server.address(), [] { return std::nullopt; }, [] {});
        PosApi api(client);
        if (call == "catalog")
            await(api.catalog(40, value));
        else if (call == "search")
            await(api.findInvoices("", "", value));
        else
            await(api.lastInvoiceNo(40, value));
        QCOMPARE(server.seen().size(), 1);
        QCOMPARE(server.seen()[0].target, target);
    }

    // createProductBody writes keys in a fixed order and trims text, for example "  Drinks " to
    // "Drinks". The bytes are compared exactly, so key order is part of the contract.
    void quickAddBodiesKeepTheirOrder() {
        NewProduct p;
        p.name = "Cà phê sữa";
        p.price = 2.5;
        p.categoryName = "  Drinks ";
        p.isService = true;
        QCOMPARE(PosApi::createProductBody(p),
                 QByteArray(R"({"name":"Cà phê sữa","price":2.5,"category_name":"Drinks",)"
                            R"("is_service":true,"is_inactive":false,"not_for_selling":false})"));
        // Once set, the optional ids and the printer name are inserted at fixed places among the
        // other keys, not appended at the end.
        p.categoryId = 4;
        p.unitId = 2;
        p.printerName = " Bar ";
        QCOMPARE(
            PosApi::createProductBody(p),
            QByteArray(R"({"name":"Cà phê sữa","price":2.5,"category_id":4,)"
                       R"("category_name":"Drinks","unit_id":2,"is_service":true,)"
                       R"("printer_name":"Bar","is_inactive":false,"not_for_selling":false})"));
        // For a customer, mobile is trimmed and a dob that is blank after trimming is left out
        // entirely.
        NewCustomer c;
        c.name = "Lan";
        c.mobile = " 012 ";
        c.dob = "  ";
        c.groupId = 3;
        c.customerCode = "K1";
        QCOMPARE(PosApi::createCustomerBody(c),
                 QByteArray(R"({"name":"Lan","mobile":"012","group_id":3,"customer_code":"K1"})"));
    }

    // Any path outside /uploads/img/ gets 404 with a text body.
    void downloadsBytesAndFiles() {
        const QByteArray picture(5000, 'p');
        ScriptedHttpServer server([&](const test::SeenRequest& r) {
            if (r.target.startsWith("/uploads/img/"))
                return Reply::text(200, picture);
            return Reply::text(404, "missing");
        });
        ApiClient client(
            server.address(), [] { return std::nullopt; }, [] {});
        QCOMPARE(await(client.getBytes(QUrl(server.address() + "/uploads/img/a.jpg"), 20000)),
                 picture);
        QTemporaryDir dir;
        // The progress callback keeps the last count, and total must equal the full size on every
        // call; the final count must reach all 5000 bytes.
        qint64 last = 0;
        await(client.download(QUrl(server.address() + "/uploads/img/b"), dir.filePath("b"),
                              [&](qint64 got, qint64 total) {
                                  last = got;
                                  QCOMPARE(total, picture.size());
                              }));
        QCOMPARE(last, picture.size());
        QCOMPARE(QFile(dir.filePath("b")).size(), picture.size());
        // A 404 download throws HttpError and leaves no file at the target path.
        QVERIFY_THROWS_EXCEPTION(HttpError, await(client.download(QUrl(server.address() + "/x"),
                                                                  dir.filePath("c"), {})));
        QVERIFY(!QFile::exists(dir.filePath("c")));
    }
};

// Returns a new instance of the API test for the shared runner in main.
QObject* makeApiTest() {
    return new TestApi;
}
#include "tst_api.moc"
