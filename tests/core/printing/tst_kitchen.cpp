/*
 * Tests kitchen routing and the bytes of every printed document. routeKitchen splits order lines
 * into groups, one per printer. buildKitchen, buildTemplatedBill, buildBill and buildShiftReport
 * produce bytes that are compared with golden files or searched for fragments. sendToKitchen
 * routes the lines, prints to printer processes and reports an outcome with a JSON log detail.
 * Every document is also fed text that carries printer control bytes, to check that they print as
 * ?.
 */
#include "printer_process.h"
#include "test_env.h"

#include "printing/bill_template.h"
#include "printing/documents.h"
#include "printing/kitchen.h"
#include "printing/print_layout.h"

#include <QJsonArray>
#include <QTcpServer>

using namespace kivora;
using kivora::test::await;
using kivora::test::compareGolden;

using RouteMap = QMap<QString, QString>;

namespace {

// Flattens a routing into "printer:names" strings, one per group in group order, with the unrouted
// lines last under none.
QStringList namesOf(const KitchenRouting& r) {
    QStringList out;
    for (const KitchenGroup& g : r.groups) {
        QStringList lines;
        for (const KitchenLine& l : g.lines)
            lines << l.name;
        out << g.printer.name + ":" + lines.join(",");
    }
    if (!r.unrouted.isEmpty())
        out << "none:" + r.unrouted.join(",");
    return out;
}

// Old is disabled, so its Cơm category has no enabled printer.
const QList<KitchenPrinter> kPrinters = {{"Kitchen", "127.0.0.1", 9, {"Phở", "Bún"}, true},
                                         {"Bar", "127.0.0.1", 9, {"Đồ uống"}, true},
                                         {"Old", "127.0.0.1", 9, {"Cơm"}, false}};
} // namespace

class TestKitchen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void routing_data() {
        QTest::addColumn<RouteMap>("map");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QStringList>("expected");
        // Lines go by category; Cơm belongs only to the disabled Old, so Cơm gà is unrouted.
        QTest::newRow("by category")
            << RouteMap{} << true
            << QStringList{"Kitchen:Phở bò,Bún chả", "Bar:Trà đá", "none:Cơm gà"};
        // Item 1 mapped to Bar joins Trà đá there, and Bar is listed first because groups follow
        // the order of their first line.
        QTest::newRow("map wins over category")
            << RouteMap{{"1", "Bar"}} << true
            << QStringList{"Bar:Phở bò,Trà đá", "Kitchen:Bún chả", "none:Cơm gà"};
        // A mapping to an unknown printer or to the disabled Old is ignored, and the category
        // decides instead.
        QTest::newRow("mapped to a missing or disabled printer falls back")
            << RouteMap{{"1", "Gone"}, {"4", "Old"}} << true
            << QStringList{"Kitchen:Phở bò,Bún chả", "Bar:Trà đá", "none:Cơm gà"};
        // Without split only Kitchen takes lines here; Trà đá, bound for Bar by both map and
        // category, is left unrouted.
        QTest::newRow("one printer when not split")
            << RouteMap{{"3", "Bar"}} << false
            << QStringList{"Kitchen:Phở bò,Bún chả", "none:Trà đá,Cơm gà"};
    }
    void routing() {
        QFETCH(RouteMap, map);
        QFETCH(bool, split);
        QFETCH(QStringList, expected);
        // Each line is id, name, category, quantity and note.
        const QList<KitchenLine> lines = {{"1", "Phở bò", "Phở", 2, ""},
                                          {"2", "Bún chả", "Bún", 1, ""},
                                          {"3", "Trà đá", "Đồ uống", 3, ""},
                                          {"4", "Cơm gà", "Cơm", 1, ""}};
        QCOMPARE(namesOf(routeKitchen(lines, kPrinters, map, split)), expected);
    }

    void ticketBytes() {
        // The note is trimmed and put in parentheses, and the name is written without accents, as
        // the item bytes below show.
        const QByteArray t =
            buildKitchen({{"1", "Phở bò", "Phở", 2, " ít hành "}, {"2", "Trà đá", "", 1, ""}},
                         "Bếp", "lan", "Table 7", "14:30 05/03");
        // The ticket opens with a fixed 11-byte sequence.
        QCOMPARE(t.left(11), QByteArray::fromHex("1b40 1b6101 1b4501 1d2111"));
        QVERIFY(t.contains(QByteArray::fromHex("1b4501 1d2111") + "2 x Pho bo (it hanh)\n" +
                           QByteArray::fromHex("1d2100 1b4500")));
        // It ends with a 42-character dash rule, four newlines and the closing sequence.
        QVERIFY(t.endsWith(QByteArray(42, '-') + "\n\n\n\n" + QByteArray::fromHex("1d5600")));
        compareGolden(t, "kitchen_ticket.bin");
    }

    // Names, notes and customers typed by anyone (staff, web orders, the admin web) carry
    // control bytes into the document only as "?": one reset at the start, one cut at the end.
    void dataCannotCommandThePrinter_data() {
        QTest::addColumn<QString>("document");
        QTest::newRow("kitchen ticket") << "kitchen";
        QTest::newRow("bill from the template") << "bill";
        QTest::newRow("test bill") << "test";
    }
    void dataCannotCommandThePrinter() {
        QFETCH(QString, document);
        // The three closing-sequence bytes, NUL included, carried as Latin-1 characters inside a
        // QString.
        const QString cut = QString::fromLatin1(QByteArray("\x1dV\0", 3));
        // The hostile text mixes the cut, a reset, another command with its argument byte, and a
        // newline.
        const QString hostile = "Pho" + cut +
                                "bo\x1b@\x1b"
                                "d\x05\n";
        QByteArray bytes;
        if (document == "kitchen") {
            bytes = buildKitchen({{"1", hostile, "Phở", 2, hostile}}, "Bếp" + cut, "lan" + cut,
                                 "Table 7" + cut, "14:30");
        } else if (document == "bill") {
            BillTemplate m = BillTemplate::defaults();
            for (TemplateLine& d : m.lines)
                d.shown = true;
            const QHash<QString, QString> values = {
                {"customer", hostile}, {"table", hostile}, {"staff", hostile}};
            bytes = buildTemplatedBill(layOutBill(m, values, {{4.5, 1, hostile}}), 3);
        } else {
            bytes = buildBill("05/03/2026", {{4.5, 1, hostile}});
        }
        // Exactly one cut, at the end, and one reset, at the start; inside the text every control
        // byte, the newline and the NUL included, became ?, while the letters V, @ and d remain.
        QCOMPARE(bytes.count(QByteArray("\x1dV", 2)), 1);
        QVERIFY(bytes.endsWith(QByteArray("\x1dV\0", 3)));
        QCOMPARE(bytes.count(QByteArray("\x1b@", 2)), 1);
        QVERIFY(bytes.startsWith(QByteArray("\x1b@", 2)));
        QVERIFY2(bytes.contains("Pho?V?bo?@?d??"), bytes.toHex(' ').constData());
        QVERIFY(!bytes.contains('\x05'));
    }

    void testBillAndZReport() {
        compareGolden(buildBill("2026-03-05 14:30", {{1.0, 1, "Mon test"}}), "test_bill.bin");
        ShiftFigures f;
        f.orders = 3;
        f.sales = 19.5;
        f.cash = 15.5;
        f.transfer = 4;
        f.openingFloat = 100;
        f.counted = 114;
        // The difference is counted 114 minus opening float 100 and cash 15.5, giving -1.50, and
        // the 4 paid by transfer does not enter it; the label line is 11 + 26 spaces + 5 = 42.
        const QByteArray z =
            buildShiftReport(f, "3", "lan", QDateTime(QDate(2026, 3, 5), QTime(8, 0)),
                             QDateTime(QDate(2026, 3, 5), QTime(22, 15)));
        QVERIFY(z.contains("Chenh lech:" + QByteArray(42 - 11 - 5, ' ') + "-1.50\n"));
        QVERIFY(z.contains("Doanh thu:" + QByteArray(42 - 10 - 9, ' ') + "19.50 USD\n"));
        compareGolden(z, "z_report.bin");
        // Counting 115.5 makes the difference 0.00; an empty second argument and null times still
        // build a report.
        f.counted = 115.5;
        QVERIFY(buildShiftReport(f, "", "lan", {}, {})
                    .contains("Chenh lech:" + QByteArray(42 - 11 - 4, ' ') + "0.00\n"));
    }

    void sendingToTheKitchen() {
        test::PrinterProcess kitchen, bar;
        // Listening on port 0 and closing again gives a port with nothing behind it, used later as
        // a printer that is down.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 dead = probe.serverPort();
        probe.close();
        QList<KitchenPrinter> printers = {{"Kitchen", "127.0.0.1", kitchen.port(), {"Phở"}, true},
                                          {"Bar", "127.0.0.1", bar.port(), {"Đồ uống"}, true}};
        const QList<KitchenLine> lines = {{"1", "Phở bò", "Phở", 2, ""},
                                          {"3", "Trà đá", "Đồ uống", 1, "ít đá"},
                                          {"9", "Bánh flan", "Tráng miệng", 1, ""}};
        // Two copies go to each enabled printer; Bánh flan has no printer for its category.
        auto ok = await(sendToKitchen(lines, printers, {}, true, 2, "lan", 7, "14:30 05/03"));
        QCOMPARE(ok.state, PrintBtnState::ok);
        QVERIFY(ok.markSent);               // the unrouted line counts as sent too
        QVERIFY(!kitchen.job(2).isEmpty()); // two copies each
        QVERIFY(!bar.job(2).isEmpty());
        // The log detail lists the printers in group order, gives each line with its printer, and
        // names the unrouted lines separately; may_loi appears only after a printer failed.
        QCOMPARE(ok.logDetail.value("may_in").toArray(), (QJsonArray{"Kitchen", "Bar"}));
        QCOMPARE(ok.logDetail.value("mon").toArray().at(1).toObject(),
                 (QJsonObject{{"ten", "Trà đá (ít đá)"}, {"sl", 1}, {"may", "Bar"}}));
        QCOMPARE(ok.logDetail.value("khong_co_may_in").toArray(), QJsonArray{"Bánh flan"});
        QVERIFY(!ok.logDetail.contains("may_loi"));

        printers[1].port = dead; // the bar printer is down
        // Three copies this time, and the bar connection fails.
        auto failed = await(sendToKitchen(lines, printers, {}, true, 3, "lan", 7, "14:30 05/03"));
        QCOMPARE(failed.state, PrintBtnState::error);
        QVERIFY(!failed.markSent);
        QCOMPARE(failed.failed.size(), 1); // one pass only
        QCOMPARE(failed.logDetail.value("may_loi").toArray(), QJsonArray{"Bar"});
        // Kitchen's third job is the first copy of this send, and no fourth arrives within 500 ms:
        // after the failed pass, no more copies go to any printer.
        QVERIFY(!kitchen.job(3).isEmpty());
        QVERIFY(kitchen.job(4, 500).isEmpty());
        // The dialog for the Bar group gives the printer name, the reason, and the items that did
        // not arrive with their note and quantity.
        const auto [title, body] =
            kitchenFailureDialog(failed.routing.groups[1], *failed.failed[0].error);
        QCOMPARE(title, "Kitchen printer \"Bar\" did not print");
        QVERIFY(body.startsWith("Reason: cannot connect ("));
        QVERIFY(body.contains("\n\nThese items did NOT reach the kitchen — tell the kitchen now:\n "
                              " · Trà đá (ít đá) ×1\n\n"));

        // With only an unrouted line there is no job: the state stays idle and nothing is logged.
        const auto none = await(sendToKitchen({{"9", "Bánh flan", "Tráng miệng", 1, ""}}, printers,
                                              {}, true, 1, "lan", 7, ""));
        QCOMPARE(none.kind, KitchenPrintOutcome::Kind::NoJob);
        QCOMPARE(none.state, PrintBtnState::idle);
        QVERIFY(none.logDetail.isEmpty());
        QCOMPARE(none.message, "No product is assigned to a printer — use web ▸ KITCHEN PRINT");
        // With every printer disabled the message points to printer setup instead; with no lines
        // at all it reports No items.
        for (auto& p : printers)
            p.enabled = false;
        QCOMPARE(await(sendToKitchen(lines, printers, {}, true, 1, "lan", 7, "")).message,
                 "No kitchen printer configured — open ⚙ Printer Setting");
        QCOMPARE(await(sendToKitchen({}, printers, {}, true, 1, "lan", 7, "")).message, "No items");
    }
};

QObject* makeKitchenTest() {
    return new TestKitchen;
}
#include "tst_kitchen.moc"
