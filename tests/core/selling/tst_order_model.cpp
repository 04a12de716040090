/*
 * Tests the order model's plain functions with Qt Test data-driven slots: money rounding, bill
 * figures from an order and store settings, the order's JSON document written and read back, the
 * draft sent to the server, orders rebuilt from server records, the bill template's key/text list
 * and order code numbering. Each *_data slot builds rows that QFETCH hands to the slot of the same
 * name, so a new case is a new row with every column filled. The line helper keeps ids and names
 * fixed, so only price, quantity, reduction and note vary.
 */
#include "test_env.h"

#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "selling/order_model.h"
#include "shell/session.h"
#include "sync/store_settings.h"

#include <QJsonDocument>

using namespace kivora;

namespace {
// CartLine is filled in aggregate order, as the document test's JSON shows: product id, variation
// id, name, category, price, qty, reduction, note, kitchen-sent. Lines built here are never marked
// as sent to the kitchen.
CartLine line(double price, qint64 qty, double reduction = 0, const QString& note = {}) {
    return {"1001", "5001", "Phở bò", "Phở", price, qty, reduction, note, false};
}
} // namespace

class TestOrderModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // roundMoney keeps four decimals and rounds halves away from zero, so 1.00005 gives 1.0001 and
    // -1.00005 gives -1.0001. 0.1 + 0.2 must compare equal to 0.3 afterwards.
    void rounding_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("rounded");
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << 0.3;
        QTest::newRow("half up") << 1.00005 << 1.0001;
        QTest::newRow("half away from zero, negative") << -1.00005 << -1.0001;
        QTest::newRow("four decimals kept") << 2.5555 << 2.5555;
    }
    void rounding() {
        QFETCH(double, x);
        QFETCH(double, rounded);
        QCOMPARE(roundMoney(x), rounded);
        // rielShown multiplies dollars by 4000 and rounds to whole riel, so 2.55 gives 10200.
        // 0.000125 gives exactly 0.5 riel, which becomes 1.
        QCOMPARE(rielShown(2.55), qint64(10200));
        QCOMPARE(rielShown(0.000125), qint64(1)); // 0.5 riel rounds away from zero
    }

    // A zero discount or surcharge and an empty VAT override mean the order field stays unset, so
    // most rows test the unset path.
    void billArithmetic_data() {
        QTest::addColumn<QList<CartLine>>("lines");
        QTest::addColumn<double>("disc");
        QTest::addColumn<double>("surcharge");
        QTest::addColumn<QString>("vatOverride"); // "" none
        QTest::addColumn<QString>("settings");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("reduction");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("total");
        QTest::newRow("plain") << QList<CartLine>{line(1.10, 2), line(0.35, 1)} << 0.0 << 0.0 << ""
                               << "{}" << 2.55 << 0.0 << 0.0 << 2.55;
        // 12.5 × 2 = 25. The reduction is the line's 1.00 plus 10 % of 25, so 3.50. Taking the
        // discount on 24 would give 3.40 instead. Before tax is 25 - 3.5 + 2 = 23.50, VAT at 10 %
        // is 2.35, and the total is 25.85.
        QTest::newRow("discount, line discount, surcharge, VAT")
            << QList<CartLine>{line(12.5, 2, 1.0)} << 10.0 << 2.0 << "10"
            << "{}" << 25.0 << 3.5 << 2.35 << 25.85;
        QTest::newRow("store VAT")
            << QList<CartLine>{line(10, 1)} << 0.0 << 0.0 << ""
            << R"({"vat_on":1,"vat_value":"8"})" << 10.0 << 0.0 << 0.8 << 10.8;
        // An order VAT of 0 is set, not unset, so it replaces the store's 8 %. This is why "none"
        // in the override column is the empty string.
        QTest::newRow("override of 0 wins")
            << QList<CartLine>{line(10, 1)} << 0.0 << 0.0 << "0"
            << R"({"vat_on":1,"vat_value":"8"})" << 10.0 << 0.0 << 0.0 << 10.0;
        // A VAT value that is not a number yields no VAT rather than making the settings unusable.
        QTest::newRow("bad VAT value")
            << QList<CartLine>{line(10, 1)} << 0.0 << 0.0 << ""
            << R"({"vat_on":true,"vat_value":"x"})" << 10.0 << 0.0 << 0.0 << 10.0;
        // A line reduction larger than the line is not clamped: 1 - 3 gives a total of -2.
        QTest::newRow("negative total") << QList<CartLine>{line(1, 1, 3)} << 0.0 << 0.0 << ""
                                        << "{}" << 1.0 << 3.0 << 0.0 << -2.0;
        QTest::newRow("0.1 + 0.2")
            << QList<CartLine>{line(0.1, 1), line(0.2, 1)} << 0.0 << 0.0 << ""
            << "{}" << 0.3 << 0.0 << 0.0 << 0.3;
    }
    void billArithmetic() {
        QFETCH(QList<CartLine>, lines);
        QFETCH(double, disc);
        QFETCH(double, surcharge);
        QFETCH(QString, vatOverride);
        QFETCH(QString, settings);
        QFETCH(double, subtotal);
        QFETCH(double, reduction);
        QFETCH(double, vat);
        QFETCH(double, total);
        TableOrder o;
        o.lines = lines;
        if (disc)
            o.disc = disc;
        if (surcharge)
            o.surcharge = surcharge;
        // Only non-empty text is converted, so "0" sets a zero override while "" leaves the field
        // unset.
        if (!vatOverride.isEmpty())
            o.vat = vatOverride.toDouble();
        const BillFigures f = BillFigures::of(o, StoreSettings::fromJson(settings));
        QCOMPARE(f.subtotal, subtotal);
        QCOMPARE(f.reduction, reduction);
        QCOMPARE(f.vatVal, vat);
        QCOMPARE(f.total, total);
        // Rows with no surcharge read 0 from the data here, even though the order's surcharge was
        // left unset.
        QCOMPARE(f.beforeTax, roundMoney(subtotal - reduction + surcharge));
    }

    void documentRoundTrip() {
        TableOrder o;
        // The second line is marked as sent to the kitchen and has an empty category, so the round
        // trip also covers non-default values.
        o.lines = {line(4.5, 2, 0.5, "ít hành"), {"x-1", "v", "Trà", "", 1, 1, 0, "", true}};
        o.code = "DH.250314.3.2.00042";
        o.openedAt = QDateTime::fromMSecsSinceEpoch(1741939200123);
        o.openedBy = 8;
        o.disc = 10;
        o.customer = "Chị Hoa";
        o.guests = 4;
        o.serving = true;
        o.notPushed = true;
        const QByteArray doc = toDocument(o);
        QVERIFY(doc.startsWith(
            R"({"code":"DH.250314.3.2.00042","uuid":null,"openedAt":1741939200123,"nv":8,"chuaDay":true,"disc":10,"surcharge":null,"vat":null,"note":null,"customer":"Chị Hoa","guests":4,"serving":true,"lines":[{"productId":"1001","variationId":"5001","name":"Phở bò","category":"Phở","price":4.5,"qty":2,"reduction":0.5,"note":"ít hành","kitchenSent":false})"));
        // The second argument is only the fallback opening time, which this document does not
        // need.
        QCOMPARE(fromDocument(QString::fromUtf8(doc), 0), o);
    }

    void readingDocumentsBack() {
        // Missing opening time: the save time; defaults for the optional line fields.
        const auto t = fromDocument(
            R"({"lines":[{"productId":"1","variationId":"2","name":"A","price":1.5,"qty":2}],"serving":"true","nv":8.7})",
            5000);
        QVERIFY(t.has_value());
        // The fallback is in milliseconds since the epoch: 5000 becomes openedAt when the document
        // has none.
        QCOMPARE(t->openedAt->toMSecsSinceEpoch(), 5000);
        // A fractional staff number is accepted and truncated, 8.7 to 8. A fractional guests count
        // is rejected below.
        QCOMPARE(t->openedBy, 8);
        QVERIFY(!t->serving); // only exactly true counts
        QCOMPARE(t->lines[0].category, "");
        QVERIFY(!t->lines[0].kitchenSent);
        // Each of these rejects the whole document: malformed JSON, a non-string code, a numeric
        // productId, a string price, 2.5 guests, and lines given as an object instead of an array.
        for (const char* bad :
             {"{oops", R"({"code":5})", R"({"lines":[{"productId":1}]})",
              R"({"lines":[{"productId":"1","variationId":"2","name":"A","price":"1","qty":1}]})",
              R"({"guests":2.5})", R"({"lines":{}})"})
            QVERIFY2(!fromDocument(bad, 0).has_value(), bad);
    }

    void draftForTheServer() {
        TableOrder o;
        o.lines = {line(4.5, 2, 1.0, "ít hành"), {"abc", "v-9", "Trà", "", 1.25, 1, 0, "", false}};
        o.disc = 50;
        o.surcharge = 3;
        o.vat = 10;
        o.note = "no ice";
        // The draft's totals use only line prices, quantities and line reductions: 4.5 × 2 + 1.25
        // = 10.25, less 1.00 = 9.25. The order's discount of 50, surcharge of 3 and VAT of 10 do
        // not appear, and tax_amount is 0.
        const QByteArray d = draftOrder(o, 7, QDateTime(QDate(2025, 3, 14), QTime(10, 0)));
        // Ids that read as integers go out as JSON numbers ("1001" becomes 1001), while others
        // such as "abc" stay strings. The table number becomes "Table 7" and an unset customer
        // becomes null.
        QCOMPARE(
            d,
            QByteArray(
                R"({"status":"draft","transaction_date":"2025-03-14 10:00:00","table_name":"Table 7",)"
                R"("customer_name":null,"order_note":"no ice","final_total":9.25,"total_before_tax":9.25,"tax_amount":0,)"
                R"("items":[{"product_id":1001,"variation_id":5001,"quantity":2,"unit_price":4.5,"unit_price_inc_tax":4.5,"item_tax":0,"tax_id":null,"note":"ít hành"},)"
                R"({"product_id":"abc","variation_id":"v-9","quantity":1,"unit_price":1.25,"unit_price_inc_tax":1.25,"item_tax":0,"tax_id":null,"note":""}]})"));
    }

    void serverTables() {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1741939200000);
        const QJsonObject rec =
            QJsonDocument::fromJson(R"({"table_no":12,"uuid":"u-1","order_code":"DH.1.00009",
            "mo_luc":"2025-03-14 09:30:00","ghi_chu":"vip","items":[{"product_id":1001,"variation_id":5001,
            "name":"Phở bò","unit_price":4.5,"quantity":2.9,"note":"x"}]})")
                .object();
        // Record keys map onto the order: order_code to code, mo_luc to openedAt and ghi_chu to
        // note. A quantity of 2.9 is truncated to 2, and a numeric product_id becomes the string
        // "1001".
        const auto t = fromServerRecord(rec, now);
        QVERIFY(t.has_value());
        QCOMPARE(t->tableNo, 12);
        const auto order = fromDocument(QString::fromUtf8(t->document), 0);
        QVERIFY(order.has_value());
        QCOMPARE(order->uuid, QStringLiteral("u-1"));
        QCOMPARE(order->code, QStringLiteral("DH.1.00009"));
        QCOMPARE(order->note, QStringLiteral("vip"));
        QCOMPARE(order->openedAt, QDateTime(QDate(2025, 3, 14), QTime(9, 30)));
        QCOMPARE(order->lines[0].qty, 2);
        QCOMPARE(order->lines[0].productId, "1001");
        // Lines taken from the server count as already sent to the kitchen, and the order as
        // already pushed.
        QVERIFY(order->lines[0].kitchenSent);
        QVERIFY(!order->notPushed);
        // A table_no given as a string, or an empty items array, rejects the whole record.
        QVERIFY(!fromServerRecord(
            QJsonObject{{"table_no", "3"}, {"items", QJsonArray{QJsonObject{}}}}, now));
        QVERIFY(!fromServerRecord(QJsonObject{{"table_no", 3}, {"items", QJsonArray{}}}, now));
        // Without mo_luc, the opening time falls back to the now argument.
        QJsonObject noTime = rec;
        noTime.remove("mo_luc");
        QCOMPARE(
            fromDocument(QString::fromUtf8(fromServerRecord(noTime, now)->document), 0)->openedAt,
            now);
    }

    void billValues() {
        QTemporaryDir dir;
        SettingsPreferences prefs(dir.filePath("p.ini"));
        MemorySecretStore secrets;
        test::FakeClock clock;
        // A temporary preferences file and in-memory secrets back the session, so saveStaffName
        // supplies the "staff" value.
        Session session(prefs, secrets, clock);
        session.saveStaffName("Lan");
        TableOrder o;
        o.lines = {line(12.5, 2, 1.0)};
        o.disc = 10;
        o.surcharge = 2;
        o.vat = 10;
        o.code = "DH.9";
        o.openedAt = QDateTime(QDate(2026, 3, 5), QTime(14, 0));
        const QDateTime now(QDate(2026, 3, 5), QTime(14, 30));
        // The result is an ordered list of key/text pairs. Later checks index it by position (3 is
        // invoice_no, 9 is surcharge, the last is change), so the key order checked next is relied
        // on.
        const auto values = billTemplateValues(o, 7, StoreSettings(), session, now);
        QStringList keys, texts;
        for (const auto& [k, v] : values) {
            keys << k;
            texts << v;
        }
        QCOMPARE(keys, (QStringList{"customer", "date", "staff", "invoice_no", "table", "checkin",
                                    "total_qty", "product_amount", "reduction", "surcharge", "vat",
                                    "grand_total", "converted", "tendered", "change"}));
        // The figures match the billArithmetic VAT row. Converted is 25.85 × 4000 = 103400 riel.
        // The date uses now and checkin uses the opening time. Tendered and change stay empty when
        // nothing was paid.
        QCOMPARE(texts,
                 (QStringList{"", "05/03/2026 14:30", "Lan", "DH.9", "Table 7", "05/03 14:00", "2",
                              "25.00", "3.50", "2.00", "2.35", "25.85 USD", "103400 KHR", "", ""}));
        // A paid order's bill names its invoice, not its order code, and the cash in the
        // currency it was paid in.
        const auto paid = [&](const PaidBill& p) {
            QHash<QString, QString> out;
            for (const auto& [k, v] :
                 billTemplateValues(o, 7, StoreSettings(), session, now, std::nullopt, p))
                out.insert(k, v);
            return out;
        };
        // Dollar cash prints with two decimals: 30 tendered against 25.85 leaves 4.15.
        const auto dollars = paid({.invoiceNo = "BL.260305.3.1.00012",
                                   .currency = "USD",
                                   .tendered = 30,
                                   .change = 4.15});
        QCOMPARE(dollars.value("invoice_no"), "BL.260305.3.1.00012");
        QCOMPARE(dollars.value("tendered"), "30.00 USD");
        QCOMPARE(dollars.value("change"), "4.15 USD");
        // Riel prints as whole numbers: 104000 tendered against 103400 due leaves 600.
        const auto riel = paid({.invoiceNo = "BL.260305.3.1.00013",
                                .currency = "KHR",
                                .tendered = 104000,
                                .change = 600});
        QCOMPARE(riel.value("tendered"), "104000 KHR");
        QCOMPARE(riel.value("change"), "600 KHR");
        // A negative surcharge is printed: it is why the total is lower.
        TableOrder lower = o;
        lower.surcharge = -1.5;
        QCOMPARE(billTemplateValues(lower, 7, StoreSettings(), session, now)[9].second, "-1.50");
        // An explicit invoice number argument fills invoice_no. With neither that nor an order
        // code, it prints "-".
        QCOMPARE(billTemplateValues(TableOrder{}, 1, StoreSettings(), session, now,
                                    QStringLiteral("BL.1"))[3]
                     .second,
                 "BL.1");
        QCOMPARE(billTemplateValues(TableOrder{}, 1, StoreSettings(), session, now)[3].second, "-");
        QCOMPARE(billTemplateValues(TableOrder{}, 1, StoreSettings(), session, now).last().second,
                 "");
    }

    void orderCodes() {
        OrderCodes codes;
        const QDateTime day(QDate(2024, 1, 31), QTime(12, 0));
        // The counter starts at 1 and each next call takes one number, so the seventh code ends in
        // 00007, zero-padded to five digits.
        for (int i = 0; i < 6; ++i)
            codes.next(day, 3, 2);
        QCOMPARE(codes.next(day, 3, 2), "DH.240131.3.2.00007");
        // raiseTo reads a code's trailing number and moves the counter up to it. Lower numbers and
        // codes without digits leave it alone, so the next code ends in 00043.
        codes.raiseTo("DH.250314.3.2.00042");
        codes.raiseTo("DH.250314.3.2.00005"); // never lowered
        codes.raiseTo("no digits");
        // Missing values for the two numbers that 3 and 2 filled above are written as 0.
        QCOMPARE(codes.next(day, std::nullopt, std::nullopt), "DH.240131.0.0.00043");
    }
};

// Returns a new parentless test object; the caller owns it.
QObject* makeOrderModelTest() {
    return new TestOrderModel;
}
#include "tst_order_model.moc"
