/*
 * Tests the favourite groups model: parsing the text shapes fromJson accepts, writing the nhom
 * form back with toJson, and editing calls that return the index to select next.
 */
#include "test_env.h"

#include "selling/favourites.h"

using namespace kivora;

class TestFavourites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threeShapes() {
        QVERIFY(Favourites::fromJson("").groups.isEmpty());
        // The comma list is trimmed, its empty entries and the repeated 5001 are dropped, and it
        // becomes one ★ FAVOURITES group.
        const Favourites old = Favourites::fromJson(" 5001, 5002 ,,5001 ");
        QCOMPARE(old.groups, (QList<FavouriteGroup>{{"★ FAVOURITES", {"5001", "5002"}}}));
        QCOMPARE(old.toJson(), R"({"nhom":[{"ten":"★ FAVOURITES","mon":["5001","5002"]}]})");
        QVERIFY(Favourites::fromJson(" , ").groups.isEmpty());
        // In the array shape, a group without ten is named GROUP and numeric ids become text. A
        // wrongly typed nhom or mon gives no groups at all.
        const Favourites arr = Favourites::fromJson(R"([{"mon":[5001,"x"]},{"ten":"Bar"}])");
        QCOMPARE(arr.groups, (QList<FavouriteGroup>{{"GROUP", {"5001", "x"}}, {"Bar", {}}}));
        QVERIFY(Favourites::fromJson(R"({})").groups.isEmpty());
        for (const char* bad : {"{oops", R"({"nhom":5})", R"([1])", R"([{"mon":"5"}])"})
            QVERIFY2(Favourites::fromJson(bad).groups.isEmpty(), bad);
        QCOMPARE(Favourites::fromJson(arr.toJson()), arr);
    }

    void editing() {
        Favourites d;
        QCOMPARE(d.addGroup("  "), -1);
        QCOMPARE(d.addGroup(" Đồ uống "), 0);
        QCOMPARE(d.addGroup("Nướng"), 1);
        d.toggleItem(0, "5001");
        d.toggleItem(1, "5001");
        d.toggleItem(1, "5002");
        QCOMPARE(d.itemCount(), 3); // shared items count twice
        d.toggleItem(1, "5002");    // tapped again: removed
        QCOMPARE(d.groups[1].itemIds, QStringList{"5001"});
        // Moving the first group up keeps it at 0, and moving it down returns its new index, 1.
        QCOMPARE(d.moveGroup(0, -1), 0);
        QCOMPARE(d.moveGroup(0, +1), 1);
        QCOMPARE(d.groups[1].name, "Đồ uống");
        QVERIFY(d.renameGroup(1, " Drinks "));
        // removeGroup returns the selection after the delete: removing the selected last group
        // selects the new last, and removing the only group leaves -1.
        QCOMPARE(d.removeGroup(1, 1), 0);  // last one deleted while selected: new last
        QCOMPARE(d.removeGroup(0, 0), -1); // the only one: no selection
        const QList<FavouriteCandidate> products = {
            {1.5, "7", "Drinks", "Bia"}, {4.5, "1", "Food", "Cơm"}, {2.0, "8", "Drinks", "Trà"}};
        // One group is made per category, holding its product ids, so Drinks holds 7 and 8.
        QCOMPARE(d.addCategoryGroups(products), 0);
        QCOMPARE(d.groups, (QList<FavouriteGroup>{{"Drinks", {"7", "8"}}, {"Food", {"1"}}}));
        // unpinnedCount counts products in no group, so removing id 1 from Food makes it 1.
        QCOMPARE(d.unpinnedCount(products), 0);
        d.toggleItem(1, "1");
        QCOMPARE(d.unpinnedCount(products), 1);
        // The search text is trimmed and compared without case, so " TR" finds Trà in Drinks, and
        // empty filters keep all three.
        QCOMPARE(filterCandidates(products, "Drinks", " TR").size(), 1);
        QCOMPARE(filterCandidates(products, "", "").size(), 3);
    }
};

QObject* makeFavouritesTest() {
    return new TestFavourites;
}
#include "tst_favourites.moc"
