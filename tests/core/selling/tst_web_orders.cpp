/*
 * Drives the QR web-order flow against the Online fixture. Its server answers each path from a
 * fixed reply in answers or from a queue in turns, fails paths listed in down, and counts the
 * requests. pollWebOrders fills the pending list and sets the online flag. acceptWebOrder checks
 * the order, settles a busy table through the scripted prompts, sends the accept, and only then
 * opens the table. rejectWebOrder asks first and then sends.
 */
#include "online_shop.h"

#include <QSignalSpy>

using namespace kivora;
using namespace kivora::test;

// Registered so that Reply and optional<bool> values can be used as data-driven test columns.
Q_DECLARE_METATYPE(kivora::test::Reply)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {
// Builds one order with a total of "10.50" and the given id, table and items. The items text is
// inserted verbatim as JSON, so it must be a valid array.
QJsonObject webOrder(int id, int table, const char* items) {
    return QJsonDocument::fromJson(QStringLiteral("{\"id\":%1,\"table_number\":%2,\"total\":"
                                                  "\"10.50\",\"customer_name\":\"Hoa\","
                                                  "\"items\":%3}")
                                       .arg(id)
                                       .arg(table)
                                       .arg(QString::fromUtf8(items))
                                       .toUtf8())
        .object();
}
// One line priced as the text "4.50" with a fractional quantity of 2.7. Accepted orders expect
// price 4.5 and quantity 2.
const char* kItems = "[{\"variation_id\":5001,\"name\":\"Pho\",\"unit_price\":\"4.50\","
                     "\"qty\":2.7,\"note\":\"no onion\"}]";
} // namespace

// QR orders from the guests' phones: the poll, accepting them onto a table (also when the
// server's answer is lost), and rejecting them.
class TestWebOrders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { isolateEnvironment(); }
    // Fails the test if any scripted prompt answer was left unused, so every scripted dialog,
    // table or conflict answer must be consumed.
    void cleanup() { verifyScriptsUsed(); }

    void webOrderPollAndOnlineFlag() {
        Online shop;
        // Counts onlineChanged emissions. The down-then-up sequence below expects exactly two.
        QSignalSpy flag(&shop.sync, &OpenTableSync::onlineChanged);
        shop.answers["/web-orders"] =
            "[" + QJsonDocument(webOrder(1, 5, kItems)).toJson(QJsonDocument::Compact) + "," +
            QJsonDocument(webOrder(2, 8, kItems)).toJson(QJsonDocument::Compact) + "]";
        await(shop.web.pollWebOrders());
        QCOMPARE(shop.web.pending().size(), 2);
        QCOMPARE(shop.port.snacks.last(), "🔔 2 QR orders waiting");
        // The notice appears only when the number of waiting orders changes, so polling the same
        // two orders adds no snack.
        await(shop.web.pollWebOrders()); // the same number: no notice
        QCOMPARE(shop.port.snacks.size(), 1);
        // A failing poll turns the flag off but keeps the orders already pending.
        shop.down << "/web-orders";
        await(shop.web.pollWebOrders());
        QVERIFY(!shop.sync.online());
        QCOMPARE(shop.web.pending().size(), 2); // kept
        shop.down.clear();
        await(shop.web.pollWebOrders());
        QVERIFY(shop.sync.online());
        QCOMPARE(flag.size(), 2);
    }

    void acceptingAWebOrder() {
        Online shop;
        shop.answers["/accept"] = "{}";
        // A free table: no conflict, a new code and opening time, the web lines.
        await(shop.web.acceptWebOrder(webOrder(1, 5, kItems)));
        const TableOrder& o = shop.s.peek(5);
        QCOMPARE(o.lines.size(), 1);
        // The price arrives as text and is read as 4.5. The quantity 2.7 is cut to 2.
        QCOMPARE(o.lines[0].price, 4.5);
        QCOMPARE(o.lines[0].qty, 2);
        QCOMPARE(o.lines[0].productId, "5001"); // no product id: the variation's
        QCOMPARE(o.lines[0].note, "no onion");
        QCOMPARE(o.customer, "Hoa");
        QVERIFY(o.code && o.openedAt);
        QCOMPARE(shop.s.current(), 5);
        QCOMPARE(shop.port.snacks.last(), "QR order accepted to Table 5");
        const QJsonObject log = shop.logs().last();
        QCOMPARE(log.value("action").toString(), "accept_web_order");
        QCOMPARE(log.value("old_value").toString(), "web#1");
        QCOMPARE(log.value("new_value").toString(), "Table 5 • 1 items");
        // The logged amount comes from the order's "total" field, 10.50, not from the line's 4.50
        // × 2.
        QCOMPARE(log.value("amount").toDouble(), 10.5);

        // An occupied table: Hold sends nothing; "merge" appends; "other" picks a table.
        shop.port.clearLog();
        shop.port.conflicts = {std::nullopt};
        await(shop.web.acceptWebOrder(webOrder(2, 5, kItems)));
        // The conflict prompt shows the table's current total: one line of 4.50 × 2 gives $9.00.
        // Dismissing the prompt sends no second accept.
        QCOMPARE(shop.port.asked, QStringList{"conflict: Table 5 $9.00"});
        QCOMPARE(shop.requests("/accept"), 1);
        shop.port.conflicts = {QStringLiteral("merge")};
        const QString code = *shop.s.peek(5).code;
        await(shop.web.acceptWebOrder(webOrder(2, 5, kItems)));
        QCOMPARE(shop.s.peek(5).lines.size(), 2);
        // Merging appends the web line to the open order and keeps its existing code.
        QCOMPARE(shop.s.peek(5).code, code);
        shop.port.conflicts = {QStringLiteral("other")};
        shop.port.tables = {9};
        await(shop.web.acceptWebOrder(webOrder(3, 5, kItems)));
        // The table picker is given the busy set, here only table 5, and the order goes to the
        // picked table 9.
        QCOMPARE(shop.port.lastBusy, QSet<qint64>{5});
        QCOMPARE(shop.s.peek(9).lines.size(), 1);

        // A refused server call changes nothing locally.
        Online refused;
        // The server fails the accept, so no table is opened and the error is shown as a snack.
        refused.down << "/accept";
        await(refused.web.acceptWebOrder(webOrder(1, 5, kItems)));
        QVERIFY(refused.port.snacks.last().startsWith("Could not accept the order: "));
        QVERIFY(!refused.s.book.isOpen(5));

        // With "seller_confirm_order" set to "0", the first prompt names "confirm QR orders".
        Online staff({{"seller_confirm_order", "0"}});
        await(staff.web.acceptWebOrder(webOrder(1, 5, kItems)));
        QVERIFY(staff.port.asked.first().contains("\"confirm QR orders\""));
    }

    // An accept that went out but lost its answer may have been done: it is sent again, and
    // when the server then says the order was already handled, the staff decide whether it is
    // this till's; until then the order stays on screen even when the server no longer lists it.
    void acceptWithALostAnswer_data() {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<bool>("added");
        QTest::addColumn<int>("sent");
        // drop() loses the answer to a request that was sent. A 502 text reply is also followed by
        // another try in the rows below.
        const Reply lost = Reply::drop();
        const Reply proxy = Reply::text(502, "Bad gateway");
        const Reply handled = Reply::json(
            409, R"({"success":false,"error":"ALREADY_HANDLED","message":"This web order was )"
                 R"(already accepted"})");
        const Reply gone = Reply::json(404, R"({"success":false,"error":"NOT_FOUND"})");
        const Reply ok = Reply::json(200, env("{}"));
        // After a lost answer the accept is sent again. ALREADY_HANDLED after a loss asks the
        // staff. The same 409 on the first try, or a 404 after a loss, fails without asking. The
        // sent column counts /accept requests.
        QTest::newRow("sent again and done")
            << QList<Reply>{lost, ok} << std::optional<bool>() << true << 2;
        QTest::newRow("ours: kept")
            << QList<Reply>{lost, proxy, handled} << std::optional<bool>(true) << true << 3;
        QTest::newRow("another till's: left")
            << QList<Reply>{lost, handled} << std::optional<bool>(false) << false << 2;
        QTest::newRow("refused outright: nothing asked")
            << QList<Reply>{handled} << std::optional<bool>() << false << 1;
        QTest::newRow("refused after a lost answer: not asked")
            << QList<Reply>{lost, gone} << std::optional<bool>() << false << 2;
    }
    void acceptWithALostAnswer() {
        QFETCH(QList<Reply>, replies);
        QFETCH(std::optional<bool>, answer);
        QFETCH(bool, added);
        QFETCH(int, sent);
        Online shop;
        // Each /accept request takes the next reply from this row's queue.
        shop.turns["/accept"] = std::deque<Reply>(replies.cbegin(), replies.cend());
        if (answer)
            shop.port.dialogs = {*answer};
        await(shop.web.acceptWebOrder(webOrder(4, 6, kItems)));
        QCOMPARE(shop.requests("/accept"), sent);
        QCOMPARE(shop.s.peek(6).lines.size(), added ? 1 : 0);
        if (answer) {
            // The question quotes the message from the 409 body. The prompt text is printed if the
            // check fails.
            QVERIFY2(shop.port.asked.first().startsWith(
                         "dialog: QR order 4 may already be accepted | The server did not answer "
                         "when this till accepted the order for Table 6, and now says: This web "
                         "order was already accepted"),
                     qPrintable(shop.port.asked.first()));
        }
        // Answering no gives its own notice, while a plain failure reports "Could not accept the
        // order".
        if (!added && answer)
            QCOMPARE(shop.port.snacks.last(), "QR order 4 left to the other tills");
        if (!added && !answer)
            QVERIFY(shop.port.snacks.last().startsWith("Could not accept the order: "));
    }

    // Every try lost its answer: the order stays on screen after the server stops listing it,
    // and the next accept, answered "already handled", asks.
    void unsettledAcceptStaysOnScreen() {
        Online shop;
        // Every accept fails, so the outcome stays unsettled and the order is held in pending.
        shop.down << "/accept";
        await(shop.web.acceptWebOrder(webOrder(4, 6, kItems)));
        shop.down.clear();
        QVERIFY(shop.port.snacks.last().startsWith("Could not accept the order: "));
        await(shop.web.pollWebOrders()); // the server lists nothing
        // The unsettled order survives a poll that no longer lists it.
        QCOMPARE(shop.web.pending().size(), 1);
        shop.turns["/accept"] = {Reply::json(409, R"({"success":false,"error":"ALREADY_HANDLED",)"
                                                  R"("message":"Already accepted"})")};
        shop.port.dialogs = {true};
        // The server now answers ALREADY_HANDLED after earlier lost tries, so staff are asked.
        // Answering yes adds the line to table 6, clears pending, and a later poll does not bring
        // the order back.
        await(shop.web.acceptWebOrder(shop.web.pending().first().toObject()));
        QCOMPARE(shop.s.peek(6).lines.size(), 1);
        QCOMPARE(shop.web.pending().size(), 0);
        await(shop.web.pollWebOrders());
        QCOMPARE(shop.web.pending().size(), 0);

        // Turned away instead: the server's "already handled" takes it off the screen.
        shop.down << "/accept";
        await(shop.web.acceptWebOrder(webOrder(5, 7, kItems)));
        shop.down.clear();
        await(shop.web.pollWebOrders());
        QCOMPARE(shop.web.pending().size(), 1);
        shop.turns["/reject"] = {Reply::json(409, R"({"success":false,"error":"ALREADY_HANDLED",)"
                                                  R"("message":"Already accepted"})")};
        shop.port.dialogs = {true};
        // The reject is confirmed by the scripted true. The server's already-handled answer is
        // shown as an error, and the order leaves pending without opening table 7.
        await(shop.web.rejectWebOrder(shop.web.pending().first().toObject()));
        QCOMPARE(shop.port.snacks.last(), "Error: Already accepted");
        QCOMPARE(shop.web.pending().size(), 0);
        QVERIFY(!shop.s.book.isOpen(7));
    }

    // A web order that names no real table, or has a line that cannot be sold, is refused with
    // the reason; nothing is accepted on the server and nothing is added to any table.
    void impossibleWebOrdersAreRefused_data() {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("reason");
        const QByteArray line = R"({"variation_id":5001,"name":"Pho","unit_price":"4.50","qty":2})";
        const auto order = [](const QByteArray& table, const QByteArray& items) {
            // Builds an order with a total of "9.00". The table argument carries its own trailing
            // comma, so an empty one leaves the key out.
            return "{\"id\":1," + table + "\"total\":\"9.00\",\"items\":[" + items + "]}";
        };
        QTest::newRow("table 0") << order("\"table_number\":0,", line) << "table";
        QTest::newRow("negative table") << order("\"table_number\":-3,", line) << "table";
        QTest::newRow("no table number") << order("", line) << "table";
        QTest::newRow("table as a word") << order("\"table_number\":\"terrace\",", line) << "table";
        QTest::newRow("quantity 0")
            << order("\"table_number\":5,",
                     R"({"variation_id":5001,"name":"Pho","unit_price":"4.50","qty":0})")
            << "quantity";
        QTest::newRow("negative quantity")
            << order("\"table_number\":5,",
                     R"({"variation_id":5001,"name":"Pho","unit_price":"4.50","qty":-2})")
            << "quantity";
        QTest::newRow("no quantity")
            << order("\"table_number\":5,", R"({"variation_id":5001,"name":"Pho","unit_price":4})")
            << "quantity";
        QTest::newRow("negative price")
            << order("\"table_number\":5,",
                     line + R"(,{"variation_id":5002,"name":"Tea","unit_price":"-1.5","qty":1})")
            << "price";
        // Numbers no order can carry: refused, never converted into nonsense.
        QTest::newRow("table 1e300") << order("\"table_number\":1e300,", line) << "table";
        // Although 2e9 is a whole number, it is still refused as a table number.
        QTest::newRow("table 2 billion") << order("\"table_number\":2e9,", line) << "table";
        QTest::newRow("quantity 1e300")
            << order("\"table_number\":5,",
                     R"({"variation_id":5001,"name":"Pho","unit_price":"4.50","qty":1e300})")
            << "quantity";
        // A quantity given as text is parsed too. 1e19 is above the largest qint64, which is about
        // 9.22e18.
        QTest::newRow("quantity as text 1e19")
            << order("\"table_number\":5,",
                     R"({"variation_id":5001,"name":"Pho","unit_price":"4.50","qty":"1e19"})")
            << "quantity";
        QTest::newRow("price 1e300")
            << order("\"table_number\":5,",
                     R"({"variation_id":5001,"name":"Pho","unit_price":1e300,"qty":1})")
            << "price";
        // Rewrites the id of an otherwise valid order, first to 1e300 and then to 2.5, which is
        // not whole.
        QByteArray noId = order("\"table_number\":5,", line);
        noId.replace("\"id\":1,", "\"id\":1e300,");
        QTest::newRow("id 1e300") << noId << "order number";
        noId.replace("\"id\":1e300,", "\"id\":2.5,");
        QTest::newRow("id 2.5") << noId << "order number";
    }
    void impossibleWebOrdersAreRefused() {
        QFETCH(QByteArray, order);
        QFETCH(QString, reason);
        Online shop;
        shop.answers["/accept"] = "{}";
        const QJsonObject o = QJsonDocument::fromJson(order).object();
        // Guards the row itself: text that fails to parse gives an empty object, which would be
        // refused for the wrong reason.
        QVERIFY(!o.isEmpty());
        await(shop.web.acceptWebOrder(o));
        // Refusal comes before any request: no accept is sent, no table is busy, and every order
        // in the book stays closed.
        QCOMPARE(shop.requests("/accept"), 0);
        QVERIFY(shop.s.book.busyTables().isEmpty());
        for (auto it = shop.s.book.orders.cbegin(); it != shop.s.book.orders.cend(); ++it)
            QVERIFY(!it->isOpen());
        // Exactly one info prompt is raised, and its text must contain the row's reason word.
        QCOMPARE(shop.port.asked.size(), 1);
        QVERIFY2(shop.port.asked.first().startsWith("info: Cannot accept this QR order | "),
                 qPrintable(shop.port.asked.first()));
        QVERIFY(shop.port.asked.first().contains(reason));
    }

    void rejectingAWebOrder() {
        Online shop;
        shop.answers["/reject"] = "{}";
        // A dismissed confirmation sends nothing. The dialog shows the table and the order total.
        shop.port.dialogs = {std::nullopt};
        await(shop.web.rejectWebOrder(webOrder(2, 8, kItems))); // not confirmed
        QCOMPARE(shop.port.asked, QStringList{"dialog: Reject this QR order? | Table 8 • $10.50"});
        QCOMPARE(shop.requests("/reject"), 0);
        shop.port.dialogs = {true};
        await(shop.web.rejectWebOrder(webOrder(2, 8, kItems)));
        QCOMPARE(shop.port.snacks.last(), "QR order rejected");
        QCOMPARE(shop.logs().last().value("new_value").toString(), "Table 8");
        QCOMPARE(shop.requests("/reject"), 1);
        // The reject body sent to the server carries the reason "Rejected on POS".
        QVERIFY(shop.server.seen().last().body.contains("Rejected on POS"));
    }
};

QObject* makeWebOrdersTest() {
    return new TestWebOrders;
}
#include "tst_web_orders.moc"
