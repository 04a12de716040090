/*
 * Checks saveTableMap against a store database. Tables that hold an order and fall outside the new
 * table count block the save. A successful save writes the map under the "so_do_ban" setting,
 * copies it into the shown map and reports the count. A refused or failed save leaves the shown
 * map at its defaults and stores nothing.
 */
#include "selling_fixture.h"

#include "selling/table_layout.h"

using namespace kivora;
using namespace kivora::test;

// The layout editor's save step over a real store database.
class TestTableLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows fill the book three ways: opened with a line, opened with no lines, or only given a
    // customer. This shows which of these hold the count.
    void savingRefusesTablesInUse_data() {
        QTest::addColumn<QList<qint64>>("withLines");
        QTest::addColumn<QList<qint64>>("openedNoLines");
        QTest::addColumn<QList<qint64>>("onlyNamed"); // a customer picked, table not opened
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("refusal"); // empty: saved
        // Every refusal row ends with this text after the table list, so rows differ only in the
        // numbers listed.
        const QString tail = " are occupied but fall outside 20 tables.\n\nPay or close those "
                             "tables first, then reduce the table count.";
        QTest::newRow("open table outside") << QList<qint64>{30} << QList<qint64>{}
                                            << QList<qint64>{} << qint64(20) << "Tables 30" + tail;
        QTest::newRow("opened, no lines yet")
            << QList<qint64>{} << QList<qint64>{30} << QList<qint64>{} << qint64(20)
            << "Tables 30" + tail;
        // With a count of 20, table 3 is inside and is dropped. Table 25, which has lines, and
        // table 22, opened with none, are both listed in ascending order as "22, 25".
        QTest::newRow("several, named in order")
            << QList<qint64>{25, 3} << QList<qint64>{22} << QList<qint64>{} << qint64(20)
            << "Tables 22, 25" + tail;
        // Table 20 equals the count, so it still fits and the save goes through.
        QTest::newRow("last table still inside")
            << QList<qint64>{20} << QList<qint64>{} << QList<qint64>{} << qint64(20) << "";
        QTest::newRow("a named free table does not hold the count")
            << QList<qint64>{} << QList<qint64>{} << QList<qint64>{30} << qint64(20) << "";
    }
    void savingRefusesTablesInUse() {
        QFETCH(QList<qint64>, withLines);
        QFETCH(QList<qint64>, openedNoLines);
        QFETCH(QList<qint64>, onlyNamed);
        QFETCH(qint64, count);
        QFETCH(QString, refusal);
        Shop shop;
        for (qint64 t : withLines)
            shop.openTable(t, {line("Phở", 4)});
        for (qint64 t : openedNoLines)
            shop.openTable(t);
        // A customer and the current mark leave the table unopened, so the save succeeds and must
        // move the current table back within the count.
        for (qint64 t : onlyNamed) {
            shop.s.book.order(t).customer = "Chị Hoa";
            shop.s.book.current = t;
        }
        TableMap shown = TableMap::defaults();
        TableMap edited = shown.copy();
        edited.setTableCount(count);
        // Two areas, so the success notice reads "2 areas".
        edited.areas = {{"SAN", {1, 2}}, {"LAU", {3}}};
        const bool saved = await(saveTableMap(shop.s, nullptr, shown, edited));
        const auto stored = await(shop.db.getSetting("so_do_ban"));
        if (!refusal.isEmpty()) {
            QVERIFY(!saved);
            // The refusal is raised as an info prompt, with its title and text joined by " | " in
            // the port's log.
            QCOMPARE(shop.port.asked.last(), "info: Layout not saved | " + refusal);
            QCOMPARE(shown, TableMap::defaults());
            QVERIFY(!stored);
            return;
        }
        QVERIFY(saved);
        QCOMPARE(shown, edited);
        QVERIFY(shop.s.current() <= count); // never left on a table the map no longer has
        QCOMPARE(TableMap::fromJson(stored.value_or(QString())), edited);
        QCOMPARE(shop.port.snacks.last(), "Layout saved: 20 tables · 2 areas");
    }

    void aLayoutThatCannotBeStoredIsNotShown() {
        Shop shop;
        shop.failSettingWrites();
        TableMap shown = TableMap::defaults();
        TableMap edited = shown.copy();
        edited.setTableCount(12);
        QVERIFY(!await(saveTableMap(shop.s, nullptr, shown, edited)));
        QCOMPARE(shown, TableMap::defaults());
        QVERIFY(shop.port.snacks.last().startsWith("Layout not saved: "));
    }
};

QObject* makeTableLayoutTest() {
    return new TestTableLayout;
}
#include "tst_table_layout.moc"
