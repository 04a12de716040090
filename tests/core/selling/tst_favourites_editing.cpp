/*
 * Checks how the favourites editor is fed and saved. A two-category catalogue is built with
 * favourites applied, and favouriteCandidates must list each real product once, sorted by name.
 * saveFavourites must then store the edited groups, replace the category tabs with the group names
 * and report through a snack message. When the setting write fails, saveFavourites must return
 * false and leave both the in-memory favourites and the tabs as they were.
 */
#include "selling_fixture.h"

#include "selling/catalogue.h"
#include "selling/favourites_editing.h"

using namespace kivora;
using namespace kivora::test;

namespace {
// Builds a catalogue product whose product id is the variation id prefixed with "p", so "3"
// becomes "p3"; favourite groups and candidates refer to products by the variation id.
Prod prod(const QString& id, const QString& name, const QString& category, double price) {
    return {.productId = "p" + id,
            .variationId = id,
            .name = name,
            .category = category,
            .price = price};
}
// Drinks holds two products and Food one; the favourites are applied after the categories are set,
// so any favourite groups take over the tabs.
Catalogue twoCategories(const Favourites& favourites) {
    Catalogue c;
    c.setCategories(
        {{"Drinks", {prod("1", "Trà đá", "Drinks", 0.5), prod("2", "Cà phê", "Drinks", 1)}},
         {"Food", {prod("3", "Phở", "Food", 4)}}});
    c.applyFavourites(favourites);
    return c;
}
} // namespace

// Opening and saving the favourites editor from the selling screen.
class TestFavouritesEditing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void offersTheRealCategoriesSortedByName() {
        // A favourite tab holds Phở too; it is offered once, under its category.
        const Catalogue c = twoCategories({{{"GRILL", {"3"}}}});
        // A single favourite group is enough for the tabs to show that group instead of the two
        // categories.
        QCOMPARE(c.categoryTabs(), QStringList{"GRILL"});
        const QList<FavouriteCandidate> offered = favouriteCandidates(c);
        QStringList seen;
        for (const FavouriteCandidate& p : offered)
            seen << p.name + "/" + p.category + "/" + p.id;
        // Candidates are sorted by name across all categories rather than grouped by category, and
        // each is labelled with its own category, not the favourite group it is pinned in.
        QCOMPARE(seen, (QStringList{"Cà phê/Drinks/2", "Phở/Food/3", "Trà đá/Drinks/1"}));
    }

    void savedGroupsReplaceTheProductBar() {
        Shop shop;
        Catalogue c = twoCategories({});
        Favourites current;
        Favourites edited;
        // Variation "1" is pinned in two groups, and the snack below reports 4 items, so pins are
        // counted per group rather than as distinct products.
        edited.groups = {{"DRINKS", {"1", "2"}}, {"GRILL", {"3", "1"}}};
        QVERIFY(await(saveFavourites(shop.s, nullptr, current, c, edited)));
        QCOMPARE(current, edited);
        QCOMPARE(c.categoryTabs(), (QStringList{"DRINKS", "GRILL"}));
        QCOMPARE(shop.port.snacks.last(), "2 group(s) · 4 item(s) pinned");
        // Reading the stored setting back through Favourites::fromJson must give exactly the
        // edited groups.
        QCOMPARE(Favourites::fromJson(await(shop.db.getSetting("mon_yeu_thich")).value_or("")),
                 edited);
        // Removing them all brings the categories back.
        QVERIFY(await(saveFavourites(shop.s, nullptr, current, c, {})));
        QCOMPARE(c.categoryTabs(), (QStringList{"Drinks", "Food"}));
        QCOMPARE(shop.port.snacks.last(), "All groups removed");
    }

    void groupsThatCannotBeStoredAreNotShown() {
        Shop shop;
        // From here on every setting write fails, so the save below has nothing stored and must
        // report false.
        shop.failSettingWrites();
        Catalogue c = twoCategories({});
        Favourites current;
        Favourites edited;
        edited.groups = {{"DRINKS", {"1"}}};
        QVERIFY(!await(saveFavourites(shop.s, nullptr, current, c, edited)));
        // Nothing reached storage, so the in-memory favourites stay empty and the tabs stay on the
        // real categories.
        QVERIFY(current.groups.isEmpty());
        QCOMPARE(c.categoryTabs(), (QStringList{"Drinks", "Food"}));
        QVERIFY(shop.port.snacks.last().startsWith("Favourites not saved: "));
    }
};

QObject* makeFavouritesEditingTest() {
    return new TestFavouritesEditing;
}
#include "tst_favourites_editing.moc"
