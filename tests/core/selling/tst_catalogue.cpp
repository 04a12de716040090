/*
 * Tests the product catalogue loaded from the store database: its category and favourite tabs, the
 * per-tab grid, and search as the user types. It also tests the texts shown for open orders,
 * kitchen buttons, line tooltips and the store label. Anonymous helpers build Product and
 * Variation records and flatten Prod lists and tabs to name lists, so each check compares plain
 * QStringLists. init isolates the environment before each test and cleanup checks that scripted
 * replies were used.
 */
#include "selling_fixture.h"

#include "api/api_client.h"
#include "selling/catalogue.h"
#include "selling/order_views.h"
#include "shell/config.h"
#include "sync/product_pictures.h"

using namespace kivora;
using namespace kivora::test;

namespace {
QStringList names(const QList<Prod>& ps) {
    QStringList out;
    for (const Prod& p : ps)
        out << p.name;
    return out;
}
QStringList tabNames(const Catalogue& c) {
    QStringList out;
    for (const auto& t : c.tabs())
        out << t.first;
    return out;
}
// Only id, name, category and image are set; the other Product fields keep their defaults.
Product product(const QString& id, const QString& name, const QString& category,
                std::optional<QString> image = std::nullopt) {
    return {.productId = id, .name = name, .categoryName = category, .image = image};
}
// A deletedAt text marks the variation as removed, and the load test shows such a variation (40)
// never reaches the catalogue.
Variation variation(const QString& id, const QString& product, double price,
                    std::optional<QString> name = std::nullopt,
                    std::optional<QString> deleted = std::nullopt) {
    return {.variationId = id,
            .productId = product,
            .name = name,
            .sellPrice = price,
            .deletedAt = deleted};
}
} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { isolateEnvironment(); }
    void cleanup() { verifyScriptsUsed(); }

    // Product 4's only variation is deleted, so Drinks never becomes a tab. Variations 50 and 60
    // point at product 9, which does not exist, and land in Other along with Tea, whose category
    // is empty. Product 2 shows as Bun cha for both of its variations, although 21 has its own
    // name, and the unnamed orphan 60 shows as SP.
    void loadFromTheStoreDatabase() {
        Shop shop;
        await(shop.db.upsertProducts({product("1", "pho bo", "Noodles", "../x/pho.png"),
                                      product("2", "Bun cha", "Noodles"), product("3", "Tea", ""),
                                      product("4", "Gone", "Drinks")}));
        await(shop.db.upsertVariations(
            {variation("10", "1", 3.5), variation("20", "2", 4),
             variation("21", "2", 5, "Bun cha large"), variation("30", "3", 1),
             variation("40", "4", 2, std::nullopt, "2025-01-01"), variation("50", "9", 6, "Orphan"),
             variation("60", "9", 7)}));
        // The client points at port 1 with no token; only the local picture-path handling is
        // checked here.
        ApiClient client(
            QStringLiteral("http://127.0.0.1:1"), [] { return std::nullopt; }, [] {});
        Config config(shop.prefs, QStringLiteral("http://127.0.0.1:1"));
        ProductPictures images(client, config, shop.paths);
        Catalogue c;
        // A fresh Catalogue reports loading until its first loadReal finishes.
        QVERIFY(c.loading());
        await(c.loadReal(shop.db, shop.session, &images));
        QVERIFY(!c.loading());
        // Case-sensitive order: upper case sorts before lower case.
        QCOMPARE(c.categoryTabs(), (QStringList{"Noodles", "Other"}));
        QCOMPARE(names(c.grid("", 0)), (QStringList{"Bun cha", "Bun cha", "pho bo"}));
        // Tab index 9 is past the last tab, so the grid uses Other, the second tab.
        QCOMPARE(names(c.grid("", 9)), (QStringList{"Orphan", "SP", "Tea"})); // clamped
        const Prod pho = c.grid("", 0).last();
        QCOMPARE(pho.variationId, "10");
        QCOMPARE(pho.productId, "1");
        QCOMPARE(pho.price, 3.5);
        QVERIFY(pho.image->endsWith("anh_mon/7_3/pho.png")); // never outside the folder
        // Six entries: variations 10, 20, 21, 30, 50 and 60, with the deleted 40 left out.
        QCOMPARE(c.productCount(), 6);

        // Favourites in front; a group named like a category gets a star.
        Favourites fav;
        // Empty and Unknown yield no tab: the first has no items and the second lists only id 999,
        // which matches no product.
        fav.groups = {
            {"Noodles", {"10", "30"}}, {"Empty", {}}, {"Unknown", {"999"}}, {"Quick", {"60"}}};
        c.applyFavourites(fav);
        QCOMPARE(c.categoryTabs(), (QStringList{"★ Noodles", "Quick"}));
        QCOMPARE(tabNames(c), (QStringList{"★ Noodles", "Quick", "Noodles", "Other"}));
        // Tab 0 is now ★ Noodles, holding variations 10 and 30, sorted with upper case first.
        QCOMPARE(names(c.grid("", 0)), (QStringList{"Tea", "pho bo"}));
        // Search runs over all tabs, so pho bo is found in ★ Noodles and again in Noodles.
        QCOMPARE(names(c.grid("pho", 0)), (QStringList{"pho bo", "pho bo"})); // once per tab
        // searchKey trims and lower-cases the text, so "  BUN " matches both Bun cha entries.
        QCOMPARE(names(c.listed(Catalogue::searchKey("  BUN "))),
                 (QStringList{"Bun cha", "Bun cha"}));
        // Applying again replaces the earlier favourite tabs instead of stacking them.
        fav.groups = {{"Quick", {"60"}}};
        c.applyFavourites(fav);
        QCOMPARE(tabNames(c), (QStringList{"Quick", "Noodles", "Other"}));
        c.applyFavourites({});
        QCOMPARE(c.categoryTabs(), (QStringList{"Noodles", "Other"}));

        // A reload keeps the favourites; a failed one keeps the catalogue.
        c.applyFavourites(fav);
        // Reloading with no picture service leaves products without images, as the check on the
        // first grid item shows.
        await(c.loadReal(shop.db, shop.session, nullptr));
        QCOMPARE(c.categoryTabs(), QStringList{"Quick"});
        QVERIFY(!c.grid("", 0).first().image);
        // Dropping the variations table makes the next load fail. The count of 7 and loading being
        // false show the earlier catalogue stays and no load is left pending.
        await(shop.db.run([](Connection& conn) { conn.exec("DROP TABLE variations"); }));
        await(c.loadReal(shop.db, shop.session, nullptr));
        QCOMPARE(c.productCount(), 7);
        QVERIFY(!c.loading());
    }

    void searchIsAPlainLowerCaseSubstring() {
        Catalogue c;
        c.setCategories({{"Soup", {Prod{.name = "Phở bò"}, Prod{.name = "Canh chua"}}}});
        QCOMPARE(names(c.grid("phở", 0)), QStringList{"Phở bò"});
        // Matching compares exact characters, so pho without the ở mark finds nothing.
        QVERIFY(c.grid("pho", 0).isEmpty()); // no accent folding
        Catalogue none;
        QVERIFY(none.empty());
        QVERIFY(none.grid("", 0).isEmpty());
    }

    // Typing narrows the last search's hits; any other text, or a changed catalogue, scans
    // everything again. Each step must equal a fresh catalogue's answer.
    void searchAsYouTypeMatchesAFreshSearch() {
        const QList<Catalogue::Tab> tabs = {
            {"Soup", {Prod{.name = "Phở bò"}, Prod{.name = "Phở gà"}, Prod{.name = "Canh chua"}}},
            {"Rice", {Prod{.name = "Cơm gà"}, Prod{.name = "Cơm tấm"}}}};
        Catalogue typed;
        typed.setCategories(tabs);
        // The steps mix narrowing (p, ph, phở) with jumps to unrelated text (g, à, cơm) and a
        // return to phở. This exercises both the narrowed path and the full rescan against a fresh
        // catalogue.
        const QStringList steps{"p", "ph", "phở", "phở g", "g", "gà", "à", "cơm", "ơ", "phở"};
        for (const QString& step : steps) {
            Catalogue fresh;
            fresh.setCategories(tabs);
            QCOMPARE(names(typed.listed(step)), names(fresh.listed(step)));
            QCOMPARE(names(typed.grid(step, 1)), names(fresh.grid(step, 1)));
        }
        // The catalogue changes between two keystrokes: the new products are found.
        QCOMPARE(names(typed.listed("c")), (QStringList{"Canh chua", "Cơm gà", "Cơm tấm"}));
        // The hits kept for "c" hold no Bánh canh, so narrowing them for "ca" would miss it.
        // setCategories must force a full scan.
        typed.setCategories({{"Soup", {Prod{.name = "Bánh canh"}}}});
        QCOMPARE(names(typed.listed("ca")), QStringList{"Bánh canh"});
        Favourites fav;
        fav.groups = {{"Quick", {"v1"}}};
        typed.setCategories({{"Soup", {Prod{.variationId = "v1", .name = "Canh cá"}}}});
        QCOMPARE(names(typed.listed("canh")), QStringList{"Canh cá"});
        // applyFavourites also changes the catalogue, so "canh c" must include the Quick tab's
        // copy even though "canh" was searched just before.
        typed.applyFavourites(fav);
        QCOMPARE(names(typed.listed("canh c")), (QStringList{"Canh cá", "Canh cá"}));
    }

    void openOrdersList() {
        TableBook book;
        book.order(7).lines = {line("Pho", 3.5, 2)};
        book.order(7).code = QStringLiteral("DH.1");
        book.order(7).serving = true;
        book.order(2).openedAt = QDateTime::currentDateTime(); // open, no lines: not listed
        TableOrder& t3 = book.order(3);
        t3.lines = {line("Tea", 1, 3)};
        t3.lines[0].reduction = 0.5;
        t3.customer = QStringLiteral("An");
        // Table 2 is open but has no lines, so only tables 7 and 3 appear. Totals are quantity
        // times price less the line reduction: 2 × 3.50 = $7.00, and 3 × 1 − 0.5 = $2.50.
        const auto rows = kivora::openOrdersList(book);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (OpenOrderRow{7, true, "Table 7 — DH.1", "2 items", "$7.00"}));
        QCOMPARE(rows[1], (OpenOrderRow{3, false, "Table 3 — ", "3 items · An", "$2.50"}));
        // The label shows (2) while the line is unsent and drops the count once kitchenSent is
        // set.
        QCOMPARE(kitchenButtonLabel(book.order(7)), "Kitch.(2)");
        book.order(7).lines[0].kitchenSent = true;
        QCOMPARE(kitchenButtonLabel(book.order(7)), "Kitch.");
        CartLine l = line("Pho", 3.5, 2);
        QCOMPARE(lineTooltip(l), "Pho\n2 × 3.50");
        l.note = QStringLiteral("no onion");
        l.reduction = 1.5;
        // With a note and a reduction of 1.5, the tooltip adds a note line and shows the reduction
        // as −2 after the price.
        QCOMPARE(lineTooltip(l), "Pho\nNote: no onion\n2 × 3.50  −2");
    }

    // A franchise store with no name is labelled with the id 3 passed to setStore. A missing chain
    // code leaves only the store name, and with nothing known the label is Store ?.
    void storeLabel_data() {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("store");
        QTest::addColumn<bool>("franchise");
        QTest::addColumn<QString>("label");
        QTest::newRow("both") << "KV"
                              << "Q001" << true << "KV · Q001";
        QTest::newRow("no chain code") << ""
                                       << "Q001" << true << "Q001";
        QTest::newRow("no store name") << "KV"
                                       << "" << true << "KV · Store 3";
        QTest::newRow("nothing known") << ""
                                       << "" << false << "Store ?";
    }
    void storeLabel() {
        QFETCH(QString, chain);
        QFETCH(QString, store);
        QFETCH(bool, franchise);
        QFETCH(QString, label);
        QTemporaryDir dir;
        SettingsPreferences prefs(dir.filePath("p.ini"));
        MemorySecretStore secrets;
        FakeClock clock;
        Session session(prefs, secrets, clock);
        // Only franchise rows pass 3 as the first argument; the others pass nullopt.
        session.setStore(franchise ? std::optional<qint64>(3) : std::nullopt, 2, store);
        session.saveChainCode(chain);
        QCOMPARE(kivora::storeLabel(session), label);
    }
};

QObject* makeCatalogueTest() {
    return new TestCatalogue;
}
#include "tst_catalogue.moc"
