#include "served_shop.h"

#include "selling/open_table_sync.h"

using namespace kivora;
using namespace kivora::test;

namespace {
const QJsonObject kWebOrder =
    QJsonDocument::fromJson(R"({"id":1,"table_number":5,"total":"9.00","customer_name":"Hoa",
        "items":[{"variation_id":5001,"name":"Pho","unit_price":"4.50","qty":2}]})")
        .object();

using Stored = QMap<qint64, QStringList>;
} // namespace

// What a selling screen leaves behind when it closes at once (the till locked, or a refused
// token sent it back to the sign-in) while work of it is still under way.
class TestScreenClosing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { isolateEnvironment(); }
    void cleanup() { verifyScriptsUsed(); }

    // Every table changed since the last save is on disk as it was at the close, not only the
    // first one written: a move or merge closed within the quiet period keeps both tables.
    void everyChangedTableIsSavedAtClose_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Stored>("stored");
        QTest::newRow("moved") << "moved" << Stored{{6, {"Tea"}}, {8, {"Pho"}}};
        QTest::newRow("merged") << "merged" << Stored{{6, {"Tea", "Pho"}}};
        QTest::newRow("three tables edited")
            << "edited" << Stored{{4, {"Pho", "Rice"}}, {6, {"Tea", "Rice"}}, {9, {"Beer"}}};
        QTest::newRow("moved, closed while a save runs")
            << "moved, saving" << Stored{{6, {"Tea"}}, {8, {"Pho"}}};
    }
    void everyChangedTableIsSavedAtClose() {
        QFETCH(QString, action);
        QFETCH(Stored, stored);
        ServedShop shop;
        auto core = shop.core();
        SellingState& s = core->state;
        const auto open = [&](qint64 table, const QString& name) {
            TableOrder& o = s.book.order(table);
            o.lines = {line(name, 3)};
            o.openedAt = shop.clock.now();
            o.code = s.newCode();
            s.changed(table);
        };
        open(4, "Pho");
        open(6, "Tea");
        await(core->tableSync.saveChangedTables());
        QCOMPARE(shop.storedLines(), (Stored{{4, {"Pho"}}, {6, {"Tea"}}}));

        if (action.startsWith("moved")) {
            s.book.current = 4;
            shop.port.tables = {8};
            await(core->tables.changeTable());
        } else if (action == "merged") {
            s.book.current = 6;
            shop.port.tables = {4};
            await(core->tables.joinTable());
        } else {
            for (const qint64 t : {4, 6}) {
                s.book.order(t).lines.append(line("Rice", 1));
                s.changed(t);
            }
            open(9, "Beer");
        }
        // A save of its own is under way (its first write out) when the screen closes.
        [[maybe_unused]] auto running = action.endsWith("saving")
                                            ? std::optional(core->tableSync.saveChangedTables())
                                            : std::nullopt;
        core.reset();
        QCOMPARE(shop.storedLines(), stored);
    }

    // A web order the server accepts after the screen closed is not lost: its lines go to the
    // table's stored order (with the guest's name, an order code, the opener and the mark that
    // the server has not seen them), where the next screen restores them; its audit record is
    // queued. Refused by the server, nothing changes.
    void acceptAnsweredAfterTheScreenClosed_data() {
        QTest::addColumn<bool>("tableHasOrder");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("free table") << false << true;
        QTest::newRow("table with an order, merged") << true << true;
        QTest::newRow("free table, accept refused") << false << false;
    }
    void acceptAnsweredAfterTheScreenClosed() {
        QFETCH(bool, tableHasOrder);
        QFETCH(bool, accepted);
        ServedShop shop;
        shop.reply = [](const QByteArray& path) {
            return path.contains("/accept") ? Reply::hold() : Reply::json(200, envelope("[]"));
        };
        auto core = shop.core();
        const QString code = tableHasOrder ? "DH.250314.3.2.00007" : "DH.250314.3.2.00001";
        if (tableHasOrder) {
            TableOrder& o = core->state.book.order(5);
            o.lines = {line("Tea", 1)};
            o.code = code;
            o.openedAt = shop.clock.now().addSecs(-600);
            o.openedBy = 9;
            core->state.changed(5);
            await(core->tableSync.saveChangedTables());
            shop.port.conflicts = {QStringLiteral("merge")};
        }
        auto accepting = core->webOrders.acceptWebOrder(kWebOrder);
        QTRY_COMPARE(shop.server.heldCount(), 1);
        core.reset(); // the till locks while the accept is out
        shop.server.release(0, accepted ? Reply::json(200, envelope("{}"))
                                        : Reply::json(500, "{\"success\":false}"));
        await(std::move(accepting));

        const QStringList before = tableHasOrder ? QStringList{"Tea"} : QStringList();
        const QStringList after = accepted ? before + QStringList{"Pho"} : before;
        QCOMPARE(shop.storedLines(), (after.isEmpty() ? Stored() : Stored{{5, after}}));
        QCOMPARE(shop.actions(), accepted ? QStringList{"accept_web_order"} : QStringList());
        if (!accepted)
            return;
        QCOMPARE(shop.logs().first().value("new_value").toString(), "Table 5 • 1 items");

        // The next screen restores the table and mirrors it.
        ScriptedPrompts port;
        SellingState next(shop.db, shop.session, shop.clock, port);
        OpenTableSync sync(next, shop.session);
        QVERIFY(await(sync.loadTablesFromDisk()));
        const TableOrder& o = next.peek(5);
        QCOMPARE(o.lines.last().qty, 2);
        QCOMPARE(o.lines.last().price, 4.5);
        QCOMPARE(o.customer, "Hoa");
        QCOMPARE(o.code, code);
        QCOMPARE(o.openedBy, tableHasOrder ? 9 : 5);
        QVERIFY(o.openedAt);
        QCOMPARE(sync.notPushed(), QSet<qint64>{5});
    }
};

QObject* makeScreenClosingTest() {
    return new TestScreenClosing;
}
#include "tst_screen_closing.moc"
