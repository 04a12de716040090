/*
 * Tests the bill template model and the path a bill takes from template to printer bytes.
 * BillTemplate::defaults and fromJson give the template, and layOutBill turns it, the field values
 * and the item rows into styled text lines. buildTemplatedBill turns those lines into bytes, which
 * are compared with stored golden files. Layout cases check one template line at a time by hiding
 * every other line. The last test sends copies to a local printer process and to a server that
 * drops after one connection.
 */
#include "printer_process.h"
#include "test_env.h"

#include "printing/bill_print.h"
#include "printing/bill_template.h"
#include "printing/esc_pos.h"
#include "printing/print_layout.h"

#include <QTcpServer>

using namespace kivora;
using kivora::test::await;
using kivora::test::compareGolden;

namespace {
// Returns the line with the given key so a test can edit it in place; a key missing from the
// template aborts the whole run through qFatal instead of returning.
TemplateLine& line(BillTemplate& m, const QString& key) {
    for (TemplateLine& d : m.lines)
        if (d.key == key)
            return d;
    qFatal("no line %s", qPrintable(key));
}

// Field values keyed by template line; an empty value hides its line, as layoutCases shows, so
// reduction prints nothing.
QHash<QString, QString> sampleValues() {
    return {{"date", "05/03/2026 14:30"},          {"staff", "lan"},
            {"invoice_no", "DH.260305.3.1.00004"}, {"table", "7"},
            {"grand_total", "15.50 USD"},          {"reduction", ""}};
}

// Item rows as price, quantity and name, the same order itemsTable uses, where 3.5 × 2 prints as
// 7.00.
QList<PrintItem> sampleItems() {
    return {{4.5, 2, "Pho bo tai (it hanh)"}, {3.5, 2, "Tra da"}, {1.5, 1, "Ca phe sua da"}};
}

} // namespace

class TestBillLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultTemplate() {
        const BillTemplate m = BillTemplate::defaults();
        // The defaults hold 23 lines and feed 3 lines at the end; the loop counts 7 lines with
        // their own typed text and 4 that stand alone, adding each bool as 0 or 1.
        QCOMPARE(m.lines.size(), 23);
        QCOMPARE(m.feedLines, 3);
        int own = 0, alone = 0;
        for (const TemplateLine& d : m.lines) {
            own += d.hasOwnText;
            alone += d.standsAlone();
        }
        QCOMPARE(own, 7);
        QCOMPARE(alone, 4);
        // A JSON round trip must give back an equal template, and the prefix pins the stored key
        // names and their order.
        QCOMPARE(BillTemplate::fromJson(m.toJson()), m);
        QVERIFY(m.toJson().startsWith(
            R"({"khoGiay":"K80","coChu":"Small","dongCuoi":3,"dong":[{"khoa":"welcome","nhan":"Welcome","hien":false,)"));
    }

    void readingStoredTemplates() {
        // Another order, unknown keys, a value line's typed text, a missing "hien".
        const BillTemplate m = BillTemplate::fromJson(R"({"khoGiay":"K58","dongCuoi":25,"dong":[
            {"khoa":"thanks","hien":true,"chu":"Cam on!","can":"phai"},
            {"khoa":"date","hien":true,"chu":"ignored","dam":true},
            {"khoa":"store","chu":"PHO 24"},
            {"khoa":"nonsense","hien":true},
            {"khoa":"thanks","hien":true,"chu":"Hen gap lai"}]})");
        QCOMPARE(m.paper, "K58");
        // The stored dongCuoi of 25 reads back as 10, the upper bound on feed lines.
        QCOMPARE(m.feedLines, 10);
        // The unknown key and the second thanks object add no line, so the count stays at the
        // default 23.
        QCOMPARE(m.lines.size(), 23);
        QCOMPARE(m.lines.last().key, "thanks");
        QCOMPARE(m.lines.last().text, "Hen gap lai"); // the later object wins
        // date is a value line, so its stored typed text is dropped and reads back empty, while
        // its stored bold flag is kept.
        QCOMPARE(line(const_cast<BillTemplate&>(m), "date").text, "");
        QVERIFY(line(const_cast<BillTemplate&>(m), "date").bold);
        QVERIFY(!line(const_cast<BillTemplate&>(m), "store").shown); // "hien" missing: hidden
        QVERIFY(line(const_cast<BillTemplate&>(m), "store").large);  // absent "to": unchanged
        // A negative feed is raised to 0, and 4.9 is cut down to 4.
        QCOMPARE(BillTemplate::fromJson(R"({"dongCuoi":-2})").feedLines, 0);
        QCOMPARE(BillTemplate::fromJson(R"({"dongCuoi":4.9})").feedLines, 4);
        // Text that is not JSON, a JSON array, a non-array "dong" and a non-number "dongCuoi" each
        // make fromJson return the whole default template.
        for (const char* broken : {"{oops", "[]", R"({"dong":5})", R"({"dongCuoi":"x"})"})
            QCOMPARE(BillTemplate::fromJson(broken), BillTemplate::defaults());
    }

    void layoutCases_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
        // The 5 leading spaces centre the 10-character name in 21 columns, half of the 42 a K80
        // line holds, because large text prints wider.
        QTest::newRow("store centred large 80") << "K80"
                                                << "store"
                                                << "" << QStringList{"     KIVORA POS"};
        // A K58 line holds 32 columns: (32 − 17) / 2 rounds down to the 7 spaces before the
        // 17-character title.
        QTest::newRow("title centred 58") << "K58"
                                          << "title"
                                          << "" << QStringList{"       HOA DON / INVOICE"};
        // Label on the left and value on the right of one 42-column line: 5 + 21 spaces + 16 = 42.
        QTest::newRow("date two columns")
            << "K80"
            << "date"
            << "05/03/2026 14:30" << QStringList{"Date:" + QString(21, ' ') + "05/03/2026 14:30"};
        // The 11 label characters plus the 31 value characters fill all 42 columns and leave no
        // gap, so the value moves onto its own right-aligned line.
        QTest::newRow("no room: two lines")
            << "K80"
            << "invoice_no" << QString(31, 'N')
            << QStringList{"Invoice No:", QString(11, ' ') + QString(31, 'N')};
        // A 33-character value on a 32-column K58 line keeps its last 32 characters: one leading a
        // is dropped and the ZZ9 end survives.
        QTest::newRow("value longer than the line keeps its end")
            << "K58"
            << "invoice_no" << QString(30, 'a') + "ZZ" + "9"
            << QStringList{"Invoice No:", QString(29, 'a') + "ZZ9"};
        // An empty value gives no lines at all, not even a bare label.
        QTest::newRow("empty value hides the line") << "K80"
                                                    << "reduction"
                                                    << "" << QStringList{};
    }
    void layoutCases() {
        QFETCH(QString, paper);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        BillTemplate m = BillTemplate::defaults();
        m.paper = paper;
        // Hides every line except the one under test, so the output holds only that line's text.
        for (TemplateLine& d : m.lines)
            d.shown = d.key == key;
        if (key == "store" || key == "title")
            line(m, key).shown = true;
        line(m, key).shown = true;
        QStringList got;
        for (const PrintLine& l : layOutBill(m, {{key, value}}, {}))
            got << l.text;
        QCOMPARE(got, expected);
    }

    void itemsTable() {
        BillTemplate m = BillTemplate::defaults();
        for (TemplateLine& d : m.lines)
            d.shown = d.key == "items";
        line(m, "items").bold = true; // never applied to the table
        // One item whose 50-character name is longer than the 42-column K80 line.
        const QList<PrintLine> out = layOutBill(m, {}, {{3.5, 2, QString(50, 'x')}});
        // Five lines: rule, header, name line, figures line, rule.
        QCOMPARE(out.size(), 5);
        QCOMPARE(out[0].text, QString(42, '-'));
        // Header: 11 label characters + 14 spaces + 17 column headings = 42, and not bold even
        // though the line's bold flag is set.
        QCOMPARE(out[1],
                 (PrintLine{"Items table" + QString(14, ' ') + "SL   Gia   T.Tien", false, false}));
        // The name is cut to 42 characters on its own line, and the figures follow on the next
        // line.
        QCOMPARE(out[2].text, QString(42, 'x'));
        // Quantity, price and total are right-aligned: 29 spaces + 13 characters, with 2 × 3.50 =
        // 7.00.
        QCOMPARE(out[3].text, QString(42 - 13, QLatin1Char(0x20)) + "2  3.50  7.00");
        QCOMPARE(out[4].text, QString(42, '-'));
        // An empty label falls back to Mon, still padded to 42 columns (3 + 22 + 17); the header
        // is laid out even with no items.
        line(m, "items").label = "";
        QCOMPARE(layOutBill(m, {}, {})[1].text, "Mon" + QString(22, ' ') + "SL   Gia   T.Tien");
    }

    void bytesFromLines() {
        const QByteArray b =
            buildTemplatedBill({{"A", false, false}, {"B", true, true}, {"C", true, false}}, 2);
        // Each line's text is followed by a newline byte, and the feed count of 2 shows up as the
        // two newlines before the final sequence; C shares B's bold, so fewer bytes stand between
        // B and C than between A and B.
        QCOMPARE(b, QByteArray::fromHex(
                        "1b40 1b6100 41 0a 1b4501 1d2111 42 0a 1d2100 43 0a 1b4500 0a0a 1d5600"));
        // With no lines and no feed, only the opening and closing sequences remain.
        QCOMPARE(buildTemplatedBill({}, 0), QByteArray::fromHex("1b40 1b6100 1d5600"));
    }

    void defaultBillGolden_data() {
        QTest::addColumn<QString>("paper");
        QTest::newRow("80 mm") << "K80";
        QTest::newRow("58 mm") << "K58";
    }
    void defaultBillGolden() {
        QFETCH(QString, paper);
        BillTemplate m = BillTemplate::defaults();
        m.paper = paper;
        // The phone line is given typed text before layout; the bytes for each paper must match
        // that paper's golden file.
        line(m, "phone").text = "0903 123 456";
        const QByteArray bytes =
            buildTemplatedBill(layOutBill(m, sampleValues(), sampleItems()), m.feedLines);
        compareGolden(bytes, QStringLiteral("default_bill_%1.bin").arg(paper));
    }

    void copiesStopAtTheFirstFailure() {
        test::PrinterProcess printer;
        QVERIFY(printer.started());
        // The printer process accepts every connection, so all three copies print.
        const auto three = await(printCopies("bill", "127.0.0.1", printer.port(), 3));
        QCOMPARE(three.state, PrintBtnState::ok);
        QCOMPARE(three.printed, 3);
        // A request for 9 copies prints 5, and a request for 0 still prints 1.
        QCOMPARE(await(printCopies("bill", "127.0.0.1", printer.port(), 9)).printed, 5);
        QCOMPARE(await(printCopies("bill", "127.0.0.1", printer.port(), 0)).printed, 1);

        // A printer that takes one copy and then goes away.
        QTcpServer once;
        QVERIFY(once.listen(QHostAddress::LocalHost, 0));
        // Accepts the first connection and then stops listening, so the second copy cannot
        // connect.
        QObject::connect(&once, &QTcpServer::newConnection, &once, [&] {
            once.nextPendingConnection();
            once.close();
        });
        const auto r = await(printCopies("bill", "127.0.0.1", once.serverPort(), 3));
        QCOMPARE(r.state, PrintBtnState::error);
        // Printing stops at the first failed copy: one copy printed, and the error keeps the text
        // of the connect failure.
        QCOMPARE(r.printed, 1);
        QVERIFY(r.error && r.error->startsWith("cannot connect ("));
    }
};

QObject* makeBillLayoutTest() {
    return new TestBillLayout;
}
#include "tst_bill_layout.moc"
