/*
 * Pins TableMap's reading, writing and editing rules and the save refusal helpers using plain
 * values, with no store involved. fromJson falls back to the defaults for any document it cannot
 * use whole. The editing calls keep the areas within the table count.
 */
#include "test_env.h"

#include "selling/table_map.h"

using namespace kivora;

class TestTableMap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readingDocuments() {
        // Each of these discards the whole document: empty or broken text, a zero count, a count
        // given as text, an area that is not an object, or table numbers given as text.
        for (const char* text : {"", "  ", "{oops", R"({"soBan":0})", R"({"soBan":"5"})",
                                 R"({"khu":[5]})", R"({"khu":[{"ban":["1"]}]})"})
            QCOMPARE(TableMap::fromJson(text), TableMap::defaults());
        const TableMap tenTables = TableMap::fromJson(R"({"soBan":10.9})");
        QCOMPARE(tenTables.tableCount, 10);
        QCOMPARE(tenTables.tabNames(), QStringList{"ALL"});
        const TableMap named =
            TableMap::fromJson(R"({"khu":[{"ban":[2.7,3]},{"ten":7,"ban":[60]}]})");
        // No count is given, so the default of 54 applies. The table number 2.7 is cut to 2, the
        // unnamed area gets "KHU", and the numeric name 7 becomes "7".
        QCOMPARE(named.tableCount, 54);
        QCOMPARE(named.tabNames(), (QStringList{"ALL", "KHU", "7"}));
        QCOMPARE(named.tablesOfTab(1), (QList<qint64>{2, 3}));
        QCOMPARE(named.tablesOfTab(2), QList<qint64>{}); // 60 is kept but never shown
        // An index past the last tab returns every table from 1 to 54. The tables without an area
        // are 54 minus tables 2 and 3, which gives 52.
        QCOMPARE(named.tablesOfTab(9).size(), 54);
        QCOMPARE(named.tablesWithoutArea().size(), 52);
    }

    void writingDocuments() {
        TableMap m;
        m.tableCount = 5;
        m.areas = {{"SAN", {3, 1}}, {"LAU", {}}};
        // Table numbers are written sorted, so {3, 1} comes out as [1,3], and an empty area is
        // still written.
        QCOMPARE(m.toJson(),
                 R"({"soBan":5,"khu":[{"ten":"SAN","ban":[1,3]},{"ten":"LAU","ban":[]}]})");
        QCOMPARE(TableMap::fromJson(TableMap::defaults().toJson()), TableMap::defaults());
    }

    void editing() {
        TableMap m = TableMap::defaults();
        // Tables above the new count leave their areas. At 40, the fourth default area is emptied
        // and the third keeps tables 37 to 40.
        m.setTableCount(40);
        QCOMPARE(m.areas[3].tables.size(), 0);
        QCOMPARE(m.areas[2].tables.size(), 4); // 37..40
        m.setTableCount(54);
        QCOMPARE(m.areas[3].tables.size(), 0); // not restored
        // The count is held between 1 and 400.
        m.setTableCount(999);
        QCOMPARE(m.tableCount, 400);
        m.setTableCount(0);
        QCOMPARE(m.tableCount, 1);

        TableMap e = TableMap::defaults();
        e.toggleTable(1, 5); // from GROUND-ONE to GROUND-TWO
        QCOMPARE(e.areaOf(5), QStringLiteral("GROUND-TWO"));
        QVERIFY(!e.areas[0].tables.contains(5));
        e.toggleTable(1, 5); // tapped again: out of the area
        QCOMPARE(e.areaOf(5), std::nullopt);
        QCOMPARE(e.addArea("  garden "), 4);
        QCOMPARE(e.areas[4].name, "GARDEN");
        QCOMPARE(e.addArea("   "), -1);
        QVERIFY(e.renameArea(4, "vườn"));
        QCOMPARE(e.areas[4].name, "VƯỜN");
        // removeArea returns an index. Removing area 4 with 4 passed second gives 3, and removing
        // the only area gives 0.
        QCOMPARE(e.removeArea(4, 4), 3);
        TableMap one;
        one.areas = {{"A", {1, 2}}};
        QCOMPARE(one.removeArea(0, 0), 0);
        QCOMPARE(one.tablesWithoutArea().size(), 54);
        one.toggleTable(0, 3); // no area: nothing happens
        QVERIFY(one.areas.isEmpty());
    }

    void savingAgainstOpenTables() {
        QCOMPARE(layoutSaveRefusal({3, 30}, 20),
                 QStringLiteral("Tables 30 are occupied but fall outside 20 tables.\n\nPay or "
                                "close those tables first, then reduce the table count."));
        QCOMPARE(layoutSaveRefusal({3, 12}, 20), std::nullopt);
        // Only numbers above the count are returned, sorted ascending.
        QCOMPARE(tablesOutside({45, 30, 2}, 20), (QList<qint64>{30, 45}));
    }
};

QObject* makeTableMapTest() {
    return new TestTableMap;
}
#include "tst_table_map.moc"
