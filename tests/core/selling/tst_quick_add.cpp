/*
 * Tests the quick-add forms for products, customers and groups: a draft is checked and turned into
 * a request body, sent to a sandbox server, and on success copied into this till's local database.
 * One sandbox process is started in initTestCase and shared by every test, while each test builds
 * its own Store, which signs in and wires ApiClient, PosApi and QuickAdd to that server. Results
 * are checked twice, in local rows through localRows and in the server's own data through
 * serverRows. Other tests cover parsing of catalogue options, ignoring a second tap, an
 * all-or-nothing local copy, a refused token, and choosing customers from a filtered list.
 */
#include "db_faults.h"
#include "sandbox_process.h"
#include "sandbox_rows.h"
#include "selling_fixture.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "selling/catalogue.h"
#include "selling/customers.h"
#include "selling/quick_add.h"

using namespace kivora;
using namespace kivora::test;

namespace {
// A store database and the sandbox server signed in as the demo till.
struct Store : Shop {
    // Declared before client and add because members are built in declaration order and their
    // initialisers call sandbox.address().
    SandboxProcess& sandbox;
    // Read by the client's token lambda on every request, so a test can overwrite it and make the
    // calls that follow unauthorised.
    std::optional<QString> token;
    // The lambda captures this and returns the token as it is at call time, not a copy taken at
    // construction.
    ApiClient client{sandbox.address(), [this] { return token; }, [] {}};
    PosApi api{client};
    QuickAdd add{api, db, sandbox.address()};

    // Activation is awaited before the constructor returns, so every Store is signed in; a reply
    // without "token" leaves an empty string here rather than nullopt.
    explicit Store(SandboxProcess& server) : sandbox(server) {
        token = await(api.activate("thungan", "1234", "4712", "till", "win-quick-add"))
                    .value("token")
                    .toString();
    }
    // Always reads exactly three columns of each row as text; callers that select fewer columns
    // only check whether the result is empty.
    QList<QStringList> localRows(const char* sql) {
        return await(db.run([sql](Connection& c) {
            QList<QStringList> rows;
            Query q = c.prepare(sql);
            while (q->step()) {
                QStringList row;
                for (int i = 0; i < 3; ++i)
                    row << (q->isNull(i) ? QString() : q->text(i));
                rows << row;
            }
            return rows;
        }));
    }
};

// Only name and price are set; every other field keeps the ProductDraft default.
ProductDraft dish(const QString& name, const QString& price) {
    ProductDraft f;
    f.name = name;
    f.price = price;
    return f;
}
} // namespace

// The quick-add forms' rules: what is sent, what is copied to this till, and when nothing is.
class TestQuickAdd : public QObject {
    Q_OBJECT
    std::unique_ptr<SandboxProcess> m_sandbox;

private Q_SLOTS:
    // Started once, so products saved by earlier tests stay on the server; server checks therefore
    // count by name or compare before and after.
    void initTestCase() {
        m_sandbox = std::make_unique<SandboxProcess>();
        QVERIFY2(m_sandbox->started(), qPrintable(m_sandbox->output()));
    }

    // Rows reuse the same draft f and change it step by step, so each row inherits the fields set
    // for the rows above it.
    void productBody_data() {
        QTest::addColumn<ProductDraft>("form");
        QTest::addColumn<QString>("sent"); // the body, or "error: ..." when nothing is sent
        // Padded on purpose: the body must carry the trimmed "Phở gà", and "2.50" must be sent as
        // the number 2.5.
        ProductDraft f = dish("  Phở gà ", "2.50");
        f.categoryId = 4;
        f.unitId = 2;
        f.printer = "Bếp";
        QTest::newRow("existing category")
            << f
            << R"({"name":"Phở gà","price":2.5,"category_id":4,"unit_id":2,"is_service":false,)"
               R"("printer_name":"Bếp","is_inactive":false,"not_for_selling":false})";
        // categoryId is still 4, yet new-category mode sends category_name instead and drops
        // category_id entirely.
        f.newCategoryMode = true;
        f.newCategory = " Bún ";
        QTest::newRow("new category wins over the one picked before")
            << f
            << R"({"name":"Phở gà","price":2.5,"category_name":"Bún","unit_id":2,)"
               R"("is_service":false,"printer_name":"Bếp","is_inactive":false,)"
               R"("not_for_selling":false})";
        // Whitespace only trims to nothing, so neither category_name nor the older category_id 4
        // is sent.
        f.newCategory = "  ";
        QTest::newRow("new-category mode left empty sends no category")
            << f
            << R"({"name":"Phở gà","price":2.5,"unit_id":2,"is_service":false,)"
               R"("printer_name":"Bếp","is_inactive":false,"not_for_selling":false})";
        // Unit and printer are set, yet a service sends neither; stopped becomes is_inactive true,
        // and "10" is sent as 10.
        ProductDraft s = dish("Karaoke", "10");
        s.service = true;
        s.unitId = 2;
        s.printer = "Bếp";
        s.stopped = true;
        QTest::newRow("a service has no unit and no printer")
            << s
            << R"({"name":"Karaoke","price":10,"is_service":true,"is_inactive":true,)"
               R"("not_for_selling":false})";
        QTest::newRow("no name") << dish("  ", "2") << "error: Enter a name first.";
        // Rejected: a lone dot, empty, several separators, letters and a negative value.
        for (const char* price : {".", "", "2,5,0", "abc", "1.2.3", "-2"})
            QTest::addRow("price '%s'", price)
                << dish("Trà", price) << "error: Enter a price — a number, for example 2.50.";
        // A comma works as the decimal point, so "2,50" gives 2.5; with no unit set, no unit_id
        // key is sent.
        QTest::newRow("price '2,50'") << dish("Trà", "2,50")
                                      << R"({"name":"Trà","price":2.5,"is_service":false,)"
                                         R"("is_inactive":false,"not_for_selling":false})";
        // A leading dot is accepted (".5" gives 0.5), unlike "." alone.
        QTest::newRow("price '.5'") << dish("Trà", ".5")
                                    << R"({"name":"Trà","price":0.5,"is_service":false,)"
                                       R"("is_inactive":false,"not_for_selling":false})";
    }
    // mid(7) drops the seven-character "error: " prefix to get the expected message.
    void productBody() {
        QFETCH(ProductDraft, form);
        QFETCH(QString, sent);
        QString error;
        const auto p = productFromDraft(form, &error);
        if (sent.startsWith("error: ")) {
            QVERIFY(!p);
            QCOMPARE(error, sent.mid(7));
            return;
        }
        QVERIFY(p);
        // Compared as text, so the key order and number format of the body matter as well as the
        // values.
        QCOMPARE(QString::fromUtf8(PosApi::createProductBody(*p)), sent);
    }

    // Shows the parsing rules: the string id "5" becomes 5, "x" becomes nullopt, a missing name
    // becomes "", and an absent customer-group key gives an empty list.
    void catalogueOptions() {
        const CatalogueOptions o = CatalogueOptions::fromJson(QJsonDocument::fromJson(R"({
            "categories":[{"id":"5","name":"Đồ uống"},{"id":"x","name":"Odd"},{"id":7}],
            "units":[{"id":3,"name":"Bát"},{"id":4,"name":"Đĩa"}]})")
                                                                  .object());
        QCOMPARE(o.categories,
                 (QList<ChoiceEntry>{{5, "Đồ uống"}, {std::nullopt, "Odd"}, {7, ""}}));
        QVERIFY(o.customerGroups.isEmpty());
        QCOMPARE(o.firstUnit(), 3);
        QCOMPARE(o.categoryForTab("ĐỒ UỐNG"), 5);        // letter case aside, the tab's category
        QCOMPARE(o.categoryForTab("Odd"), std::nullopt); // no id to send
        QCOMPARE(o.categoryForTab("Other"), std::nullopt);
        QCOMPARE(CatalogueOptions().firstUnit(), std::nullopt);
    }

    // Four products are saved, but only three appear locally: the stopped one is sent to the
    // server and not copied to the till.
    void savedProductIsSellableAtOnce() {
        Store store(*m_sandbox);
        const CatalogueOptions options = await(CatalogueOptions::fetch(store.api));
        QVERIFY(!options.categories.isEmpty());

        ProductDraft newCategory = dish("Bún chả Hà Nội", "3.5");
        newCategory.newCategoryMode = true;
        newCategory.newCategory = " Món Bắc ";
        auto r = await(store.add.saveProduct(newCategory, options));
        QVERIFY(r && r->ok);
        QCOMPARE(r->name, "Bún chả Hà Nội");
        ProductDraft picked = dish("Chè", "1");
        picked.categoryId = options.categories.first().id;
        QVERIFY(await(store.add.saveProduct(picked, options))->ok);
        ProductDraft none = dish("Nước", "0.5");
        none.newCategoryMode = true;
        QVERIFY(await(store.add.saveProduct(none, options))->ok);
        ProductDraft stopped = dish("Old dish", "9");
        stopped.stopped = true;
        QVERIFY(await(store.add.saveProduct(stopped, options))->ok);

        // ORDER BY rowid keeps insertion order; each product gets one variation named DUMMY, and
        // new-category mode left empty is stored locally as "Other".
        QCOMPARE(store.localRows("SELECT p.name, p.category_name, v.name || ' ' || v.sell_price "
                                 "FROM products p JOIN variations v USING (product_id) "
                                 "ORDER BY p.rowid"),
                 (QList<QStringList>{{"Bún chả Hà Nội", "Món Bắc", "DUMMY 3.5"},
                                     {"Chè", options.categories.first().name, "DUMMY 1.0"},
                                     {"Nước", "Other", "DUMMY 0.5"}}));
        // The selling screen's catalogue, read again, sells it.
        Catalogue catalogue;
        // Reloads from the database, so the match proves the local copy itself is sellable and not
        // only some cached result.
        await(catalogue.loadReal(store.db, store.session, nullptr));
        const QList<Prod> found = catalogue.listed("bún chả");
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].category, "Món Bắc");
        QCOMPARE(found[0].price, 3.5);
        // The server has all four, the stopped one too; the category picked by id is named.
        QCOMPARE(serverRows(m_sandbox->dataDir(), "SELECT category_name FROM products WHERE "
                                                  "name = 'Chè'")[0][0],
                 options.categories.first().name);
        QCOMPARE(serverRows(m_sandbox->dataDir(),
                            "SELECT name FROM products WHERE name IN ('Bún chả Hà Nội', 'Chè', "
                            "'Nước', 'Old dish')")
                     .size(),
                 4);
    }

    // The first save is deliberately not awaited, so saving() is still true when the second one
    // starts.
    void aSecondTapWhileSavingCreatesNothing() {
        Store store(*m_sandbox);
        const int before =
            serverRows(m_sandbox->dataDir(), "SELECT id FROM products WHERE name = 'Cơm rang'")
                .size();
        auto first = store.add.saveProduct(dish("Cơm rang", "2"), {});
        QVERIFY(store.add.saving());
        // The second call resolves to an empty result instead of a failed one, and adds no server
        // row.
        const auto second = await(store.add.saveProduct(dish("Cơm rang", "2"), {}));
        QVERIFY(!second); // ignored
        QVERIFY(await(std::move(first))->ok);
        QVERIFY(!store.add.saving());
        // Counted against before because earlier runs on the shared server may already hold a "Cơm
        // rang".
        QCOMPARE(serverRows(m_sandbox->dataDir(), "SELECT id FROM products WHERE name = 'Cơm rang'")
                     .size(),
                 before + 1);
    }

    // A temporary trigger makes every insert into variations fail; the product row must then be
    // gone too, so the local copy behaves as one transaction.
    void localCopyIsBothRowsOrNeither() {
        Store store(*m_sandbox);
        await(store.db.run([](Connection& c) {
            c.exec("CREATE TEMP TRIGGER fail_variation BEFORE INSERT ON main.variations "
                   "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
        }));
        const auto r = await(store.add.saveProduct(dish("Gỏi cuốn", "2"), {}));
        QVERIFY(r && !r->ok);
        QVERIFY2(!r->error.isEmpty(), qPrintable(r->error));
        QVERIFY(store.localRows("SELECT product_id FROM products").isEmpty());
        // The server took it: it reaches this till with the next catalogue download.
        QCOMPARE(serverRows(m_sandbox->dataDir(), "SELECT id FROM products WHERE name = 'Gỏi cuốn'")
                     .size(),
                 1);
    }

    // An invalid token makes the server refuse: the result exists but is not ok, nothing is
    // written locally, and saving() is cleared afterwards.
    void serverRefusalIsShownAndNothingIsCopied() {
        Store store(*m_sandbox);
        store.token = "not-a-valid-token";
        const auto r = await(store.add.saveProduct(dish("Bánh mì", "1"), {}));
        QVERIFY(r && !r->ok);
        QVERIFY(!r->error.isEmpty());
        QVERIFY(store.localRows("SELECT product_id FROM products").isEmpty());
        QVERIFY(!store.add.saving());
    }

    // Name and phone are trimmed at the ends only, so "0912 345 678" keeps its inner spaces.
    void savedCustomerIsChosenAtOnce() {
        Store store(*m_sandbox);
        CustomerDraft k;
        k.name = "  Chị Mai ";
        k.phone = " 0912 345 678 ";
        k.province = "Hà Nội";
        const auto r = await(store.add.saveCustomer(k));
        QVERIFY(r && r->ok);
        QCOMPARE(r->name, "Chị Mai");
        const QList<QStringList> local =
            store.localRows("SELECT customer_id, name, mobile FROM customers");
        QCOMPARE(local.size(), 1);
        // The local customer_id must equal the server's id, checked by the serverRows comparison
        // below.
        QCOMPARE(local[0].mid(1), (QStringList{"Chị Mai", "0912 345 678"}));
        QCOMPARE(serverRows(m_sandbox->dataDir(), "SELECT id, name, mobile FROM customers WHERE "
                                                  "name = 'Chị Mai'")[0]
                     .mid(0, 3),
                 (QStringList{local[0][0], "Chị Mai", "0912 345 678"}));
        k.name = " ";
        QCOMPARE(await(store.add.saveCustomer(k))->error, "Enter a name first.");
    }

    // The returned name is trimmed, and a blank name is refused whichever flag is passed.
    void categoriesAnswerTheServersName() {
        Store store(*m_sandbox);
        QCOMPARE(await(store.add.saveGroup(" Khai vị ", false))->name, "Khai vị");
        QCOMPARE(await(store.add.saveGroup("VIP", true))->name, "VIP");
        QCOMPARE(await(store.add.saveGroup(" ", true))->error, "Enter a name first.");
    }

    // Customer 2 carries a fourth field and customers 3 and 4 have no usable name; readAll still
    // returns all four.
    void customerListFilterAndSelect() {
        Shop shop;
        await(shop.db.upsertCustomers({{"1", "Anh Tuấn", "0987 111", std::nullopt},
                                       {"2", "Chị Hoa", "0912 222", "2025-01-01"},
                                       {"3", std::nullopt, "0912 333", std::nullopt},
                                       {"4", " ", std::nullopt, std::nullopt}}));
        const QList<Customer> rows = await(Customers::readAll(shop.db));
        QCOMPARE(rows.size(), 4); // deleted rows too
        const auto ids = [](const QList<Customer>& list) {
            QStringList out;
            for (const Customer& c : list)
                out << c.customerId;
            return out;
        };
        // "0912" matches the phone numbers of 2 and 3; searchKey normalises " HOA " so it matches
        // "Chị Hoa"; an empty filter keeps every row in order.
        QCOMPARE(ids(Customers::filter(rows, "0912")), (QStringList{"2", "3"}));
        QCOMPARE(ids(Customers::filter(rows, Catalogue::searchKey(" HOA "))), QStringList{"2"});
        QCOMPARE(ids(Customers::filter(rows, "")), (QStringList{"1", "2", "3", "4"}));
        // A null name and a blank name both fall back to "Customers".
        QCOMPARE(Customers::shownName(rows[2]), "Customers");
        QCOMPARE(Customers::shownName(rows[3]), "Customers");

        // On a free table: named, not opened, not stored.
        Customers customers(shop.s);
        // Table 9 has no open order: assign sets the name, leaves the table closed, shows a
        // message and stores no order.
        shop.s.book.current = 9;
        customers.assign(rows[2]);
        QCOMPARE(shop.s.peek(9).customer, "Customers");
        QVERIFY(!shop.s.book.isOpen(9));
        QCOMPARE(shop.port.snacks.last(), "Assigned Customers to Table 9");
        QVERIFY(await(shop.db.openOrders()).isEmpty());
        // On an open table the name replaces the one before.
        shop.openTable(4, {line("Phở", 4)});
        shop.s.book.order(4).customer = "Walk-in";
        customers.assign(rows[0]);
        QCOMPARE(shop.s.peek(4).customer, "Anh Tuấn");
        QCOMPARE(shop.changed.last(), 4);
    }
};

// Returns a new object owned by the caller.
QObject* makeQuickAddTest() {
    return new TestQuickAdd;
}
#include "tst_quick_add.moc"
