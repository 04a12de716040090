/*
 * Tests TableBook and the order_views helpers directly, without the Shop fixture. Covered are
 * elapsed-time and tooltip texts, table states, when the guest count is shown, the double-tap
 * detector, moving and merging orders, and the guest keypad. Each test builds its own TableBook
 * and compares against the fixed kNow, with an OrderCodes instance issuing codes when a table is
 * opened or moved. The merge tests check that the merged-away table ends as a default TableOrder,
 * and that the merge still lands correctly when adding a table grows the orders hash.
 */
#include "test_env.h"

#include "selling/order_views.h"
#include "selling/table_book.h"

using namespace kivora;

namespace {
// A fixed reference time keeps the elapsed texts and tooltips independent of the real clock.
const QDateTime kNow(QDate(2025, 3, 14), QTime(12, 0));
// Only the price and quantity vary, so two items built with the same arguments compare equal; the
// merge tests depend on this.
CartLine item(double price, qint64 qty) {
    return {"1", "2", "Phở", "Phở", price, qty, 0, "", false};
}
} // namespace

class TestTableBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Under a minute reads "just opened", and seconds are dropped, so 59 min 59 s gives "59 min".
    // Larger units come first, and a zero remainder is left out, as in "2 h" and "2 d".
    void elapsedTexts_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << qint64(59) << "just opened";
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << "59 min";
        QTest::newRow("61 min") << qint64(61 * 60) << "1 h 1 min";
        QTest::newRow("2 h") << qint64(2 * 3600) << "2 h";
        QTest::newRow("25 h") << qint64(25 * 3600) << "1 d 1 h";
        QTest::newRow("48 h") << qint64(48 * 3600) << "2 d";
    }
    void elapsedTexts() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(elapsedText(kNow.addSecs(-seconds), kNow), text);
    }

    void statesAndTooltip() {
        TableBook b;
        QCOMPARE(b.stateOf(3), TableState::free);
        QCOMPARE(tableTooltip(b, 3, kNow, 8), "Table 3\nFree table");
        b.booked.insert(3, QDateTime(QDate(2025, 3, 14), QTime(19, 30)));
        QCOMPARE(tableTooltip(b, 3, kNow, 8), "Table 3\nBooked: 14/03 19:30");

        OrderCodes codes;
        const QDateTime lateLastNight(QDate(2025, 3, 13), QTime(23, 50));
        // Opening with 0 guests stores 1 and removes the table's booking. The opener is staff #7.
        b.openTable(3, 0, "Walk-in", codes, lateLastNight, 3, 2, 7);
        QVERIFY(!b.booked.contains(3));
        QCOMPARE(b.order(3).guests, 1);
        QCOMPARE(b.stateOf(3), TableState::open);
        b.order(3).lines = {item(4.5, 2)};
        b.order(3).note = "vip";
        // The tooltip shows 1 item at $9.00, from 4.50 × 2. The item count is the number of lines,
        // not the quantity. The opening time is 12 h 10 min before kNow and falls on the previous
        // day, which adds the revenue warning.
        QCOMPARE(
            tableTooltip(b, 3, kNow, 8),
            "Table 3 — DH.250313.3.2.00001\nOpened: 13/03/2025 23:50\nOpen for: 12 h 10 min\n"
            "⚠ Opened on a previous day — payment counts as today revenue\nStaff: #7\nGuests: 1\n"
            "1 items · $9.00\nNote: vip");
        QVERIFY(openedBeforeToday(lateLastNight, kNow));
        // Only the opener counts as owner, while a table with no opener belongs to anyone.
        QVERIFY(!b.isMine(3, 8));
        QVERIFY(b.isMine(3, 7));
        QVERIFY(b.isMine(4, 8)); // no opener: anyone
        b.order(3).serving = true;
        QCOMPARE(b.stateOf(3), TableState::serving);
        b.billPrinted.insert(3);
        // A printed bill outranks serving in the tile state. markDone clears both, so the table
        // shows as plain open again.
        QCOMPARE(b.stateOf(3), TableState::billPrinted);
        b.markDone(3);
        QCOMPARE(b.stateOf(3), TableState::open);
    }

    // The party size shows on the order panel and the tile's tooltip while it belongs to the
    // table: opened or booked, not the count a cleared table keeps for its next opening.
    void guestsShownWhileTheTableHasThem_data() {
        // The panel shows the count only for an opened table, where 0 is raised to 1. A booked
        // table shows its count in the tooltip only, and a cleared table in neither.
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint64>("guests");
        QTest::addColumn<QString>("panel");   // empty: nothing beside the table name
        QTest::addColumn<QString>("tooltip"); // the guests line, empty: none
        QTest::newRow("opened for one") << "open" << qint64(1) << "1 guest"
                                        << "Guests: 1";
        QTest::newRow("opened for six") << "open" << qint64(6) << "6 guests"
                                        << "Guests: 6";
        QTest::newRow("opened for none") << "open" << qint64(0) << "1 guest"
                                         << "Guests: 1";
        QTest::newRow("booked") << "book" << qint64(4) << ""
                                << "Guests: 4";
        QTest::newRow("paid and cleared") << "clear" << qint64(5) << ""
                                          << "";
    }
    void guestsShownWhileTheTableHasThem() {
        QFETCH(QString, how);
        QFETCH(qint64, guests);
        QFETCH(QString, panel);
        QFETCH(QString, tooltip);
        TableBook b;
        OrderCodes codes;
        if (how == "book") {
            b.booked.insert(3, QDateTime(QDate(2025, 3, 14), QTime(19, 30)));
            // A booked table gets its count on the order itself without being opened.
            b.order(3).guests = guests;
        } else {
            b.openTable(3, guests, "Walk-in", codes, kNow, 3, 2, 7);
            b.order(3).lines = {item(4.5, 1)};
        }
        if (how == "clear")
            b.clearTable(3, false);
        QCOMPARE(guestsText(b.order(3)).value_or(QString()), panel);
        const QStringList lines = tableTooltip(b, 3, kNow, 7).split('\n');
        // The filter returns no lines when the tooltip has no guests line, so value(0) is an empty
        // string and matches the row's empty tooltip.
        const QStringList found = lines.filter("Guests");
        QCOMPARE(found.value(0), tooltip);
    }

    // Times are in milliseconds. A second tap on the same table within the window returns true and
    // uses up the pair. The tap at 1400 therefore starts a new pair, and 1800 comes 400 ms after
    // it, too late.
    void doubleTap() {
        TableBook b;
        QVERIFY(!b.tap(5, 1000, true));
        QVERIFY(b.tap(5, 1300, true));   // 300 ms: a double tap
        QVERIFY(!b.tap(5, 1400, true));  // the pair was used up
        QVERIFY(!b.tap(5, 1800, true));  // 400 ms later: just a tap
        QVERIFY(!b.tap(6, 1900, true));  // another table
        QVERIFY(!b.tap(6, 2000, false)); // mode off
    }

    void movingNeverOverwritesAnOrder() {
        TableBook b;
        OrderCodes codes;
        b.order(2).lines = {item(1, 1)};
        b.order(2).uuid = "u-2";
        b.order(2).serving = true;
        b.billPrinted.insert(2);
        b.order(5).lines = {item(3, 1)};
        b.current = 2;
        // The move to occupied table 5 is refused, and both orders stay as they were.
        QCOMPARE(b.moveTable(2, 5, codes, kNow, 3, 2), TableBook::MoveResult::occupied);
        QCOMPARE(b.order(5).lines.size(), 1); // untouched
        QCOMPARE(b.order(2).lines.size(), 1);
        QVERIFY(moveRefusal(5).contains("Join Table"));
        // Moving onto the same table returns sameOrNone and changes nothing.
        QCOMPARE(b.moveTable(2, 2, codes, kNow, 3, 2), TableBook::MoveResult::sameOrNone);
        // The move to free table 9 carries the uuid and serving mark and moves the current table
        // along. The order had no code or opening time, so it gets a new code and kNow on the way.
        // Table 2 is freed and loses its bill-printed mark.
        QCOMPARE(b.moveTable(2, 9, codes, kNow, 3, 2), TableBook::MoveResult::moved);
        QCOMPARE(b.current, 9);
        QCOMPARE(b.order(9).uuid, QStringLiteral("u-2"));
        QVERIFY(b.order(9).serving);
        QVERIFY(b.order(9).code.has_value()); // given one on the way
        QCOMPARE(b.order(9).openedAt, kNow);
        QVERIFY(!b.isOpen(2));
        QVERIFY(!b.billPrinted.contains(2));
    }

    void merging() {
        TableBook b;
        b.order(1).lines = {item(1, 1)};
        b.order(1).openedAt = kNow;
        b.order(1).code = "DH.1";
        b.order(4).lines = {item(2, 2)};
        b.order(4).openedAt = kNow.addSecs(-3600);
        b.order(4).code = "DH.4";
        b.billPrinted.insert(4);
        // Table 1 keeps its own code but takes table 4's older opening time, one hour before kNow.
        // Table 4 loses its code and its open state.
        QVERIFY(b.mergeTables(1, 4));
        QCOMPARE(b.order(1).lines.size(), 2);
        QCOMPARE(b.order(1).openedAt, kNow.addSecs(-3600)); // the older time moves over
        QCOMPARE(b.order(1).code, QStringLiteral("DH.1"));
        QVERIFY(!b.isOpen(4));
        QVERIFY(!b.order(4).code);
        // Merging a table into itself is refused.
        QVERIFY(!b.mergeTables(1, 1));
    }

    // Merging with a table the book has not seen yet adds that table; when the book is full,
    // adding it grows the hash and moves every order. The merge must land in the order's new
    // place (the sanitizer build catches a write to the old one).
    void mergingWhileTheBookGrows_data() {
        QTest::addColumn<bool>("intoIsNew");
        QTest::newRow("the merged-away table is new") << false;
        QTest::newRow("the table merged into is new") << true;
    }
    void mergingWhileTheBookGrows() {
        QFETCH(bool, intoIsNew);
        TableBook b;
        const qint64 known = 1;
        const qint64 fresh = 1000;
        b.order(known).lines = {item(2, 2)};
        b.order(known).openedAt = kNow;
        // Adds free tables until size reaches capacity, so adding the fresh table forces a rehash.
        for (qint64 t = 2; b.orders.size() < b.orders.capacity(); ++t)
            b.order(t).guests = 2; // free tables the book already knows
        const qsizetype capacity = b.orders.capacity();
        const qint64 into = intoIsNew ? fresh : known;
        const qint64 other = intoIsNew ? known : fresh;
        // When the merged-into table is the fresh one, it has no lines or opening time of its own,
        // so it ends with exactly the known table's lines and kNow.
        QVERIFY(b.mergeTables(into, other));
        QVERIFY(b.orders.capacity() > capacity); // the hash did grow
        QCOMPARE(b.order(into).lines, (QList<CartLine>{item(2, 2)}));
        QCOMPARE(b.order(into).openedAt, kNow);
        QCOMPARE(b.order(other), TableOrder());
    }

    // Whatever the merged-away table carried, it is a fresh free table afterwards: nothing of
    // the old order stays for the next guests, and the table and its order keep only their own.
    void mergedAwayTableIsFresh_data() {
        QTest::addColumn<QString>("carried");
        for (const char* c : {"serving", "disc", "surcharge", "vat", "note", "customer", "openedBy",
                              "uuid", "notPushed", "guests", "bill printed"})
            QTest::newRow(c) << c;
    }
    void mergedAwayTableIsFresh() {
        QFETCH(QString, carried);
        TableBook b;
        TableOrder& into = b.order(1);
        into.lines = {item(1, 1)};
        into.openedAt = kNow;
        into.code = "DH.1";
        const TableOrder intoBefore = into;
        TableOrder& other = b.order(4);
        other.lines = {item(2, 2)};
        // Table 4 opened 60 seconds after table 1, so table 1 keeps its own time. Only its lines
        // should change.
        other.openedAt = kNow.addSecs(60);
        other.code = "DH.4";
        if (carried == "serving")
            other.serving = true;
        else if (carried == "disc")
            other.disc = 10;
        else if (carried == "surcharge")
            other.surcharge = 2;
        else if (carried == "vat")
            other.vat = 8;
        else if (carried == "note")
            other.note = "birthday";
        else if (carried == "customer")
            other.customer = "Hoa";
        else if (carried == "openedBy")
            other.openedBy = 7;
        else if (carried == "uuid")
            other.uuid = "u-4";
        else if (carried == "notPushed")
            other.notPushed = true;
        else if (carried == "guests")
            other.guests = 6;
        else
            b.billPrinted.insert(4);

        QVERIFY(b.mergeTables(1, 4));
        QCOMPARE(b.order(4), TableOrder());
        QCOMPARE(b.stateOf(4), TableState::free);
        // The fresh table keeps no opener, so any staff member owns it.
        QVERIFY(b.isMine(4, 5));
        TableOrder expected = intoBefore;
        expected.lines = {item(1, 1), item(2, 2)};
        QCOMPARE(b.order(1), expected);
    }

    // The keypad keeps at most three digits. A lone "0" is replaced by the next digit, and "000"
    // on empty text gives "0". So "2" then "000" becomes "2000", which is cut to "200". "⌫"
    // deletes one digit and "C" clears all.
    void guestKeypad_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << QStringList{"1", "2"} << "12";
        QTest::newRow("lone zero replaced") << QStringList{"0", "4"} << "4";
        QTest::newRow("three at most") << QStringList{"1", "2", "3", "4"} << "123";
        QTest::newRow("000 on empty") << QStringList{"000"} << "0";
        QTest::newRow("000 appended, cut") << QStringList{"2", "000"} << "200";
        QTest::newRow("backspace and clear") << QStringList{"1", "2", "⌫", "C", "5"} << "5";
    }
    void guestKeypad() {
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        QString t;
        for (const QString& k : keys)
            t = guestKeypadPress(t, k);
        QCOMPARE(t, text);
        // The stepper treats non-numeric text as 1 and never goes below 1, so "x" stepped down
        // gives "1" and stepped up gives "2".
        QCOMPARE(stepGuests("x", -1), "1");
        QCOMPARE(stepGuests("1", -1), "1");
        QCOMPARE(stepGuests("3", -1), "2");
        QCOMPARE(stepGuests("x", +1), "2");
    }
};

// Returns a new test object with no parent, so the caller owns it and must delete it.
QObject* makeTableBookTest() {
    return new TestTableBook;
}
#include "tst_table_book.moc"
