/*
 * Checks how StoreSettings reads a store's settings JSON. Empty or unreadable text, and text that
 * is not an object, fall back to defaults. Each value is kept as text, and the typed getters
 * (flags, integers, paper size, the reduction blocker) interpret that text. Each data-driven slot
 * takes its rows from the matching _data table, as QtTest requires.
 */
#include "test_env.h"

#include "sync/store_settings.h"

using namespace kivora;

class TestStoreSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Blank, malformed, array and empty-object text all give an empty StoreSettings whose getters
    // return the same defaults.
    void defaultsWithNoSettings() {
        for (const QString& text : {QString(), QStringLiteral("  "), QStringLiteral("{oops"),
                                    QStringLiteral("[1,2]"), QStringLiteral("{}")}) {
            const StoreSettings s = StoreSettings::fromJson(text);
            QVERIFY(s.isEmpty());
            QVERIFY(!s.vatOn());
            QCOMPARE(s.currency(), "USD");
            QCOMPARE(s.paper(), "K80");
            QVERIFY(s.mayDiscount() && s.mayEditPrice() && s.mayChangeOpenOrders() &&
                    s.mayViewOrders());
            QCOMPARE(s.changeMinutes(), 0);
            QVERIFY(!s.changeNeedsPassword());
            QVERIFY(!s.requiresShiftStart());
            QCOMPARE(s.invoiceCopies(), 1);
            QCOMPARE(s.kitchenCopies(), 1);
            QVERIFY(s.splitKitchenPrint());
            QVERIFY(s.acceptsBankTransfer() && !s.acceptsPrepaid());
        }
    }

    void valuesBecomeText_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << R"({"k":"abc"})"
                                << "abc";
        QTest::newRow("integer") << R"({"k":1})"
                                 << "1";
        QTest::newRow("fraction") << R"({"k":2.5})"
                                  << "2.5";
        // A number keeps the text it was written with, so 1.0 stays "1.0" rather than "1".
        QTest::newRow("one point zero") << R"({"k":1.0})"
                                        << "1.0";
        // This value is above 2^53, so all digits surviving shows the text is not passed through a
        // double.
        QTest::newRow("big integer") << R"({"k":90071992547409931})"
                                     << "90071992547409931";
        QTest::newRow("true") << R"({"k":true})"
                              << "true";
        // JSON null becomes the text "null", not an empty string.
        QTest::newRow("null") << R"({"k":null})"
                              << "null";
        // A nested object becomes compact JSON text, with the space after the colon dropped.
        QTest::newRow("nested") << R"({"k": {"a":1}})"
                                << R"({"a":1})";
    }
    void valuesBecomeText() {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(StoreSettings::fromJson(json).values().value("k"), text);
    }

    void readingRules_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("vatOn");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<qint64>("expectedInteger");
        // vat_on is on for 1, true and "TRUE" (case ignored) but off for "yes". integer("x", 9)
        // parses "1" and "7", but "2.5", "abc", "" and null fall back to 9. text("x", "dflt")
        // falls back only for the empty string; null reads as "null".
        QTest::newRow("number 1") << R"({"vat_on":1,"x":1})" << true << "1" << qint64(1);
        QTest::newRow("boolean true") << R"({"vat_on":true,"x":"7"})" << true << "7" << qint64(7);
        QTest::newRow("text TRUE")
            << R"({"vat_on":"TRUE","x":"2.5"})" << true << "2.5" << qint64(9);
        QTest::newRow("text yes") << R"({"vat_on":"yes","x":"abc"})" << false << "abc" << qint64(9);
        QTest::newRow("empty string") << R"({"vat_on":"","x":""})" << false << "dflt" << qint64(9);
        QTest::newRow("null") << R"({"vat_on":null,"x":null})" << false << "null" << qint64(9);
    }
    void readingRules() {
        QFETCH(QString, json);
        QFETCH(bool, vatOn);
        QFETCH(QString, expectedText);
        QFETCH(qint64, expectedInteger);
        const StoreSettings s = StoreSettings::fromJson(json);
        QCOMPARE(s.vatOn(), vatOn);
        QCOMPARE(s.text("x", "dflt"), expectedText);
        QCOMPARE(s.integer("x", 9), expectedInteger);
        // An empty value reads as the default of bat() too.
        QCOMPARE(StoreSettings::fromJson(R"({"seller_discount":""})").mayDiscount(), true);
    }

    void paperSize_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("expected");
        // Only "58mm" and "58" give K58; "80", and even "K58", give K80.
        QTest::newRow("58mm") << "58mm"
                              << "K58";
        QTest::newRow("58") << "58"
                            << "K58";
        QTest::newRow("80") << "80"
                            << "K80";
        QTest::newRow("K58") << "K58"
                             << "K80";
    }
    void paperSize() {
        QFETCH(QString, paper);
        QFETCH(QString, expected);
        // StoreSettings built directly from a key/value map, not from JSON text.
        QCOMPARE(StoreSettings({{"sell_paper", paper}}).paper(), expected);
    }

    void whatBlocksReducing_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("expected");
        // "-" stands for no blocker. With no settings, a line already sent to the kitchen blocks a
        // non-manager, while a manager passes even with change_allow "0" and a sent line.
        // change_after_kitchen "1" lifts the kitchen block. The minute limit includes its end: 15
        // of 15 passes, but 16 blocks even a manager.
        QTest::newRow("free") << "{}" << false << false << qint64(500) << "-";
        QTest::newRow("kitchen by default") << "{}" << true << false << qint64(0) << "kitchen";
        QTest::newRow("no permission")
            << R"({"change_allow":"0"})" << false << false << qint64(0) << "permission";
        QTest::newRow("manager ignores permission")
            << R"({"change_allow":"0"})" << true << true << qint64(0) << "-";
        QTest::newRow("kitchen") << R"({"change_after_kitchen":"0"})" << true << false << qint64(0)
                                 << "kitchen";
        QTest::newRow("kitchen allowed")
            << R"({"change_after_kitchen":"1"})" << true << false << qint64(0) << "-";
        QTest::newRow("15 of 15 minutes")
            << R"({"change_minutes":15})" << false << true << qint64(15) << "-";
        QTest::newRow("16 of 15, manager too")
            << R"({"change_minutes":15})" << false << true << qint64(16) << "time_limit";
    }
    void whatBlocksReducing() {
        QFETCH(QString, json);
        QFETCH(bool, sent);
        QFETCH(bool, manager);
        QFETCH(qint64, minutes);
        QFETCH(QString, expected);
        QCOMPARE(
            StoreSettings::fromJson(json).reductionBlocker(sent, manager, minutes).value_or("-"),
            expected);
    }
};

// Returns a new parentless test object that the caller owns.
QObject* makeStoreSettingsTest() {
    return new TestStoreSettings;
}
#include "tst_store_settings.moc"
