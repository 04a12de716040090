/*
 * Feeds the selling, printing and notice readers numbers that no till can mean (infinities, NaN,
 * 1e300, 2^63, tables, ports and amounts out of range) and checks what each reader gives back.
 * Each _data slot lists rows of an input and the result the reader must give, and the matching
 * slot fetches one row and compares. For stored orders and server records, a good document is
 * turned into a bad one by splicing raw number text into it. That way values such as 1e300 or 2^63
 * reach the reader exactly as a file or a server would write them. makeBadNumbersTest hands a new
 * instance to the test runner.
 */
#include "test_env.h"

#include "printing/bill_template.h"
#include "printing/print_service.h"
#include "printing/printer_config.h"
#include "selling/invoice_lookup.h"
#include "selling/order_model.h"
#include "selling/table_map.h"
#include "shell/notice.h"
#include "json/json_numbers.h"
#include "json/json_values.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <limits>

using namespace kivora;
using namespace kivora::test;

// Numbers from stored documents and server answers that no till can mean (beyond an integer,
// beyond any table, port, quantity or amount) take each reader's rule for a bad value, and are
// never converted first (that conversion is undefined: the sanitizer build traps on it).
class TestBadNumbers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole column expects a value only when the input is integral and inside lo..hi. The
    // truncated column drops the fraction first, so 7.9 in 1..10 gives 7, while 0.5 truncates to 0
    // and falls below 1. A -1 stands for no result; no row's input could yield -1 as a real
    // answer.
    void checkedConversion_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("lo");
        QTest::addColumn<qint64>("hi");
        QTest::addColumn<qint64>("whole"); // -1: nothing
        QTest::addColumn<qint64>("truncated");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("inside") << 7.0 << 1LL << 10LL << 7LL << 7LL;
        QTest::newRow("edges") << 10.0 << 1LL << 10LL << 10LL << 10LL;
        QTest::newRow("fraction") << 7.9 << 1LL << 10LL << -1LL << 7LL;
        QTest::newRow("below") << 0.5 << 1LL << 10LL << -1LL << -1LL;
        QTest::newRow("above") << 11.0 << 1LL << 10LL << -1LL << -1LL;
        QTest::newRow("1e300") << 1e300 << 1LL << 10LL << -1LL << -1LL;
        // 2^63 is one past the largest qint64, so even a range reaching that maximum must refuse
        // it. The next row puts -2^63 against -1..0, which is outside the range although a qint64
        // can hold it.
        QTest::newRow("2^63, full range")
            << 9223372036854775808.0 << 0LL << std::numeric_limits<qint64>::max() << -1LL << -1LL;
        QTest::newRow("-2^63, full range") << -9223372036854775808.0 << -1LL << 0LL << -1LL << -1LL;
        QTest::newRow("infinity") << inf << 1LL << 10LL << -1LL << -1LL;
        QTest::newRow("NaN") << nan << 1LL << 10LL << -1LL << -1LL;
    }
    void checkedConversion() {
        QFETCH(double, value);
        QFETCH(qint64, lo);
        QFETCH(qint64, hi);
        QFETCH(qint64, whole);
        QFETCH(qint64, truncated);
        // value_or(-1) maps nullopt to the sentinel, so one QCOMPARE covers both the present and
        // the absent case.
        QCOMPARE(wholeIn(value, lo, hi).value_or(-1), whole);
        QCOMPARE(truncatedIn(value, lo, hi).value_or(-1), truncated);
        // The QJsonValue overload refuses a JSON string even when its text is a whole number in
        // range.
        QCOMPARE(wholeIn(QJsonValue("7"), 1, 10), std::nullopt); // text is not a number here
    }

    // A 0 in the tables column means the map must fall back to TableMap::defaults(). A soBan of
    // 400 is accepted and 401 is not. A single table number of 0, 401 or 1e300 in a khu list
    // rejects the whole map. A table above the soBan count, such as 60 with soBan 10, is kept.
    void tableMaps_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("tables"); // 0: the default map
        QTest::newRow("400 tables") << R"({"soBan":400})" << 400LL;
        QTest::newRow("401 tables") << R"({"soBan":401})" << 0LL;
        QTest::newRow("two billion tables") << R"({"soBan":2000000000})" << 0LL;
        QTest::newRow("1e300 tables") << R"({"soBan":1e300})" << 0LL;
        QTest::newRow("-1e300 tables") << R"({"soBan":-1e300})" << 0LL;
        QTest::newRow("table 1e300") << R"({"soBan":10,"khu":[{"ban":[1,1e300]}]})" << 0LL;
        QTest::newRow("table 0") << R"({"soBan":10,"khu":[{"ban":[0]}]})" << 0LL;
        QTest::newRow("table 401") << R"({"soBan":10,"khu":[{"ban":[401]}]})" << 0LL;
        QTest::newRow("table above the count is kept")
            << R"({"soBan":10,"khu":[{"ban":[2,60]}]})" << 10LL;
    }
    // For a kept map the only check is the size of tab 0's table list, which the rows expect to
    // equal soBan.
    void tableMaps() {
        QFETCH(QString, text);
        QFETCH(qint64, tables);
        const TableMap m = TableMap::fromJson(text);
        if (tables == 0)
            QCOMPARE(m, TableMap::defaults());
        else
            QCOMPARE(m.tablesOfTab(0).size(), tables);
    }

    // Each row's member text takes the place of "nv":5 inside {"code":"DH.1",...}. One bad field
    // (nv, openedAt, guests, disc, surcharge, or a line's qty or price) makes the whole stored
    // order unreadable, and guests -1 shows that negatives count as bad too.
    void storedOrders_data() {
        QTest::addColumn<QByteArray>("member"); // replaces "nv":5 in a good document
        QTest::addColumn<bool>("readable");
        QTest::newRow("good") << QByteArray(R"("nv":5)") << true;
        QTest::newRow("staff 1e300") << QByteArray(R"("nv":1e300)") << false;
        QTest::newRow("opened at 1e300") << QByteArray(R"("nv":5,"openedAt":1e300)") << false;
        QTest::newRow("opened at -1e19") << QByteArray(R"("nv":5,"openedAt":-1e19)") << false;
        QTest::newRow("guests 1e300") << QByteArray(R"("nv":5,"guests":1e300)") << false;
        QTest::newRow("guests -1") << QByteArray(R"("nv":5,"guests":-1)") << false;
        QTest::newRow("discount 1e300") << QByteArray(R"("nv":5,"disc":1e300)") << false;
        QTest::newRow("surcharge -1e300") << QByteArray(R"("nv":5,"surcharge":-1e300)") << false;
        // lineWith writes 1e300 and 9223372036854775808 as raw JSON number text, which the parser
        // reads as doubles, so the reader sees them as it would in a stored file.
        QTest::newRow("quantity 1e300")
            << QByteArray(R"("nv":5,"lines":[)" + lineWith("qty", "1e300") + "]") << false;
        QTest::newRow("quantity 2^63")
            << QByteArray(R"("nv":5,"lines":[)" + lineWith("qty", "9223372036854775808") + "]")
            << false;
        QTest::newRow("price 1e300")
            << QByteArray(R"("nv":5,"lines":[)" + lineWith("price", "1e300") + "]") << false;
        QTest::newRow("good line")
            << QByteArray(R"("nv":5,"lines":[)" + lineWith("qty", "3") + "]") << true;
    }
    void storedOrders() {
        QFETCH(QByteArray, member);
        QFETCH(bool, readable);
        const QByteArray doc = R"({"code":"DH.1",)" + member + "}";
        // Confirms the spliced text still parses as an object, so a false result below comes from
        // the order reader and not from broken JSON.
        QVERIFY(QJsonDocument::fromJson(doc).isObject());
        QCOMPARE(fromDocument(QString::fromUtf8(doc), 0).has_value(), readable);
    }

    // rec builds one server record with a table_no and a single item. The record is taken only
    // with table 3 and a finite quantity, unit_price and reduction. Tables 0 and 401 are refused,
    // and a quantity sent as the text "1e300" is refused just like the number.
    void serverOpenTables_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("taken");
        const auto rec = [](const char* table, const char* item) {
            return QByteArray(R"({"table_no":)") + table + R"(,"items":[)" + item + "]}";
        };
        const char* good = R"({"name":"Pho","unit_price":3,"quantity":2})";
        QTest::newRow("good") << rec("3", good) << true;
        QTest::newRow("table 1e300") << rec("1e300", good) << false;
        QTest::newRow("table 401") << rec("401", good) << false;
        QTest::newRow("table 0") << rec("0", good) << false;
        QTest::newRow("quantity 1e300")
            << rec("3", R"({"name":"Pho","unit_price":3,"quantity":1e300})") << false;
        QTest::newRow("quantity text 1e300")
            << rec("3", R"({"name":"Pho","unit_price":3,"quantity":"1e300"})") << false;
        QTest::newRow("price 1e300")
            << rec("3", R"({"name":"Pho","unit_price":1e300,"quantity":1})") << false;
        QTest::newRow("reduction -1e300")
            << rec("3", R"({"name":"Pho","unit_price":3,"quantity":1,"reduction":-1e300})")
            << false;
    }
    void serverOpenTables() {
        QFETCH(QByteArray, record);
        QFETCH(bool, taken);
        // A malformed row would parse to an empty object, and the isEmpty check catches that
        // before the reader is blamed.
        const QJsonObject r = QJsonDocument::fromJson(record).object();
        QVERIFY(!r.isEmpty());
        const auto t = fromServerRecord(r, QDateTime::currentDateTime());
        QCOMPARE(t.has_value(), taken);
        if (taken)
            QCOMPARE(t->tableNo, 3);
    }

    // Ids a qint64 holds exactly, such as 2^62, print as plain digits, and a fraction prints as
    // written. From 2^63 up, the text uses exponent form with seventeen significant digits instead
    // of a converted integer.
    void idsAsText_data() {
        QTest::addColumn<double>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 5001.0 << "5001";
        QTest::newRow("fraction") << 2.5 << "2.5";
        QTest::newRow("2^62") << 4611686018427387904.0 << "4611686018427387904";
        QTest::newRow("2^63") << 9223372036854775808.0 << "9.2233720368547758e+18";
        QTest::newRow("1e300") << 1e300 << "1.0000000000000001e+300";
        QTest::newRow("-1e300") << -1e300 << "-1.0000000000000001e+300";
    }
    void idsAsText() {
        QFETCH(double, id);
        QFETCH(QString, text);
        QCOMPARE(idText(QJsonValue(id)), text);
    }

    // Fractions are truncated, so 9101.7 gives 9101 and 65535.5 gives 65535. Any port outside
    // 1..65535 gives 9100, and so do a string and an absent member.
    void printerPorts_data() {
        QTest::addColumn<QJsonValue>("port");
        QTest::addColumn<int>("used");
        QTest::newRow("9101") << QJsonValue(9101) << 9101;
        QTest::newRow("65535") << QJsonValue(65535) << 65535;
        QTest::newRow("70000") << QJsonValue(70000) << 9100;
        QTest::newRow("0") << QJsonValue(0) << 9100;
        QTest::newRow("-1") << QJsonValue(-1) << 9100;
        QTest::newRow("9101.7 truncated") << QJsonValue(9101.7) << 9101;
        QTest::newRow("65535.5 truncated") << QJsonValue(65535.5) << 65535;
        QTest::newRow("65536") << QJsonValue(65536) << 9100;
        QTest::newRow("1e300") << QJsonValue(1e300) << 9100;
        QTest::newRow("text") << QJsonValue("9101") << 9100;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 9100;
    }
    void printerPorts() {
        QFETCH(QJsonValue, port);
        QFETCH(int, used);
        QCOMPARE(printerPort(port), used);
        QJsonObject o{{"name", "Bep"}, {"ip", "10.0.0.9"}};
        // Leaving the member out for the Undefined row makes KitchenPrinter::fromJson meet a
        // missing port key, the same case printerPort sees as Undefined.
        if (!port.isUndefined())
            o.insert("port", port);
        QCOMPARE(KitchenPrinter::fromJson(o).port, used);
    }

    // A port typed or stored outside 1..65535 is refused, not wrapped round to another port
    // (70000 would otherwise reach port 4464).
    void sendingRefusesAPortThatIsNone() {
        QTcpServer wrapped;
        // 70000 - 65536 is 4464, the port a 16-bit wrap of 70000 would reach. Listening there lets
        // the test see whether send connected to it anyway.
        const bool listening = wrapped.listen(QHostAddress::LocalHost, 70000 - 65536);
        const auto reason = await(PrintService::send("127.0.0.1", 70000, "x"));
        QCOMPARE(reason, QStringLiteral("cannot connect (port 70000 is not 1-65535)"));
        // Binding can fail if the port is busy, so the no-connection check runs only when the
        // listener is up.
        if (listening)
            QVERIFY(!wrapped.hasPendingConnections());
        // send yields an optional reason, and value_or("") turns a missing one into empty text
        // that cannot match the expected refusal.
        QCOMPARE(await(PrintService::send("127.0.0.1", 0, "x")).value_or(""),
                 "cannot connect (port 0 is not 1-65535)");
    }

    // roundMoney keeps four decimals, so 12.34567 becomes 12.3457. The finite riel rows are 4000
    // times the amount, rounded: 2.5 gives 10000 and 12.34567 gives 49383. Both ±1e300 rows expect
    // 0 rather than a converted integer.
    void moneyRounding_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("rounded");
        QTest::addColumn<qint64>("riel");
        QTest::newRow("ordinary") << 12.34567 << 12.3457 << 49383LL;
        QTest::newRow("whole") << 2.5 << 2.5 << 10000LL;
        QTest::newRow("negative zero") << -0.00001 << 0.0 << 0LL;
        QTest::newRow("1e300") << 1e300 << 1e300 << 0LL;
        QTest::newRow("-1e300") << -1e300 << -1e300 << 0LL;
    }
    void moneyRounding() {
        QFETCH(double, amount);
        QFETCH(double, rounded);
        QFETCH(qint64, riel);
        QCOMPARE(roundMoney(amount), rounded);
        // -0.00001 rounds to zero, possibly a negative zero, and m2 must print a minus sign only
        // when the rounded value is below zero.
        QCOMPARE(m2(roundMoney(amount)).startsWith('-'), rounded < 0);
        QCOMPARE(rielShown(amount), riel);
    }

    void otherReaders() {
        // Feed lines of the bill template: truncated and clamped, never converted first.
        QCOMPARE(BillTemplate::fromJson(R"({"dongCuoi":1e300})").feedLines, 10);
        QCOMPARE(BillTemplate::fromJson(R"({"dongCuoi":-1e300})").feedLines, 0);
        QCOMPARE(BillTemplate::fromJson(R"({"dongCuoi":4.9})").feedLines, 4);
        // A notice whose id is no number an id can be reads as id 0 (never marked read).
        QCOMPARE(Notice::fromMap(QJsonObject{{"id", 1e300}}).id, 0);
        QCOMPARE(Notice::fromMap(QJsonObject{{"id", 42}}).id, 42);
        // The server's copy of an invoice with a quantity or an amount beyond any sale cannot be
        // reprinted; an ordinary one can.
        const auto reprint = [](const char* json) {
            return reprintFields(QJsonDocument::fromJson(json).object());
        };
        // An ordinary invoice: 2 × 2.5 matches its final_total of 5. Each following row puts one
        // unbounded qty, price, final_total or tax_amount into it.
        QVERIFY(reprint(R"({"invoice":{"final_total":5},"lines":[{"qty":2,"price":2.5}]})"));
        QVERIFY(!reprint(R"({"invoice":{"final_total":5},"lines":[{"qty":1e300,"price":1}]})"));
        QVERIFY(!reprint(R"({"invoice":{"final_total":5},"lines":[{"qty":1,"price":1e300}]})"));
        QVERIFY(!reprint(R"({"invoice":{"final_total":1e300},"lines":[]})"));
        QVERIFY(!reprint(R"({"invoice":{"final_total":5,"tax_amount":-1e300},"lines":[]})"));
    }

private:
    // Builds a good order line as compact JSON, then swaps the text "qty":1 or "price":3 for the
    // raw value. Callers pass only qty or price, since any other key is looked up with an old
    // value of 3.
    static QByteArray lineWith(const char* key, const char* value) {
        QJsonObject l{
            {"productId", "1"}, {"variationId", "v"}, {"name", "Pho"}, {"price", 3}, {"qty", 1}};
        QByteArray text = QJsonDocument(l).toJson(QJsonDocument::Compact);
        // This relies on QJsonDocument writing the integer-valued price as 3 with no decimals. The
        // Q_ASSERT, present only in debug builds, checks the text is there before the splice.
        const QByteArray old =
            QByteArray("\"") + key + "\":" + (QByteArray(key) == "qty" ? "1" : "3");
        Q_ASSERT(text.contains(old));
        return text.replace(old, QByteArray("\"") + key + "\":" + value);
    }
};

// Returns a new, unparented test object for the runner to execute.
QObject* makeBadNumbersTest() {
    return new TestBadNumbers;
}
#include "tst_bad_numbers.moc"
