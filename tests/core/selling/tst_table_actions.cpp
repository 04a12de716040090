/*
 * Exercises the table actions of the selling screen through the Shop fixture: tapping tiles,
 * opening or booking through the open-table dialog, moving and merging orders, the serving mark,
 * voiding or closing an order, and the double-click setting. Each test queues answers on the
 * fixture's port (dialog results, table picks, approval passwords) before awaiting an action. It
 * then checks the table book, the prompts and snackbars the port recorded, and the audit records
 * from logs(). Time comes from the fixture's clock, which tests advance by hand. Every test starts
 * from an isolated environment, and cleanup checks the scripted answers through verifyScriptsUsed.
 */
#include "selling_fixture.h"

#include "selling/order_views.h"

using namespace kivora;
using namespace kivora::test;

class TestTableActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before each test function, so no test sees another's settings, tables or
    // logs.
    void init() { isolateEnvironment(); }
    // Runs after every test function, including each data row, so the scripted queues must match
    // exactly what the action asked for.
    void cleanup() { verifyScriptsUsed(); }

    // The rows pin the double-tap window: 349 ms still pays and 350 ms does not, so a pair counts
    // only when the gap is under 350 ms. With the mode off, no gap pays.
    void doubleTap_data() {
        QTest::addColumn<bool>("mode");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("pays");
        QTest::newRow("300 ms, mode on") << true << 300 << true;
        QTest::newRow("349 ms, mode on") << true << 349 << true;
        QTest::newRow("350 ms, mode on") << true << 350 << false;
        QTest::newRow("400 ms, mode on") << true << 400 << false;
        QTest::newRow("300 ms, mode off") << false << 300 << false;
    }
    void doubleTap() {
        QFETCH(bool, mode);
        QFETCH(int, gapMs);
        QFETCH(bool, pays);
        Shop shop;
        // Table 4 is opened, but the book points at table 1 in the products view, so the first tap
        // has to switch both the table and the view.
        shop.openTable(4, {line("Pho", 3)});
        shop.s.book.current = 1;
        shop.s.setView(SellingState::products);
        shop.s.doubleClickMode = mode;
        QList<qint64> payFor;
        // Collects the table id of each pay request, so the comparisons can tell no payment apart
        // from a payment for the wrong table.
        connect(&shop.s, &SellingState::payRequested, [&](qint64 t) { payFor << t; });

        // The first tap only selects table 4 and shows the tables view; it never pays.
        await(shop.tables.tapTile(4));
        QCOMPARE(shop.s.current(), 4);
        QCOMPARE(shop.s.view(), int(SellingState::tables));
        // Moves the fixture clock by the row's gap, so the second tap lands exactly gapMs after
        // the first.
        shop.clock.advance(gapMs);
        await(shop.tables.tapTile(4));
        QCOMPARE(payFor, pays ? QList<qint64>{4} : QList<qint64>{});
        // A tap right after a double tap starts a new pair; after a single one it pays.
        payFor.clear();
        shop.clock.advance(100);
        await(shop.tables.tapTile(4));
        // Trace for the 400 ms row: taps at 0 and 400 are singles, so the tap at 500 pairs with
        // the one at 400 and pays. For the 300 ms row, the tap at 300 used up the pair, so the tap
        // at 400 pays nothing. With the mode off, nothing pays.
        QCOMPARE(payFor.isEmpty(), !(mode && !pays));
    }

    void enteringAnotherStaffMembersTable() {
        // The first argument makes the user a manager, and seller_edit_other_order "0" forbids
        // entering tables that other staff opened.
        Shop shop(true, {{"seller_edit_other_order", "0"}});
        // Table 6 was opened by staff #7, while table 8 has no opener.
        shop.openTable(6, {line("Tea", 1)}, 5, 7);
        shop.openTable(8, {line("Tea", 1)}, 5, std::nullopt);
        shop.s.book.current = 1;
        // The refusal leaves the current table at 1 and shows an info prompt naming the opener's
        // staff number.
        await(shop.tables.tapTile(6)); // a manager gets no exemption here
        QCOMPARE(shop.s.current(), 1);
        QCOMPARE(shop.port.asked,
                 QStringList{"info: Not allowed | Table 6 was opened by staff #7.\n\nThe store "
                             "configuration does not allow viewing or editing orders of other "
                             "staff."});
        await(shop.tables.tapTile(8)); // no opener: anyone may enter
        QCOMPARE(shop.s.current(), 8);

        // Without the setting, the same table opened by staff #7 can be entered.
        Shop open; // the setting on (default): entering is allowed
        open.openTable(6, {line("Tea", 1)}, 5, 7);
        open.s.book.current = 1;
        await(open.tables.tapTile(6));
        QCOMPARE(open.s.current(), 6);
    }

    // Tapping a free tile opens the dialog on the arrange tab. It is prefilled with one guest, a
    // walk-in customer and a reservation one hour after now, and dates may range from yesterday to
    // a year ahead.
    void openTableDialogArrangesOrBooks() {
        Shop shop;
        const QDateTime now = shop.clock.now();
        // Dismissed: nothing changes.
        shop.port.openTables.push_back(std::nullopt);
        await(shop.tables.tapTile(3));
        QCOMPARE(shop.port.asked, QStringList{"openTable: 3"});
        const OpenTableAsk ask = *shop.port.lastOpenTable;
        QCOMPARE(ask.guests, "1");
        QCOMPARE(ask.customer, "Walk-in");
        QCOMPARE(ask.reserveAt, now.addSecs(3600));
        QCOMPARE(ask.tab, OpenTableTab::arrange);
        QCOMPARE(ask.firstDate, now.date().addDays(-1));
        QCOMPARE(ask.lastDate, now.date().addDays(365));
        QVERIFY(!shop.s.book.isOpen(3));

        // Booking with "0" guests keeps 0 and leaves the table free.
        const QDateTime at(QDate(2025, 3, 14), QTime(19, 30));
        shop.port.openTables.push_back(
            OpenTableAnswer{OpenTableTab::book, QStringLiteral("0"), QStringLiteral("Mai"), at});
        // Calls the dialog directly on the book tab. The answer books the table for the given time
        // without opening it.
        await(shop.tables.openTableDialog(3, OpenTableTab::book));
        QVERIFY(!shop.s.book.isOpen(3));
        QCOMPARE(shop.s.book.booked.value(3), at);
        // A booking keeps the typed count of 0. Only arranging raises it to 1.
        QCOMPARE(shop.s.peek(3).guests, 0);
        QCOMPARE(shop.port.snacks.last(), "Table 3 booked at 14/03 19:30");
        QCOMPARE(shop.logs().last().value("new_value").toString(),
                 "Table 3 • 14/03 19:30 • 0 guests • Mai");
        // The tooltip of a booked table shows the booking's guest count and time, with no order
        // details.
        QCOMPARE(tableTooltip(shop.s.book, 3, now, 5), "Table 3\nGuests: 0\nBooked: 14/03 19:30");

        // The next dialog is prefilled from the booking; arranging "0" guests opens with 1.
        shop.port.openTables.push_back(
            OpenTableAnswer{OpenTableTab::arrange, QStringLiteral("0"), QStringLiteral("Mai"), at});
        // A second tap on the booked tile prefills the dialog from the booking's guests, customer
        // and time.
        await(shop.tables.tapTile(3));
        QCOMPARE(shop.port.lastOpenTable->guests, "0");
        QCOMPARE(shop.port.lastOpenTable->customer, "Mai");
        QCOMPARE(shop.port.lastOpenTable->reserveAt, at);
        const TableOrder& o = shop.s.peek(3);
        QVERIFY(o.isOpen());
        QCOMPARE(o.guests, 1);
        QCOMPARE(o.openedBy, 5);
        QCOMPARE(o.openedAt, now);
        // The order code is issued on opening. It is the first code issued in this test, so the
        // counter part ends in 00001.
        QCOMPARE(o.code, "DH.250314.3.2.00001");
        // Opening the table clears its booking.
        QVERIFY(!shop.s.book.booked.contains(3));
        QCOMPARE(shop.s.current(), 3);
        // Booking and opening each write one audit action, in that order.
        QCOMPARE(shop.actions(), (QStringList{"book_table", "open_table"}));

        // The open_table record, field by field.
        const QJsonObject rec = shop.logs().last();
        // Exactly seven keys, so adding or dropping a field in the open_table record fails here.
        QCOMPARE(rec.keys().size(), 7);
        QCOMPARE(rec.value("action").toString(), "open_table");
        QCOMPARE(rec.value("order_code").toString(), "DH.250314.3.2.00001");
        QCOMPARE(rec.value("table_name").toString(), "Table 3");
        QCOMPARE(rec.value("user_id").toInteger(), 5);
        QCOMPARE(rec.value("user_name").toString(), "Lan");
        QCOMPARE(rec.value("acted_at").toString(), "2025-03-14 12:00:00");
        QCOMPARE(rec.value("new_value").toString(), "Table 3 • 1 guests • Mai");
    }

    // Calls the free-tile double-tap directly. With the mode on, it opens with the default walk-in
    // customer and one guest and asks nothing.
    void doubleTapOnAFreeTileOpensAtOnce() {
        Shop shop;
        await(shop.tables.doubleTapFreeTile(9)); // mode off: nothing
        QVERIFY(!shop.s.book.isOpen(9));
        shop.s.doubleClickMode = true;
        await(shop.tables.doubleTapFreeTile(9));
        QCOMPARE(shop.s.peek(9).customer, "Walk-in");
        QCOMPARE(shop.s.peek(9).guests, 1);
        QVERIFY(shop.port.asked.isEmpty());
    }

    // Table 2 has a line and table 5 is open but empty. Only table 2 reaches the picker's busy
    // set, so empty open tables stay selectable.
    void pickersForBookingAndArranging() {
        Shop shop;
        shop.openTable(2, {line("Tea", 1)});
        shop.openTable(5); // open but empty: still offered
        shop.port.tables.push_back(7);
        shop.port.openTables.push_back(std::nullopt);
        // bookTable first takes a table from the picker (7), then opens the dialog on the book tab
        // for that table.
        await(shop.tables.bookTable());
        QCOMPARE(shop.port.lastBusy, QSet<qint64>{2});
        QCOMPARE(shop.port.lastOpenTable->tab, OpenTableTab::book);
        QCOMPARE(shop.port.lastOpenTable->table, 7);
        shop.port.tables.push_back(std::nullopt);
        // A cancelled picker ends the action before any dialog, so the picker is the last thing
        // asked.
        await(shop.tables.arrangeTable()); // cancelled picker: no dialog
        QCOMPARE(shop.port.asked.last(), "pickFreeTable");
    }

    void movingAnOrder() {
        Shop shop;
        // The order carries a customer, discount, serving mark and bill-printed mark, so the move
        // can be checked to carry all of them.
        TableOrder& o = shop.openTable(2, {line("Pho", 3)});
        o.customer = QStringLiteral("An");
        o.disc = 10;
        o.serving = true;
        shop.s.book.billPrinted.insert(2);
        const TableOrder before = o;
        shop.openTable(4, {line("Tea", 1)});
        shop.s.book.current = 2;

        // Three queued picks for the next three calls: dismissed, the current table itself, and
        // occupied table 4. None of them may change an order or write a log.
        shop.port.tables = {std::nullopt, 2, 4};
        await(shop.tables.changeTable()); // dismissed
        await(shop.tables.changeTable()); // the same table
        await(shop.tables.changeTable()); // occupied: refused, nothing lost
        QCOMPARE(shop.s.current(), 2);
        QCOMPARE(shop.s.peek(2), before);
        QCOMPARE(shop.s.peek(4).lines.first().name, "Tea");
        QCOMPARE(shop.port.asked.last(), "info: Table 4 is occupied | " + moveRefusal(4));
        QVERIFY(shop.logs().isEmpty());

        shop.port.tables = {6};
        await(shop.tables.changeTable());
        QCOMPARE(shop.s.current(), 6);
        TableOrder expected = before;
        // After the move the order matches the original except that notPushed is false.
        expected.notPushed = false;
        QCOMPARE(shop.s.peek(6), expected);
        QVERIFY(!shop.s.book.isOpen(2));
        QVERIFY(!shop.s.book.billPrinted.contains(2));
        // Both tables are reported as changed, the destination first and then the freed source.
        QCOMPARE(shop.changed, (QList<qint64>{6, 2}));
        QCOMPARE(shop.port.snacks.last(), "Moved to Table 6 (audited).");
        const QJsonObject rec = shop.logs().last();
        QCOMPARE(rec.value("action").toString(), "transfer_table");
        QCOMPARE(rec.value("table_name").toString(), "Table 6");
        QCOMPARE(rec.value("new_value").toString(), "Table 6");
        QCOMPARE(rec.value("order_code").toString(), *before.code);
    }

    void mergingTables() {
        Shop shop;
        // The third argument is minutes since opening, so table 5 is 90 minutes old and table 3 is
        // 10.
        shop.openTable(5, {line("Old", 1)}, 90); // opened earlier
        shop.s.book.billPrinted.insert(5);
        TableOrder& cur = shop.openTable(3, {line("New", 2)}, 10);
        const QString code = *cur.code;
        shop.port.tables = {5};
        // joinTable merges the picked table 5 into the current table 3. Table 3's lines come first
        // and 5's are appended, and the code stays table 3's.
        await(shop.tables.joinTable());
        const TableOrder& merged = shop.s.peek(3);
        QCOMPARE(merged.lines.size(), 2);
        QCOMPARE(merged.lines[1].name, "Old");
        // Table 5 was opened earlier, so its opening time, 90 minutes ago, replaces table 3's.
        QCOMPARE(merged.openedAt, shop.clock.now().addSecs(-90 * 60));
        QCOMPARE(merged.code, code);
        QVERIFY(!shop.s.book.isOpen(5));
        QVERIFY(!shop.s.book.billPrinted.contains(5));
        QCOMPARE(shop.port.snacks.last(), "Table 5 merged into Table 3 (audited).");
        QCOMPARE(shop.logs().last().value("new_value").toString(), "Table 5 -> Table 3");

        // A newer table merged into an older one leaves the older opening time.
        shop.openTable(8, {line("Late", 1)}, 1);
        // The book is pointed back at table 3, so this join targets it and not the newly opened
        // table 8.
        shop.s.book.current = 3;
        shop.port.tables = {8};
        await(shop.tables.joinTable());
        // Table 8 is only one minute old, so the older time from the first merge stays.
        QCOMPARE(shop.s.peek(3).openedAt, shop.clock.now().addSecs(-90 * 60));
    }

    void servingMark() {
        Shop shop;
        shop.openTable(2);
        // Table 2 has no lines yet, so the toggle is refused with a snackbar and the mark stays
        // off.
        shop.tables.toggleServing();
        QCOMPARE(shop.port.snacks.last(), "No items on this table");
        shop.s.order().lines = {line("Tea", 1)};
        shop.tables.toggleServing();
        QVERIFY(shop.s.peek().serving);
        // A serving order shows its own tile state, not the plain open state.
        QCOMPARE(shop.s.book.stateOf(2), TableState::serving);
        QCOMPARE(shop.port.snacks.last(), "Table 2: serving");
        QVERIFY(shop.tables.servingTooltip().startsWith("Table 2 is marked SERVING (blue)."));
        shop.tables.toggleServing();
        QCOMPARE(shop.port.snacks.last(), "Table 2: back to ordering");
        // The two toggles are not awaited, so QTRY_COMPARE polls until both audit actions have
        // appeared.
        QTRY_COMPARE(shop.actions(), (QStringList{"serving_on", "serving_off"}));
    }

    // Builds the confirmation prompt expected for table 2. Table 2 has lines, so the prompt offers
    // a void; without lines it offers a close. The test compares the row's expected prompts
    // against it to decide whether to script a confirm answer.
    static QString confirmVoidOrClose(bool withLines) {
        return withLines ? "dialog: Void the order on Table 2? | Every item on this table will be "
                           "removed."
                         : "dialog: Close Table 2? | This table has no items. Close it to make it "
                           "free again.";
    }
    // The rows show the order of the checks. Permission comes first and a manager passes it. The
    // kitchen check applies to managers too, unless change_after_kitchen is "1". The time limit
    // applies to managers but not to empty tables. Then comes the confirmation, and only after
    // that the approval password.
    void deleteOrder_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("minutesOpen");
        QTest::addColumn<QString>("approval"); // typed approval password, "" none
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("logged"); // "" nothing

        const QString noPermission =
            "info: Not allowed | The store configuration does not allow \"void an open order\" "
            "for a sales assistant.\n\nA store manager can do it, or change it on the management "
            "web, CONFIGURATION page.";
        const QString kitchen =
            "info: Not allowed | Some items were already sent to the kitchen.\n\nThe store "
            "configuration does not allow changing an order after kitchen printing.";
        const QString late = "info: Time limit passed | This order was opened 11 minutes "
                             "ago.\n\nThe store configuration only allows changes within 10 "
                             "minutes.";
        const QString confirmVoid =
            "dialog: Void the order on Table 2? | Every item on this table will be removed.";
        const QString confirmClose = "dialog: Close Table 2? | This table has no items. Close it "
                                     "to make it free again.";

        // A sales assistant under change_allow "0" is refused before any confirmation, so nothing
        // is asked or logged.
        QTest::newRow("no permission") << R"({"change_allow":"0"})" << false << true << false << 1
                                       << "" << QStringList{noPermission} << "";
        QTest::newRow("manager passes the permission")
            << R"({"change_allow":"0"})" << true << true << false << 1 << ""
            << QStringList{confirmVoid, "snack: Order voided (audited)."} << "void_order";
        QTest::newRow("sent to the kitchen, manager too")
            << "{}" << true << true << true << 1 << "" << QStringList{kitchen} << "";
        QTest::newRow("sent to the kitchen, allowed by the store")
            << R"({"change_after_kitchen":"1"})" << false << true << true << 1 << ""
            << QStringList{confirmVoid, "snack: Order voided (audited)."} << "void_order";
        // The order is 11 minutes old against a 10-minute limit, and being a manager does not lift
        // it.
        QTest::newRow("time limit") << R"({"change_minutes":"10"})" << true << true << false << 11
                                    << "" << QStringList{late} << "";
        QTest::newRow("time limit does not apply to an empty table")
            << R"({"change_minutes":"10"})" << false << false << false << 11 << ""
            << QStringList{confirmClose} << "close_empty_table";
        // Both approval rows store the same digest; only the typed password differs. A wrong
        // password shows a snackbar after the confirmation and voids nothing.
        QTest::newRow("approval, wrong password")
            << R"({"change_require_password":"1","change_password_sha":)"
               R"("03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4"})"
            << true << true << false << 1 << "12345"
            << QStringList{confirmVoid, "approval", "snack: Wrong approval password"} << "";
        QTest::newRow("approval, right password")
            << R"({"change_require_password":"1","change_password_sha":)"
               R"("03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4"})"
            << false << true << false << 1 << "1234"
            << QStringList{confirmVoid, "approval", "snack: Order voided (audited)."}
            << "void_order";
        // An empty table is closed without approval even though the store requires one.
        QTest::newRow("no approval for an empty table")
            << R"({"change_require_password":"1"})" << false << false << false << 1 << ""
            << QStringList{confirmClose} << "close_empty_table";
    }
    void deleteOrder() {
        QFETCH(QString, settings);
        QFETCH(bool, manager);
        QFETCH(bool, withLines);
        QFETCH(bool, sent);
        QFETCH(int, minutesOpen);
        QFETCH(QString, approval);
        QFETCH(QStringList, asked);
        QFETCH(QString, logged);
        // Each row builds its shop from the row's settings JSON and the manager flag.
        Shop shop(manager, StoreSettings::fromJson(settings).values());
        // With lines, the order holds one Pho line whose sent flag comes from the row. The third
        // argument sets the order's age in minutes.
        TableOrder& o = shop.openTable(
            2, withLines ? QList<CartLine>{line("Pho", 3, 2, sent)} : QList<CartLine>{},
            minutesOpen);
        o.guests = 4;
        o.uuid = QStringLiteral("u-1");
        o.disc = 10;
        // The bill-printed mark is set so that a finished void or close can be checked to clear
        // it.
        shop.s.book.billPrinted.insert(2);
        const TableOrder before = o;
        // The confirmation is scripted only where the rules get as far as asking for it.
        if (asked.contains(confirmVoidOrClose(withLines)))
            shop.port.dialogs.push_back(true);
        // An approval answer is queued only when the row types one, because cleanup checks the
        // scripts against what was asked.
        if (!approval.isEmpty())
            shop.port.approvals.push_back(approval);

        await(shop.tables.deleteOrder());
        QCOMPARE(shop.port.asked, asked);
        // Refused, declined or failed rows must leave the order exactly as before and write no
        // audit record.
        if (logged.isEmpty()) {
            QCOMPARE(shop.s.peek(2), before);
            QVERIFY(shop.logs().isEmpty());
            return;
        }
        const TableOrder& after = shop.s.peek(2);
        QVERIFY(!after.isOpen());
        // Voiding or closing clears the order's code and discount.
        QCOMPARE(after.code, std::nullopt);
        QCOMPARE(after.disc, std::nullopt);
        QCOMPARE(after.guests, 4); // kept for the next opening
        QVERIFY(!shop.s.book.billPrinted.contains(2));
        QCOMPARE(shop.changed, QList<qint64>{2});
        const QJsonObject rec = shop.logs().last();
        QCOMPARE(rec.value("action").toString(), logged);
        QCOMPARE(rec.value("order_code").toString(), *before.code);
        QCOMPARE(rec.value("amount").toDouble(), withLines ? 5.4 : 0.0); // 6.00 less 10 %
    }

    // Deleting on a free table only shows a snackbar. A declined confirmation keeps the order and
    // writes no log.
    void deleteOrderOnAFreeTableOrUnconfirmed() {
        Shop shop;
        shop.s.book.current = 2;
        await(shop.tables.deleteOrder());
        QCOMPARE(shop.port.asked, QStringList{"snack: Table 2 is free"});
        shop.openTable(2, {line("Pho", 3)});
        // Resets the recorded prompts, so the next check sees only this second attempt.
        shop.port.clearLog();
        shop.port.dialogs.push_back(false);
        await(shop.tables.deleteOrder());
        QCOMPARE(shop.s.peek(2).lines.size(), 1);
        QVERIFY(shop.logs().isEmpty());
    }

    void doubleClickModeIsStored() {
        Shop shop;
        QVERIFY(shop.tables.doubleClickTooltip().startsWith("Double-click is OFF"));
        // The toggle flips the mode in state and stores "1" or "0" under pos.ban_nhanh. The
        // tooltip follows the mode.
        await(shop.tables.toggleDoubleClick());
        QVERIFY(shop.s.doubleClickMode);
        QCOMPARE(await(shop.db.getSetting("pos.ban_nhanh")), "1");
        QVERIFY(shop.tables.doubleClickTooltip().startsWith("Double-click is ON"));
        await(shop.tables.toggleDoubleClick());
        QCOMPARE(await(shop.db.getSetting("pos.ban_nhanh")), "0");
    }
};

// Returns a new test object with no parent, so the caller owns it and must delete it.
QObject* makeTableActionsTest() {
    return new TestTableActions;
}
#include "tst_table_actions.moc"
