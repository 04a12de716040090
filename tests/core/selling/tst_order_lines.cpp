/*
 * Exercises the order-line and order-edit actions of the selling screen through the Shop fixture.
 * These cover adding products, the shift gate, quantity buttons and the line editor. They also
 * cover the order discount, VAT, surcharge and note, removing the customer, splitting, returns and
 * the on-screen keyboard. Each test queues the answers the fake port will give its dialogs (open
 * table, numbers, approvals, line edits, texts, splits), runs an action with await, then checks
 * the table order, the questions asked, the snack messages and the action log. Refusals show up as
 * "info: title | body" texts in the port's asked list, and a refused change logs nothing.
 */
#include "selling_fixture.h"

#include "selling/order_views.h"
#include "selling/typed_number.h"

using namespace kivora;
using namespace kivora::test;

namespace {
// Builds a Noodles product whose product id is "p-" plus the variation id, so the expected
// CartLine below can be written out field by field.
Prod prod(const QString& name, const QString& variation, double price) {
    return {.productId = QStringLiteral("p-") + variation,
            .variationId = variation,
            .name = name,
            .category = QStringLiteral("Noodles"),
            .price = price};
}
// Expected refusal when the store requires an approval password but no password hash is stored;
// the row using it shows that even a manager gets it.
const QString kApprovalNotSet =
    "info: Approval password not set | This store requires an approval password for this action, "
    "but none has been set yet.\n\nSet it on the management web, CONFIGURATION page.";
} // namespace

class TestOrderLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { isolateEnvironment(); }
    void cleanup() { verifyScriptsUsed(); }

    void addingProducts() {
        Shop shop;
        QStringList pole;
        // Every pole display message is recorded, so both their count and the last text can be
        // checked.
        shop.s.poleDisplay = [&](const QString& a, const QString& b) { pole << a + " / " + b; };
        // Table 2 is current but not open, so the first add must go through the open-table dialog.
        shop.s.book.current = 2;

        // A free table: the open-table dialog first; dismissing it adds nothing.
        shop.port.openTables.push_back(std::nullopt);
        await(shop.lines.add(prod("Pho", "11", 3.5)));
        QCOMPARE(shop.port.asked, QStringList{"openTable: 2"});
        QVERIFY(!shop.s.book.isOpen(2));

        // Arranged through the dialog: the product goes on.
        shop.port.openTables.push_back(OpenTableAnswer{OpenTableTab::arrange, "2", "Walk-in", {}});
        await(shop.lines.add(prod("Pho", "11", 3.5)));
        QCOMPARE(shop.s.peek(2).lines.size(), 1);
        QCOMPARE(shop.s.peek(2).guests, 2);

        await(shop.lines.add(prod("Pho", "11", 3.5)));
        // The line is marked as sent to the kitchen, so the next add of the same product must
        // clear that flag again.
        shop.s.order().lines[0].kitchenSent = true;
        await(shop.lines.add(prod("Pho", "11", 3.5)));
        await(shop.lines.add(prod("Pho large", "11", 4.5))); // same variation, other name
        const TableOrder& o = shop.s.peek(2);
        QCOMPARE(o.lines.size(), 2);
        // The three Pho adds merge into one line of 3, while "Pho large" with the same variation
        // id gets a line of its own.
        QCOMPARE(o.lines[0].qty, 3);
        QVERIFY(!o.lines[0].kitchenSent); // the whole line goes to the kitchen again
        QCOMPARE(o.lines[1], (CartLine{.productId = "p-11",
                                       .variationId = "11",
                                       .name = "Pho large",
                                       .category = "Noodles",
                                       .price = 4.5}));
        // The pole shows the last product's name and the order total, 3 × 3.5 + 4.5 = 15.00. It
        // got one message per add that went through, 4 in all; the dismissed first add sent none.
        QCOMPARE(pole.last(), "Pho large / 15.00 USD");
        QCOMPARE(pole.size(), 4);

        shop.s.book.current = 3; // the products list says so even when diverted
        shop.port.openTables.push_back(std::nullopt);
        await(shop.lines.addFromList(prod("Tea", "12", 1)));
        QCOMPARE(shop.port.snacks.last(), "Tea added to Table 3");
    }

    void addingOnAnOpenTableWithoutCode() {
        Shop shop;
        shop.s.book.current = 4;
        // The table has an open time but no code yet, so the first add must allocate a code and
        // record who opened it.
        shop.s.order().openedAt = shop.clock.now();
        // With KHR as the store currency, the pole writes the amount with the currency code after
        // it.
        shop.s.settings = StoreSettings({{"currency", "KHR"}});
        QString shown;
        shop.s.poleDisplay = [&](const QString&, const QString& b) { shown = b; };
        await(shop.lines.add(prod("Tea", "12", 1)));
        QCOMPARE(shop.s.peek(4).code, "DH.250314.3.2.00001");
        QCOMPARE(shop.s.peek(4).openedBy, 5);
        QCOMPARE(shown, "1.00 KHR");
    }

    void shiftGate() {
        // With start_shift on, an add without a started shift asks for the opening float through
        // the number dialog instead of adding.
        Shop shop(false, {{"start_shift", "1"}});
        shop.openTable(1);
        shop.port.numbers.push_back(std::nullopt);
        await(shop.lines.add(prod("Tea", "12", 1))); // dismissed
        QCOMPARE(shop.port.asked, QStringList{"number: Start shift"});
        QCOMPARE(shop.port.lastNumber->message,
                 "This store requires starting a shift before selling.");
        QCOMPARE(shop.port.lastNumber->prefix, "USD ");
        QCOMPARE(shop.port.lastNumber->text, "0");
        // The typed float is kept to four decimals (50.12345 becomes 50.1235), while the snack
        // shows two (50.12).
        shop.port.numbers.push_back(QStringLiteral("50.12345"));
        await(shop.lines.add(prod("Tea", "12", 1))); // started, but this tap adds nothing
        QVERIFY(shop.shift.started());
        QCOMPARE(shop.shift.openingFloat(), 50.1235);
        QVERIFY(shop.s.peek().lines.isEmpty());
        QCOMPARE(shop.port.snacks.last(), "Shift started — opening float 50.12 USD");
        QCOMPARE(shop.logs().last().value("amount").toDouble(), 50.1235);
        // Only after the gate is passed does the next tap add the product.
        await(shop.lines.add(prod("Tea", "12", 1)));
        QCOMPARE(shop.s.peek().lines.size(), 1);
        // The end of day counts the drawer from the float the shift started with.
        QCOMPARE(shop.shift.figures().openingFloat, 50.1235);
        // The counted drawer starts from the same float and there are no sales, so the difference
        // is 0.
        QCOMPARE(shop.shift.figures().difference(), 0.0);
    }

    void quantityButtons() {
        Shop shop;
        // line takes the name, price, quantity and kitchen-sent flag: Pho at 3 with qty 1, and Tea
        // at 1 with qty 2 already sent.
        shop.openTable(1, {line("Pho", 3, 1), line("Tea", 1, 2, true)});
        await(shop.lines.changeQty(1, +1));
        // Raising the quantity from 2 to 3 also clears kitchenSent, so the line is printed again.
        QCOMPARE(shop.s.peek().lines[1].qty, 3);
        QVERIFY(!shop.s.peek().lines[1].kitchenSent);
        await(shop.lines.changeQty(0, -1)); // 1 -> gone
        QCOMPARE(shop.s.peek().lines.size(), 1);
        const QJsonObject rec = shop.logs().last();
        QCOMPARE(rec.value("action").toString(), "reduce_qty");
        QCOMPARE(rec.value("item_name").toString(), "Pho");
        // The log records the old and new quantities as text.
        QCOMPARE(rec.value("old_value").toString(), "1");
        QCOMPARE(rec.value("new_value").toString(), "0");
        QCOMPARE(shop.actions(), QStringList{"reduce_qty"}); // + is not logged
    }

    // Each row opens a line of qty 2, sent or not and opened some minutes ago, then tries to
    // reduce it and to remove it; an empty refusal means both go through.
    void reducingIsChecked_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("refusal");
        // With change_allow off, a sales assistant is refused before anything changes.
        QTest::newRow("no permission")
            << R"({"change_allow":"0"})" << false << false << 1
            << "info: Not allowed | The store configuration does not allow \"reduce the quantity "
               "of an item\" for a sales assistant.\n\nA store manager can do it, or change it on "
               "the management web, CONFIGURATION page.";
        // A line already sent to the kitchen refuses staff but not a manager.
        QTest::newRow("sent, staff")
            << "{}" << false << true << 1
            << "info: Not allowed | This item was already sent to the kitchen.\n\nThe store "
               "configuration does not allow changing an order after kitchen printing.";
        QTest::newRow("sent, manager") << "{}" << true << true << 1 << "";
        // 11 minutes against a 10-minute limit is refused even for a manager, while 10 of 10
        // passes, so the limit is inclusive.
        QTest::newRow("11 of 10 minutes, manager")
            << R"({"change_minutes":"10"})" << true << false << 11
            << "info: Time limit passed | This order was opened 11 minutes ago.\n\nThe store "
               "configuration only allows changes within 10 minutes.";
        QTest::newRow("10 of 10 minutes")
            << R"({"change_minutes":"10"})" << false << false << 10 << "";
        QTest::newRow("approval not set, manager too")
            << R"({"change_require_password":"1"})" << true << false << 1 << kApprovalNotSet;
    }
    void reducingIsChecked() {
        QFETCH(QString, settings);
        QFETCH(bool, manager);
        QFETCH(bool, sent);
        QFETCH(int, minutes);
        QFETCH(QString, refusal);
        Shop shop(manager, StoreSettings::fromJson(settings).values());
        // The third argument of openTable is how many minutes ago the table was opened.
        shop.openTable(1, {line("Pho", 3, 2, sent)}, minutes);
        await(shop.lines.changeQty(0, -1));
        await(shop.lines.removeLine(0));
        if (refusal.isEmpty()) {
            QVERIFY(shop.s.peek().lines.isEmpty());
            QCOMPARE(shop.actions(), (QStringList{"reduce_qty", "delete_line"}));
            QCOMPARE(shop.logs().last().value("item_name").toString(), "Pho");
        } else {
            QCOMPARE(shop.s.peek().lines.first().qty, 2);
            QCOMPARE(shop.port.asked.first(), refusal);
            QVERIFY(shop.logs().isEmpty());
        }
    }

    void approvalPassword() {
        // "1234" hashed; an uppercase copy of the same hash never matches.
        const QString hash = "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4";
        Shop shop(false, {{"change_require_password", "1"}, {"change_password_sha", hash}});
        shop.openTable(1, {line("Pho", 3, 3)});
        // Approvals are answered in order: dismissed, the password with a trailing space, then the
        // password exactly; only the last one trims the quantity.
        shop.port.approvals = {std::nullopt, QStringLiteral("1234 "), QStringLiteral("1234")};
        await(shop.lines.changeQty(0, -1)); // dismissed
        await(shop.lines.changeQty(0, -1)); // not trimmed: wrong
        QCOMPARE(shop.s.peek().lines.first().qty, 3);
        // Only the wrong entry produces a snack; dismissing the prompt says nothing.
        QCOMPARE(shop.port.snacks, QStringList{"Wrong approval password"});
        await(shop.lines.changeQty(0, -1));
        QCOMPARE(shop.s.peek().lines.first().qty, 2);

        // The stored hash is now uppercase, and the check compares hash text exactly, so the same
        // password fails and the quantity stays at 2.
        shop.s.settings = StoreSettings(
            {{"change_require_password", "1"}, {"change_password_sha", hash.toUpper()}});
        shop.port.approvals = {QStringLiteral("1234")};
        await(shop.lines.changeQty(0, -1));
        QCOMPARE(shop.s.peek().lines.first().qty, 2);
    }

    // Every row edits a line of qty 3 at 2.00 with a 1.5 reduction, already sent, and types a
    // quantity, price and discount. The want columns are what the line holds afterwards, and
    // logged lists the actions recorded.
    void lineEditor_data() {
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<qint64>("wantQty");
        QTest::addColumn<double>("wantPrice");
        QTest::addColumn<double>("wantDiscount");
        QTest::addColumn<QStringList>("logged");
        // Saving values unchanged still records line_discount.
        QTest::newRow("unchanged: nothing changes")
            << false << "{}"
            << "3"
            << "2.00"
            << "1.5" << qint64(3) << 2.0 << 1.5 << QStringList{"line_discount"};
        // When the seller may not edit price or discount, both keep their values, yet
        // line_discount is still recorded.
        QTest::newRow("not allowed: price and discount stay")
            << false << R"({"seller_edit_price":"0","seller_discount":"0"})"
            << "3"
            << "9.00"
            << "7" << qint64(3) << 2.0 << 1.5 << QStringList{"line_discount"};
        // For a manager, an emptied discount saves the reduction as 0, and only the price change
        // is logged.
        QTest::newRow("manager is allowed")
            << true << R"({"seller_edit_price":"0","seller_discount":"0"})"
            << "3"
            << "2.5"
            << "" << qint64(3) << 2.5 << 0.0 << QStringList{"price_override"};
        QTest::newRow("comma as the decimal mark")
            << false << "{}"
            << "3"
            << "2,50"
            << "1,5" << qint64(3) << 2.5 << 1.5 << QStringList{"price_override", "line_discount"};
        // A typed 0 is saved as 1 and skips the reduction check even with change_allow off; the
        // quantity changed, so the line is no longer sent.
        QTest::newRow("typed 0 gives 1 without a check")
            << false << R"({"change_allow":"0"})"
            << "0"
            << "2.00"
            << "2" << qint64(1) << 2.0 << 2.0 << QStringList{"line_discount"};
        // An empty quantity keeps 3, but an empty discount clears the reduction to 0, with nothing
        // logged.
        QTest::newRow("unparsable quantity keeps the old one")
            << false << "{}"
            << ""
            << "2.00"
            << "" << qint64(3) << 2.0 << 0.0 << QStringList{};
        QTest::newRow("unparsable price: nothing saved")
            << false << "{}"
            << "2"
            << "2.5.0"
            << "1" << qint64(3) << 2.0 << 1.5 << QStringList{};
        // An unparsable discount aborts the whole save with a snack instead of counting as 0.
        QTest::newRow("unparsable discount: nothing saved, never 0")
            << false << "{}"
            << "2"
            << "2.00"
            << "abc" << qint64(3) << 2.0 << 1.5 << QStringList{};
        // Lowering 3 to 2 needs change_allow, so the refusal discards the price change as well.
        QTest::newRow("reduction refused: nothing saved")
            << false << R"({"change_allow":"0"})"
            << "2"
            << "5"
            << "" << qint64(3) << 2.0 << 1.5 << QStringList{};
    }
    void lineEditor() {
        QFETCH(bool, manager);
        QFETCH(QString, settings);
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(QString, discount);
        QFETCH(qint64, wantQty);
        QFETCH(double, wantPrice);
        QFETCH(double, wantDiscount);
        QFETCH(QStringList, logged);
        Shop shop(manager, StoreSettings::fromJson(settings).values());
        CartLine l = line("Pho", 2, 3, true);
        l.reduction = 1.5;
        l.note = QStringLiteral("less spicy");
        shop.openTable(1, {l});
        // The note is typed with surrounding spaces; a saved note comes back trimmed.
        shop.port.lineEdits.push_back(LineEditorAnswer{LineEditorAnswer::Kind::save, qty,
                                                       "  less spicy, Takeaway ", discount, price});
        await(shop.lines.editLine(0));
        const LineEditorAsk ask = *shop.port.lastLineEdit;
        QCOMPARE(ask.qty, "3");
        QCOMPARE(ask.discount, "1.5"); // as stored: saving it unchanged keeps 1.5
        QCOMPARE(ask.price, "2.00");
        QCOMPARE(ask.note, "less spicy");
        const CartLine& after = shop.s.peek().lines.first();
        QCOMPARE(after.qty, wantQty);
        QCOMPARE(after.price, wantPrice);
        QCOMPARE(after.reduction, wantDiscount);
        // The note and sent flag are checked only when something was saved; the line stays sent
        // only if its quantity is still 3.
        if (wantQty != 3 || wantPrice != 2.0 || wantDiscount != 1.5 || !logged.isEmpty()) {
            QCOMPARE(after.note, "less spicy, Takeaway");
            QCOMPARE(after.kitchenSent, wantQty == 3);
        }
        QCOMPARE(shop.actions(), logged);
        // Rows tagged as unparsable with nothing saved expect one "is not a number" snack; the
        // unparsable-quantity row expects none.
        const bool refused = QString(QTest::currentDataTag()).contains("unparsable ") &&
                             QString(QTest::currentDataTag()).contains("nothing saved");
        QCOMPARE(shop.port.snacks.filter("is not a number").size(), refused ? 1 : 0);
        // When a price change is logged it is this edit's first record, found by counting back
        // from the end by the number of logged actions.
        if (logged.value(0) == "price_override") {
            const QJsonObject rec = shop.logs().value(shop.logs().size() - logged.size());
            QCOMPARE(rec.value("old_value").toString(), "2.00");
            QCOMPARE(rec.value("new_value").toString(), "2.50");
            QCOMPARE(rec.value("item_name").toString(), "Pho");
        }
    }

    void lineEditorRemovesOrCloses() {
        Shop shop;
        shop.openTable(1, {line("Pho", 2), line("Tea", 1)});
        // The first edit is dismissed and changes nothing; the second answers remove, which
        // deletes the line and logs its name.
        shop.port.lineEdits = {std::nullopt,
                               LineEditorAnswer{.kind = LineEditorAnswer::Kind::remove}};
        await(shop.lines.editLine(1));
        QCOMPARE(shop.s.peek().lines.size(), 2);
        await(shop.lines.editLine(1));
        QCOMPARE(shop.s.peek().lines.size(), 1);
        QCOMPARE(shop.logs().last().value("item_name").toString(), "Tea");
    }

    // Each typed text goes to both the discount editor and the VAT editor. disc and vat are the
    // stored values afterwards, starting from a discount of 7.25 and no VAT on the order, with the
    // store's VAT at 7.5.
    void orderDiscountAndVat_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<double>>("disc");
        QTest::addColumn<std::optional<double>>("vat");
        QTest::addColumn<QString>("logged"); // empty: refused, nothing logged
        using D = std::optional<double>;
        // Values above 100 are capped at 100.
        QTest::newRow("150") << "150" << D(100.0) << D(100.0) << "100.0%";
        QTest::newRow("12.5") << "12.5" << D(12.5) << D(12.5) << "12.5%";
        QTest::newRow("comma mark") << "10,5" << D(10.5) << D(10.5) << "10.5%";
        // Blank input saves 0 rather than being refused.
        QTest::newRow("emptied") << " " << D(0.0) << D(0.0) << "0.0%";
        // Refused rows keep the discount at 7.25 and leave the order's VAT unset.
        QTest::newRow("minus refused") << "-5" << D(7.25) << D() << "";
        QTest::newRow("text refused") << "ten" << D(7.25) << D() << "";
        QTest::newRow("two marks refused") << "1.0,5" << D(7.25) << D() << "";
    }
    void orderDiscountAndVat() {
        QFETCH(QString, typed);
        QFETCH(std::optional<double>, disc);
        QFETCH(std::optional<double>, vat);
        QFETCH(QString, logged);
        Shop shop(false, {{"vat_on", "1"}, {"vat_value", "7.5"}});
        TableOrder& o = shop.openTable(1, {line("Pho", 10)});
        o.disc = 7.25;
        shop.port.numbers = {typed, typed};
        await(shop.edits.editDiscount());
        // Both editors show the stored value as written, decimals and all.
        QCOMPARE(shop.port.lastNumber->text, "7.25");
        QCOMPARE(shop.port.lastNumber->suffix, "%");
        QCOMPARE(shop.s.peek().disc, disc);
        await(shop.edits.editVat());
        QCOMPARE(shop.port.lastNumber->text, "7.5");
        // The VAT editor shows the store's 7.5 because the order has no VAT of its own.
        QCOMPARE(shop.port.lastNumber->hint, "vd: 10");
        QCOMPARE(shop.s.peek().vat, vat);
        const auto logs = shop.logs();
        if (logged.isEmpty()) {
            QVERIFY(logs.isEmpty());
            // Each refused editor shows one snack, and its text is built by refusedNumber from
            // what was typed.
            QCOMPARE(shop.port.snacks.size(), 2);
            QCOMPARE(shop.port.snacks.first(), refusedNumber(typed));
            return;
        }
        QCOMPARE(logs[0].value("action").toString(), "discount_override");
        QCOMPARE(logs[0].value("new_value").toString(), logged);
        QCOMPARE(logs[1].value("action").toString(), "vat_override");
        QCOMPARE(logs[1].value("new_value").toString(), logged);
    }

    // A surcharge takes either decimal mark; a negative one lowers the total like a discount
    // and needs the same permission.
    void surcharge_data() {
        // stored is the surcharge after the edit, starting from 1; askedPermission says whether
        // the refusal naming "a negative surcharge" was shown.
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("askedPermission");
        QTest::newRow("comma mark") << false << "{}"
                                    << "2,50" << 2.5 << false;
        QTest::newRow("point mark") << false << "{}"
                                    << "2.50" << 2.5 << false;
        // Two commas are not a number, so the 1 stays.
        QTest::newRow("not a number: kept") << false << "{}"
                                            << "2,5,0" << 1.0 << false;
        QTest::newRow("negative, may discount") << false << "{}"
                                                << "-1,5" << -1.5 << false;
        // Without discount permission, a negative surcharge is refused and the 1 stays.
        QTest::newRow("negative, may not discount") << false << R"({"seller_discount":"0"})"
                                                    << "-1.5" << 1.0 << true;
        QTest::newRow("negative, manager") << true << R"({"seller_discount":"0"})"
                                           << "-1.5" << -1.5 << false;
        // A positive surcharge needs no discount permission.
        QTest::newRow("positive, may not discount") << false << R"({"seller_discount":"0"})"
                                                    << "3" << 3.0 << false;
    }
    void surcharge() {
        QFETCH(bool, manager);
        QFETCH(QString, settings);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(bool, askedPermission);
        Shop shop(manager, StoreSettings::fromJson(settings).values());
        TableOrder& o = shop.openTable(1, {line("Pho", 10)});
        o.surcharge = 1;
        shop.port.numbers = {typed};
        await(shop.edits.editSurcharge());
        // The editor shows the current surcharge of 1 with two decimals.
        QCOMPARE(shop.port.lastNumber->text, "1.00");
        QCOMPARE(shop.s.peek().surcharge, stored);
        QCOMPARE(shop.port.asked.filter("\"a negative surcharge\"").size(),
                 askedPermission ? 1 : 0);
        // Whatever its sign, a surcharge shows under the lines and the figures add up.
        const BillFigures f = shop.s.figures();
        const QList<SummaryRow> rows = orderSummary(f);
        const auto shown = std::find_if(rows.cbegin(), rows.cend(),
                                        [](const SummaryRow& r) { return r.label == "Surcharge"; });
        QVERIFY(shown != rows.cend());
        QCOMPARE(shown->value, m2(stored));
        // The surcharge is added after the reduction and before VAT, whatever its sign.
        QCOMPARE(f.total, f.subtotal - f.reduction + f.surcharge + f.vatVal);
    }

    // With seller_discount and seller_edit_note off, all three editors are refused. VAT is refused
    // too, though no VAT setting is off, so seller_discount also covers VAT.
    void orderEditsAreChecked() {
        Shop shop(false, {{"seller_discount", "0"}, {"seller_edit_note", "0"}});
        shop.openTable(1, {line("Pho", 10)});
        await(shop.edits.editDiscount());
        await(shop.edits.editVat());
        await(shop.edits.editOrderNote());
        QCOMPARE(shop.port.asked.size(), 3);
        QVERIFY(shop.port.asked[0].contains("\"discount\""));
        QVERIFY(shop.port.asked[1].contains("\"change VAT\""));
        QVERIFY(shop.port.asked[2].contains("\"edit the order note\""));

        // A table opened 30 minutes ago under a 10-minute limit is refused by the time check
        // before any number is asked, so asked holds only that refusal.
        Shop late(false, {{"change_minutes", "10"}});
        late.openTable(1, {line("Pho", 10)}, 30);
        await(late.edits.editVat());
        QVERIFY(late.port.asked.first().startsWith("info: Time limit passed"));
        QCOMPARE(late.port.asked.size(), 1);
    }

    void removingTheCustomer() {
        Shop shop;
        shop.openTable(1, {line("Pho", 10)});
        shop.s.book.order(1).customer = QStringLiteral("Hoa");
        // Earlier changes are cleared, so only removeCustomer's own change is counted.
        shop.changed.clear();
        shop.edits.removeCustomer();
        QVERIFY(!shop.s.peek().customer);
        QCOMPARE(shop.s.peek().lines.size(), 1);
        QCOMPARE(shop.changed, QList<qint64>{1}); // saved and shared like any change
        shop.edits.removeCustomer();
        QCOMPARE(shop.changed, QList<qint64>{1}); // nothing to remove: no change
    }

    void surchargeNoteAndNotices() {
        Shop shop;
        shop.openTable(1, {line("Pho", 10)});
        shop.port.numbers = {QStringLiteral("-2")};
        await(shop.edits.editSurcharge());
        // No surcharge is set yet, so the editor starts empty.
        QCOMPARE(shop.port.lastNumber->text, "");
        QVERIFY(shop.port.lastNumber->allowMinus); // a negative surcharge is a reduction
        // 10 − 2 = 8: the negative surcharge lowers the total.
        QCOMPARE(shop.s.figures().total, 8.0);
        shop.port.texts = {QStringLiteral("  VIP guest \n")};
        await(shop.edits.editOrderNote());
        QCOMPARE(shop.port.lastText->maxLines, 3);
        // The note is trimmed of its surrounding spaces and newline.
        QCOMPARE(shop.s.peek().note, "VIP guest");
        // A split dialog closed without a plan changes and records nothing.
        shop.port.splits = {std::nullopt};
        await(shop.edits.splitBill());
        QCOMPARE(shop.port.asked.last(), "split: Table 1, 1 lines");
        QCOMPARE(shop.s.peek().lines.size(), 1);
        // Only the surcharge and the note are logged; the cancelled split adds nothing.
        QCOMPARE(shop.actions(), (QStringList{"surcharge", "order_note"}));
        const auto logs = shop.logs();
        QCOMPARE(logs[0].value("amount").toDouble(), -2.0);
        QCOMPARE(logs[1].value("new_value").toString(), "VIP guest");

        // Table 2 is opened with no lines, so the split stops with a "No items" snack.
        shop.openTable(2);
        await(shop.edits.splitBill());
        QCOMPARE(shop.port.snacks.last(), "No items");
    }

    void customerReturn() {
        Shop shop;
        // With default settings, returns are answered with an info message that they are not
        // switched on.
        await(shop.edits.returnGoods());
        QVERIFY(shop.port.asked.last().startsWith("info: Return | Returns are not switched on "
                                                  "yet."));
        // With void_allow off, the permission refusal comes first and nothing is logged.
        Shop refused(false, {{"void_allow", "0"}});
        await(refused.edits.returnGoods());
        QVERIFY(refused.port.asked.last().contains("\"change a paid order\""));
        QVERIFY(refused.logs().isEmpty());
    }

    void onScreenKeyboard() {
        Shop shop;
        shop.edits.openKeyboard();
        // The keyboard is first started directly.
        QCOMPARE(shop.launcher.started, QStringList{"osk.exe"});
        // When both launches fail, the start through cmd is tried after the direct one, and the
        // snack reports the direct launch's error.
        shop.launcher.failing = QStringList{"osk.exe", "cmd"};
        shop.launcher.started.clear();
        shop.edits.openKeyboard();
        QCOMPARE(shop.launcher.started, (QStringList{"osk.exe", "cmd /c start osk.exe"}));
        QCOMPARE(shop.port.snacks.last(),
                 "Could not open the on-screen keyboard: osk.exe: not found");
    }
};

QObject* makeOrderLinesTest() {
    return new TestOrderLines;
}
#include "tst_order_lines.moc"
