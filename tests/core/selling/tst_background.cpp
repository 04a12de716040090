/*
 * Exercises the selling core's background work against a scripted loopback server. Open tables are
 * saved to disk and mirrored to the server as draft invoices; the tests cover failures and
 * retries, late answers after a table was paid, voided, moved or merged, and emptied drafts queued
 * for orders that left. Other tests cover restoring tables from disk or the server at start-up,
 * catalogue and notice refreshes, sync figures, quitting, the management-web link, and invoice
 * lookup rows and reprints. Most tests build an Online shop, script replies by path through
 * answers, make paths fail through down or hold them through held. They then drive OpenTableSync,
 * SellingCore or the helper under test and check counted requests, recorded prompts and database
 * rows.
 */
#include "online_shop.h"

#include "db/sqlite.h"
#include "selling/background_refresh.h"
#include "selling/invoice_lookup.h"
#include "selling/management_web.h"
#include "selling/open_table_sync.h"
#include "selling/selling_core.h"
#include "selling/session_actions.h"
#include "selling/web_orders.h"
#include "shell/config.h"
#include "sync/product_pictures.h"
#include "sync/store_documents.h"
#include "sync/sync_service.h"

using namespace kivora;
using namespace kivora::test;

namespace {
// How the till asks the system's browser to open a link.
#ifdef Q_OS_WIN
const QString kBrowser = QStringLiteral("rundll32");
// The command prefix the launcher records when a link is opened; managementWeb expects it followed
// by the URL, and kBrowser is the program name used to make the launch fail.
const QString kOpens = QStringLiteral("rundll32 url.dll,FileProtocolHandler ");
#else
const QString kBrowser = QStringLiteral("xdg-open");
const QString kOpens = QStringLiteral("xdg-open ");
#endif
} // namespace

// Registers these types with Qt's meta-type system so they can be carried in a QVariant.
Q_DECLARE_METATYPE(kivora::test::Reply)
Q_DECLARE_METATYPE(std::optional<bool>)

class TestBackground : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init before and cleanup after every test function, once per data row.
    void init() { isolateEnvironment(); }
    void cleanup() { verifyScriptsUsed(); }

    // Three changed calls in a row must give one /invoices request, and the server's invoice_code
    // then replaces the table's code in memory and on disk.
    void changesAreSavedOnceAndMirrored() {
        Online shop;
        shop.answers["/invoices"] = "[{\"uuid\":\"x\",\"status\":\"received\","
                                    "\"invoice_code\":\"DH.250314.3.2.00009\"}]";
        TableOrder& o = shop.openTable(4, {line("Pho", 3)});
        for (int i = 0; i < 3; ++i)
            shop.s.changed(4); // three changes within 400 ms
        QTRY_COMPARE(shop.requests("/invoices"), 1);
        QTRY_COMPARE(shop.s.peek(4).code, "DH.250314.3.2.00009"); // the server's numbering
        QVERIFY(o.uuid);
        // The last request is the push: its first invoice carries the table's uuid and a payload
        // whose status is draft.
        const QJsonObject sent = QJsonDocument::fromJson(shop.server.seen().last().body).object();
        const QJsonObject item = sent.value("invoices").toArray().first().toObject();
        QCOMPARE(item.value("uuid").toString(), *shop.s.peek(4).uuid);
        QCOMPARE(item.value("payload").toObject().value("status").toString(), "draft");
        QTRY_COMPARE(await(shop.db.openOrders()).size(), 1);
        QVERIFY(await(shop.db.openOrders()).first().payload.contains("00009"));

        // The last line gone and no opening time: deleted from storage and not pushed.
        TableOrder& again = shop.s.book.order(4);
        again.lines.clear();
        again.openedAt.reset();
        shop.s.changed(4);
        QTRY_VERIFY(await(shop.db.openOrders()).isEmpty());
        QCOMPARE(shop.requests("/invoices"), 1);
    }

    void failedMirrorsWaitAndComeBack() {
        Online shop;
        // With /invoices down the push fails: the table joins notPushed, an error is kept, it
        // counts as one unsent record and the stored document carries the flag as well.
        shop.down << "/invoices";
        shop.openTable(4, {line("Pho", 3)});
        await(shop.sync.pushOpenTable(4));
        QCOMPARE(shop.sync.notPushed(), QSet<qint64>{4});
        QVERIFY(shop.sync.lastError());
        QCOMPARE(shop.sync.unsent(), 1);
        QVERIFY(shop.s.peek(4).notPushed);
        const auto stored = await(shop.db.openOrders());
        QVERIFY(stored.first().payload.contains("\"chuaDay\":true"));

        // After a restart the table is restored into the set and retried.
        Online later;
        await(later.db.saveOpenOrder(4, stored.first().payload));
        await(later.db.saveOpenOrder(
            7, QString::fromUtf8(toDocument(
                   TableOrder{.lines = {line("Tea", 1)}, .code = "DH.250314.3.2.00042"}))));
        await(later.sync.loadOpenTables());
        QCOMPARE(later.sync.notPushed(), QSet<qint64>{4});
        QCOMPARE(later.port.snacks.last(), "2 open tables restored");
        // The next code follows the highest stored one: 00042 on table 7 gives 00043.
        QCOMPARE(later.s.newCode(), "DH.250314.3.2.00043");
        await(later.sync.retryRun());
        QVERIFY(later.sync.notPushed().isEmpty());
        // With tables found on disk, the server's open tables are not requested.
        QCOMPARE(later.requests("/open-orders"), 0); // local tables: the server is not asked
    }

    // A mirror answer (or failure) that comes back after the table's order was paid, voided,
    // moved or merged away belongs to that order, not to whatever the table holds now.
    void lateMirrorAnswersFollowTheirOrder_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("fails");
        // Eight rows: each of the four changes, with the push answered or failing.
        for (const bool fails : {false, true})
            for (const char* m : {"paid", "voided", "moved", "merged"})
                QTest::addRow("%s, push %s", m, fails ? "fails" : "answered") << m << fails;
    }
    void lateMirrorAnswersFollowTheirOrder() {
        QFETCH(QString, meanwhile);
        QFETCH(bool, fails);
        Online shop;
        if (fails)
            shop.down << "/invoices";
        else
            shop.answers["/invoices"] = "[{\"uuid\":\"x\",\"status\":\"received\","
                                        "\"invoice_code\":\"DH.250314.3.2.00009\"}]";
        shop.openTable(6, {line("Tea", 1)});
        const TableOrder six = shop.s.peek(6);
        shop.openTable(4, {line("Pho", 3)});
        // The push is started but not awaited, so the table changes below happen while its answer
        // is still out.
        auto push = shop.sync.pushOpenTable(4); // out on the network now
        if (meanwhile == "paid")
            shop.s.book.clearTable(4, false);
        else if (meanwhile == "voided")
            shop.s.book.clearTable(4, true);
        else if (meanwhile == "moved")
            QCOMPARE(shop.s.book.moveTable(4, 8, shop.s.codes, shop.clock.now(), 3, 2),
                     TableBook::MoveResult::moved);
        else
            QVERIFY(shop.s.book.mergeTables(6, 4));
        // Table 4 must take neither the server's code nor the failed flag; a moved order gets them
        // at table 8, while a merge leaves table 6's own code and flag alone.
        await(std::move(push));

        QCOMPARE(shop.s.peek(4).code, std::nullopt);
        QVERIFY(!shop.s.peek(4).notPushed);
        QVERIFY(!shop.sync.notPushed().contains(4));
        if (meanwhile == "moved") {
            const TableOrder& moved = shop.s.peek(8);
            QCOMPARE(moved.code == "DH.250314.3.2.00009", !fails);
            QCOMPARE(moved.notPushed, fails);
            QCOMPARE(shop.sync.notPushed().contains(8), fails);
        } else {
            QCOMPARE(shop.s.peek(6).code, six.code);
            QVERIFY(!shop.s.peek(6).notPushed);
        }
        // The unsent count must match the set of tables still waiting, leaving no count for an
        // order that is gone.
        QCOMPARE(shop.sync.unsent(), qint64(shop.sync.notPushed().size()));
    }

    // An order that leaves its table before the server's number for its draft came back
    // would leave that draft open on the server for ever (the paid invoice names the till's
    // own code): an emptied draft under the same uuid is queued. An order whose number came
    // back, or that only moved, needs none.
    void leftDraftsAreEmptied_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("emptied");
        // Paid, voided and merged orders always leave an emptied draft and a move never does;
        // paying after the push does so only when the push failed, since an answered push brought
        // the server's number.
        for (const bool fails : {false, true}) {
            for (const char* m : {"paid", "voided", "merged"})
                QTest::addRow("%s, push %s", m, fails ? "fails" : "answered") << m << fails << true;
            QTest::addRow("moved, push %s", fails ? "fails" : "answered")
                << "moved" << fails << false;
            QTest::addRow("paid after the push %s", fails ? "failed" : "was answered")
                << "paid after" << fails << fails;
            QTest::addRow("paid after a restart, push %s", fails ? "failed" : "answered")
                << "paid after a restart" << fails << fails;
            // Its second push, from the new table, is out when it is paid: the draft is emptied
            // under the table it was last pushed from, and not while that push is out (which
            // of the two answers comes first is up to the loop, so only the table shows it).
            QTest::addRow("moved, paid while pushed again, push %s", fails ? "fails" : "answered")
                << "moved, paid while pushed again" << fails << true;
        }
    }
    void leftDraftsAreEmptied() {
        QFETCH(QString, meanwhile);
        QFETCH(bool, fails);
        QFETCH(bool, emptied);
        Online shop;
        if (fails)
            shop.down << "/invoices";
        else
            shop.answers["/invoices"] = "[{\"uuid\":\"x\",\"status\":\"received\","
                                        "\"invoice_code\":\"DH.250314.3.2.00009\"}]";
        shop.openTable(6, {line("Tea", 1)});
        shop.openTable(4, {line("Pho", 3)});
        auto push = shop.sync.pushOpenTable(4);
        // The uuid is read while the push is out, as the emptied draft must be queued under this
        // same uuid.
        const QString uuid = *shop.s.peek(4).uuid;
        // Down is cleared before the retry so it can reach the server; the emptied draft must
        // still be queued only when the earlier push failed.
        if (meanwhile == "paid after") {
            await(std::move(push));
            shop.s.book.clearTable(4, false);
            shop.down.clear();
            await(shop.sync.retryRun());
        } else if (meanwhile == "moved, paid while pushed again") {
            // The second push, from table 8, is out when table 8 is paid, and both pushes are
            // awaited only afterwards.
            shop.s.book.moveTable(4, 8, shop.s.codes, shop.clock.now(), 3, 2);
            auto again = shop.sync.pushOpenTable(8);
            shop.s.book.clearTable(8, false);
            await(std::move(push));
            await(std::move(again));
        } else if (meanwhile == "paid after a restart") {
            // The till stops after the push; the next start knows of the draft only from disk.
            await(std::move(push));
            // Timers stop so only the new OpenTableSync, built over the same state, acts on the
            // paid table.
            shop.sync.stopTimers();
            OpenTableSync restarted(shop.s, shop.session);
            shop.s.book.clearTable(4, false);
            shop.down.clear();
            await(restarted.retryRun());
        } else {
            if (meanwhile == "paid")
                shop.s.book.clearTable(4, false);
            else if (meanwhile == "voided")
                shop.s.book.clearTable(4, true);
            else if (meanwhile == "moved")
                shop.s.book.moveTable(4, 8, shop.s.codes, shop.clock.now(), 3, 2);
            else
                QVERIFY(shop.s.book.mergeTables(6, 4));
            await(std::move(push));
        }
        // The emptied draft goes into the database's sync queue; at most one record is expected.
        const QList<SyncQueueData> queued = await(shop.db.pendingBatch(10));
        QCOMPARE(queued.size(), emptied ? 1 : 0);
        if (emptied) {
            QCOMPARE(queued.first().uuid, uuid);
            QCOMPARE(queued.first().syncType, "invoice");
            const QJsonObject draft =
                QJsonDocument::fromJson(queued.first().payload.toUtf8()).object();
            QCOMPARE(draft.value("status").toString(), "draft");
            QCOMPARE(draft.value("items").toArray(), QJsonArray());
            // The draft is named after the table it was last pushed from: Table 8 once moved,
            // Table 4 otherwise.
            QCOMPARE(draft.value("table_name").toString(),
                     meanwhile.startsWith("moved") ? "Table 8" : "Table 4");
            // The restart row already ran a retry from its restarted sync, so it goes straight to
            // the fresh-start check.
            if (meanwhile != "paid after a restart") {
                await(shop.sync.retryRun()); // queued once only
                QCOMPARE(await(shop.db.pendingBatch(10)).size(), 1);
            }
            OpenTableSync later(shop.s, shop.session);
            await(later.retryRun()); // and not again after another start
            QCOMPARE(await(shop.db.pendingBatch(10)).size(), 1);
        }
    }

    // A table whose mirror failed and that was then emptied leaves the unsent count.
    void emptiedTableLeavesTheUnsentCount_data() {
        QTest::addColumn<QString>("meanwhile");
        for (const char* m : {"paid", "voided", "moved", "merged"})
            QTest::newRow(m) << m;
    }
    void emptiedTableLeavesTheUnsentCount() {
        QFETCH(QString, meanwhile);
        Online shop;
        shop.down << "/invoices";
        shop.openTable(6, {line("Tea", 1)});
        shop.openTable(4, {line("Pho", 3)});
        await(shop.sync.pushOpenTable(4));
        QCOMPARE(shop.sync.notPushed(), QSet<qint64>{4});
        if (meanwhile == "paid")
            shop.s.book.clearTable(4, false);
        else if (meanwhile == "voided")
            shop.s.book.clearTable(4, true);
        else if (meanwhile == "moved")
            shop.s.book.moveTable(4, 8, shop.s.codes, shop.clock.now(), 3, 2);
        else
            shop.s.book.mergeTables(6, 4);
        // With /invoices back, the retry must drop table 4 from the set and keep the unsent count
        // equal to its size, whichever way the table was emptied.
        shop.down.clear();
        await(shop.sync.retryRun());
        QVERIFY(!shop.sync.notPushed().contains(4));
        QCOMPARE(shop.sync.unsent(), qint64(shop.sync.notPushed().size()));
    }

    // The open tables are back from disk before the till waits for the server for anything.
    void openTablesComeBackBeforeAnyNetworkStep() {
        // The shop and its configuration stay for the rest of the run: the start-up's request
        // to the stalled server is never answered, and must not resume on freed objects.
        Online& shop = *new Online;
        // Every request stalls, so table 4 can only come from the stored order saved below.
        shop.stallAll = true;
        StoreDocuments& storeDocuments = *new StoreDocuments(shop.api, shop.db);
        await(shop.db.saveOpenOrder(
            4, QString::fromUtf8(toDocument(TableOrder{.lines = {line("Pho", 3)},
                                                       .code = "DH.250314.3.2.00004",
                                                       .openedAt = shop.clock.now()}))));
        SellingCore core({shop.db, shop.session, shop.clock, shop.port, shop.launcher, &shop.api,
                          nullptr, nullptr, &storeDocuments, nullptr, shop.server.address()});
        // The future is kept but never awaited; QTRY_VERIFY runs the event loop until the restored
        // table shows up.
        auto started = core.start(false); // the server never answers
        QTRY_VERIFY(core.state.book.isOpen(4));
        QCOMPARE(core.state.peek(4).code, "DH.250314.3.2.00004");
        QCOMPARE(shop.port.snacks.value(0), "1 open tables restored");
        // The code counter continues from the restored 00004.
        QCOMPARE(core.state.newCode(), "DH.250314.3.2.00005");
    }

    // A slow network step of the start (the shared configuration, the server's open tables)
    // holds back nothing that keeps the till going: the offline notice, the first web-order
    // poll, the start-up sync, the notices and the timers all start before it answers.
    void startUpDoesNotWaitForTheNetworkSteps_data() {
        QTest::addColumn<QByteArray>("slow");
        QTest::newRow("shared configuration") << QByteArray("/store-settings");
        QTest::newRow("server's open tables") << QByteArray("/open-orders");
    }
    void startUpDoesNotWaitForTheNetworkSteps() {
        QFETCH(QByteArray, slow);
        // Kept for the rest of the run, as above: should the start never get past the slow
        // step, its request must not resume on freed objects.
        Online& shop = *new Online;
        shop.answers["/store-settings"] = "{}";
        shop.answers["/open-orders"] = "{\"orders\":[]}";
        shop.answers["/invoices/last-no"] = "{}";
        // Only the path in held is left unanswered; every other request gets its scripted answer.
        shop.held << slow;
        // Offline mode makes the start announce itself with the offline notice checked below.
        shop.session.setOffline(true);
        StoreDocuments& storeDocuments = *new StoreDocuments(shop.api, shop.db);
        SellingCore core({shop.db, shop.session, shop.clock, shop.port, shop.launcher, &shop.api,
                          nullptr, nullptr, &storeDocuments, nullptr, shop.server.address()});
        auto started = core.start(true);
        QTRY_COMPARE(shop.server.heldCount(), 1); // the slow step is out, unanswered
        // The web-order poll, the last-number request and the notices must all go out while the
        // slow step is still held.
        QTRY_VERIFY(shop.requests("/web-orders") > 0 && shop.requests("/invoices/last-no") > 0 &&
                    shop.requests("/notices") > 0);
        QVERIFY(core.refresh.timersRunning());
        QVERIFY2(shop.port.snacks.contains(
                     "Opened in OFFLINE mode — invoices upload automatically once the network "
                     "is back"),
                 qPrintable(shop.port.snacks.join(" | ")));
        // Releasing the held request with its scripted answer lets the start finish before the
        // test ends.
        shop.server.release(0, Reply::json(200, env(shop.answers.value(slow))));
        await(std::move(started));
    }

    void emptyTillTakesOverTheServersTables() {
        Online shop;
        // Three server tables: one full, one with only a name, one with no items; only the two
        // with items are restored, each line marked sent to the kitchen and the uuid kept.
        shop.answers["/open-orders"] =
            "{\"orders\":[{\"table_no\":3,\"order_code\":\"DH.1\",\"uuid\":\"u3\",\"items\":"
            "[{\"product_id\":1,\"variation_id\":2,\"name\":\"Pho\",\"unit_price\":3,"
            "\"quantity\":1}]},{\"table_no\":5,\"items\":[{\"name\":\"Tea\"}]},"
            "{\"table_no\":6,\"items\":[]}]}";
        await(shop.sync.loadOpenTables());
        // The restore from the server and the overall restore each give a snack, both counting 2.
        QCOMPARE(shop.port.snacks,
                 (QStringList{"2 open tables restored from the server", "2 open tables restored"}));
        QVERIFY(shop.s.peek(3).lines.first().kitchenSent);
        QCOMPARE(shop.s.peek(3).uuid, "u3");
    }

    // A stored order that does not read is set aside, untouched, where saving a table never
    // writes; the others are restored and only they are counted.
    void unreadableStoredTablesAreSetAside_data() {
        QTest::addColumn<QList<qint64>>("bad");
        QTest::newRow("first") << QList<qint64>{2};
        QTest::newRow("in the middle") << QList<qint64>{5};
        QTest::newRow("last") << QList<qint64>{7};
        QTest::newRow("two of three") << QList<qint64>{2, 7};
    }
    void unreadableStoredTablesAreSetAside() {
        QFETCH(QList<qint64>, bad);
        // Reads back the texts kept under the open_orders.unreadable. setting keys, in key order.
        const auto keptAside = [](AppDb& db) {
            return await(db.run([](Connection& c) {
                QStringList texts;
                Query q = c.prepare("SELECT value FROM app_settings WHERE key LIKE "
                                    "'open_orders.unreadable.%' ORDER BY key");
                while (q->step())
                    texts << q->text(0);
                return texts;
            }));
        };
        Online shop;
        QStringList unreadable;
        for (const qint64 t : {2, 5, 7}) {
            // A bad table's document is cut-off JSON; a good one is a full order with its own
            // code.
            const QString doc = bad.contains(t)
                                    ? QStringLiteral("{\"lines\":\"table %1, cut off").arg(t)
                                    : QString::fromUtf8(toDocument(TableOrder{
                                          .lines = {line("Tea", 1)},
                                          .code = QStringLiteral("DH.250314.3.2.0000%1").arg(t)}));
            if (bad.contains(t))
                unreadable << doc;
            await(shop.db.saveOpenOrder(t, doc));
        }
        await(shop.sync.loadOpenTables());
        // Bad tables stay closed and leave the open orders, good ones reopen, and the kept texts
        // equal the originals exactly.
        for (const qint64 t : {2, 5, 7})
            QCOMPARE(shop.s.book.isOpen(t), !bad.contains(t));
        QCOMPARE(shop.port.snacks.first(),
                 QStringLiteral("%1 open tables restored").arg(3 - bad.size()));
        QCOMPARE(shop.port.snacks.size(), 2); // and one about what could not be read
        QCOMPARE(await(shop.db.openOrders()).size(), 3 - bad.size());
        QCOMPARE(keptAside(shop.db), unreadable);

        // The table number used again, and a restart: the kept text stays as it was.
        for (const qint64 t : bad)
            await(shop.db.saveOpenOrder(
                t, QString::fromUtf8(toDocument(TableOrder{.lines = {line("Pho", 3)}}))));
        // A fresh state and prompts stand for a restart, so the snack list holds only this load's
        // message.
        ScriptedPrompts port;
        SellingState again(shop.db, shop.session, shop.clock, port);
        OpenTableSync restart(again, shop.session);
        await(restart.loadOpenTables());
        QCOMPARE(port.snacks, QStringList{"3 open tables restored"});
        QCOMPARE(keptAside(shop.db), unreadable);
    }

    void refreshIsSkippedWhileOneRuns() {
        Online shop;
        Config config(shop.prefs, shop.server.address());
        ProductPictures images(shop.client, config, shop.paths);
        SyncService sync(shop.api, shop.db, shop.session, images);
        // The refresh reaches the sync service through the shared state, so it is plugged in
        // before pulling.
        shop.s.sync = &sync;
        // The first pull is left waiting on the server; a second pull while it runs returns at
        // once, so only one /catalog request is made.
        auto first = shop.refresh.pullWebChanges(); // waits for the server now
        QVERIFY(shop.refresh.refreshing());
        await(shop.refresh.pullWebChanges()); // skipped at once
        await(std::move(first));
        QVERIFY(!shop.refresh.refreshing());
        QCOMPARE(shop.requests("/catalog"), 1);
    }

    // What arrives is announced (the screen's owner reloads it); nothing new, nothing said.
    void refreshAnnouncesNewProducts() {
        Online shop;
        Config config(shop.prefs, shop.server.address());
        ProductPictures images(shop.client, config, shop.paths);
        SyncService sync(shop.api, shop.db, shop.session, images);
        shop.s.sync = &sync;
        QSignalSpy catalogue(&shop.refresh, &BackgroundRefresh::catalogueChanged);
        // With no catalogue answer scripted nothing arrives, so no signal is sent.
        await(shop.refresh.pullWebChanges());
        QCOMPARE(catalogue.size(), 0);
        // One product in the answer gives one signal and a snack counting it.
        shop.answers["/catalog"] = R"({"products":[{"id":1,"name":"Pho"}]})";
        await(shop.refresh.pullWebChanges());
        QCOMPARE(catalogue.size(), 1);
        QCOMPARE(shop.port.snacks.last(), "Received 1 product updates from the management web");
    }

    void notices() {
        Online shop;
        shop.answers["/notices"] =
            "[{\"id\":1,\"title\":\"A\",\"must_confirm\":true},{\"id\":2,\"title\":\"B\"}]";
        // Only the notice with must_confirm is shown, but both are marked read with one /read
        // request each; QTRY waits for those requests to go out.
        await(shop.refresh.pullNotices());
        QCOMPARE(shop.port.noticesShown.size(), 1);
        QTRY_COMPARE(shop.requests("/read"), 2);
    }

    void syncFiguresAndSyncNow() {
        Online shop;
        SessionActions actions(shop.s, shop.sync, {});
        await(shop.db.enqueue(40, "{}", "invoice", "u1"));
        await(shop.db.enqueue(40, "{}", "invoice", "u2"));
        // u1 stays pending and u2 is recorded as refused, so each of the two counts reads 1 and
        // both rows are flagged.
        await(shop.db.recordResult("u2", false, QStringLiteral("refused")));
        const auto rows = await(actions.syncFigures());
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows[0], (StatusRow{"POS Ver", "0.2.29", false}));
        QCOMPARE(rows[1], (StatusRow{"Invoices not synchronized", "1", true}));
        QCOMPARE(rows[2], (StatusRow{"Invoices with sync errors", "1", true}));
        // Figures never recorded show a dash.
        QCOMPARE(rows[6], (StatusRow{"Product list updated", "—", false}));
        QCOMPARE(rows[7], (StatusRow{"Last invoice upload", "—", false}));

        // A staff member whose store settings turn off seller_view_report gets no statistics and a
        // prompt naming the view reports action.
        Shop staff(false, {{"seller_view_report", "0"}});
        OpenTableSync sync(staff.s, staff.session);
        SessionActions refused(staff.s, sync, {});
        QCOMPARE(await(refused.statistics()), std::nullopt);
        QVERIFY(staff.port.asked.first().contains("\"view reports\""));
    }

    void quitting() {
        Shop shop;
        OpenTableSync sync(shop.s, shop.session);
        SessionActions actions(shop.s, sync, {});
        bool quit = false;
        actions.quitApp = [&] { quit = true; };
        shop.openTable(2, {line("Tea", 1)});
        await(shop.db.enqueue(40, "{}", "invoice", "u1"));
        // The scripted answers: yes to quitting, then no once warned of unsent records, so quitApp
        // is not called.
        shop.port.dialogs = {true, false};
        await(actions.confirmQuit());
        QCOMPARE(shop.port.asked.first(),
                 "dialog: Quit the application? | 1 tables are still open — they are kept and "
                 "will be there next time.\n\n1 record(s) have NOT reached the server yet. "
                 "Closing will try to send them now.");
        QCOMPARE(shop.port.asked.last(),
                 "dialog: Still 1 record(s) unsent | They are saved on this machine and will be "
                 "sent the next time you sign in to THIS store. Nothing is lost.\n\nQuit anyway?");
        QVERIFY(!quit);
        QCOMPARE(await(shop.db.openOrders()).size(), 1); // saved before quitting
        // Yes to both dialogs, and quitApp runs.
        shop.port.dialogs = {true, true};
        await(actions.confirmQuit());
        QVERIFY(quit);
    }

    // "Manage Store" opens the link the server signs for this till, only when it is a web
    // page, and explains (without touching the sale) whatever stops it.
    void managementWeb_data() {
        QTest::addColumn<QByteArray>("answer"); // empty: the server cannot be reached
        QTest::addColumn<bool>("browserFails");
        QTest::addColumn<QString>("started"); // what the browser was asked to open, when any
        QTest::addColumn<QString>("said");
        // A signed https link is opened as is.
        const QByteArray sso("{\"url\":\"https://admin.example/sso?t=1\"}");
        QTest::newRow("opened") << sso << false << kOpens + "https://admin.example/sso?t=1"
                                << QString();
        // An upper-case scheme is accepted and passed on in lower case.
        QTest::newRow("plain http") << QByteArray("{\"url\":\"HTTP://admin.example/sso\"}") << false
                                    << kOpens + "http://admin.example/sso" << QString();
        QTest::newRow("no link") << QByteArray("{\"url\":\"\"}") << false << QString()
                                 << "The server returned no link";
        QTest::newRow("no network")
            << QByteArray() << false << QString() << "This device cannot reach the Internet.";
        // The launcher records the attempt even when the browser cannot start, and the note
        // carries its error.
        QTest::newRow("no browser")
            << sso << true << kOpens + "https://admin.example/sso?t=1" << kBrowser + ": not found";
        // File links, shares, other protocols, script URLs, Windows paths and a web scheme without
        // a host all get this note, and nothing is launched.
        const QString notWeb = "The server returned a link that is not a web address";
        QTest::newRow("a file") << QByteArray("{\"url\":\"file:///C:/Windows/System32/calc.exe\"}")
                                << false << QString() << notWeb;
        QTest::newRow("a share") << QByteArray("{\"url\":\"file://evil.example/share/x.exe\"}")
                                 << false << QString() << notWeb;
        QTest::newRow("another program's protocol")
            << QByteArray("{\"url\":\"ms-settings:privacy\"}") << false << QString() << notWeb;
        QTest::newRow("script") << QByteArray("{\"url\":\"javascript:alert(1)\"}") << false
                                << QString() << notWeb;
        QTest::newRow("a local path") << QByteArray("{\"url\":\"C:\\\\Windows\\\\notepad.exe\"}")
                                      << false << QString() << notWeb;
        QTest::newRow("web scheme, no host")
            << QByteArray("{\"url\":\"https:calc.exe\"}") << false << QString() << notWeb;
    }
    void managementWeb() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, browserFails);
        QFETCH(QString, started);
        QFETCH(QString, said);
        Online shop;
        if (answer.isEmpty())
            shop.down << "/web-sso";
        else
            shop.answers.insert("/web-sso", answer);
        if (browserFails)
            shop.launcher.failing << kBrowser;
        ManagementWeb web(shop.s, shop.launcher);
        // Whatever the outcome, the first snack announces the opening; a refusal ends in an info
        // prompt with the reason and the offline explanation.
        await(web.open());
        QCOMPARE(shop.port.snacks.value(0), "Opening the management web…");
        QCOMPARE(shop.launcher.started, started.isEmpty() ? QStringList() : QStringList{started});
        // Success leaves no info prompt at all.
        if (said.isEmpty()) {
            QVERIFY(!shop.port.asked.join('\n').contains("info:"));
            return;
        }
        const QString note = shop.port.asked.last();
        QVERIFY2(note.startsWith("info: Could not open the management web | "), qPrintable(note));
        QVERIFY2(note.contains(said), qPrintable(note));
        QVERIFY(note.endsWith("The management web lives on the server, so it needs a network. "
                              "Selling keeps working offline as usual."));
    }

    void invoiceRows_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("table");
        QTest::addColumn<quint32>("colour");
        // The date keeps up to the minute, a short date is kept as given, and missing fields show
        // an empty date or a dash.
        QTest::newRow("paid, seconds cut")
            << QByteArray("{\"date\":\"2025-03-14 12:30:45\",\"table_name\":\"Table 3\","
                          "\"status\":\"paid\"}")
            << "2025-03-14 12:30"
            << "Table 3" << 0xFF4ADE80u;
        QTest::newRow("short date, no table, cancelled")
            << QByteArray("{\"date\":\"14/03\",\"status\":\"cancelled\"}") << "14/03"
            << "—" << 0xFFEF5350u;
        // A status other than paid or cancelled, and a paid invoice whose paid amount is below its
        // total, share the same colour.
        QTest::newRow("other status") << QByteArray("{\"status\":\"refunded\"}") << ""
                                      << "—" << 0xFFFBBF24u;
        QTest::newRow("paid short, with approval")
            << QByteArray("{\"status\":\"paid\",\"total\":10,\"paid\":8}") << ""
            << "—" << 0xFFFBBF24u;
    }
    void invoiceRows() {
        QFETCH(QByteArray, json);
        QFETCH(QString, date);
        QFETCH(QString, table);
        QFETCH(quint32, colour);
        const InvoiceRow r = invoiceRow(QJsonDocument::fromJson(json).object());
        QCOMPARE(r.date, date);
        QCOMPARE(r.table, table);
        QCOMPARE(r.statusColour, colour);
        // For the short payment the status shows the 2.00 still owed, 10 less 8.
        if (QByteArray(QTest::currentDataTag()).startsWith("paid short"))
            QCOMPARE(r.status, "UNPAID 2.00");
    }

    void reprintFieldsFromTheServersCopy() {
        // Total quantity adds 1 and 2.5 to 3.5; the total is shown with two decimals in USD and
        // also converted to KHR, and a missing reduction and VAT print as empty.
        const auto f = *reprintFields(
            QJsonDocument::fromJson("{\"invoice\":{\"final_total\":12.5},\"lines\":[{\"name\":"
                                    "\"A\",\"qty\":1,\"price\":5},{\"name\":\"B\",\"qty\":2.5,"
                                    "\"price\":3}]}")
                .object());
        QCOMPARE(f.values.value("total_qty"), "3.5");
        QCOMPARE(f.values.value("grand_total"), "12.50 USD");
        QCOMPARE(f.values.value("converted"), "50000 KHR");
        QCOMPARE(f.values.value("reduction"), "");
        QCOMPARE(f.values.value("vat"), "");
        QCOMPARE(f.lines[1].qty, 3); // rounded for printing

        // An empty search asks the server for today's invoices only, with no query text.
        Online shop;
        InvoiceLookup lookup(shop.s);
        await(lookup.runSearch());
        const QByteArray target = shop.server.seen().last().target;
        const QString today = shop.clock.now().date().toString("yyyy-MM-dd");
        QVERIFY(target.contains("from=" + today.toUtf8()) &&
                target.contains("to=" + today.toUtf8()));
        QVERIFY(!target.contains("q="));
        // The status alone decides here: a cancelled invoice yields an info note.
        await(lookup.reprint(QJsonObject{{"id", 1}, {"status", "cancelled"}}));
        QVERIFY(shop.port.asked.last().startsWith("info: Cancelled invoice"));
    }
};

// Gives a new test object to the runner that calls it; the caller owns the pointer.
QObject* makeBackgroundTest() {
    return new TestBackground;
}
#include "tst_background.moc"
