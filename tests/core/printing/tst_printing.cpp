/*
 * Tests the ESC/POS builder and the print service: exact command bytes, how text is folded to
 * plain letters and encoded, two-column rows, sending over TCP to a local printer process, reasons
 * for refused and stalled connections, and the printer settings kept in AppDb together with the
 * pull from a scripted server. Byte checks compare what follows the reset a new EscPos starts
 * with, so each case sees only the bytes its own calls added.
 */
#include "printer_process.h"
#include "scripted_http.h"
#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "printing/esc_pos.h"
#include "printing/print_service.h"
#include "printing/printer_config.h"

#include <QElapsedTimer>
#include <QTcpServer>

using namespace kivora;
using kivora::test::await;

namespace {
// QByteArray::fromHex skips characters that are not hex digits, so command groups can be written
// with spaces between them.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}
// Drops the 2-byte reset, 1b40, that every EscPos begins with.
QByteArray afterReset(const EscPos& p) {
    return p.bytes.mid(2);
}
} // namespace

class TestPrinting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandBytes() {
        QCOMPARE(EscPos().bytes, hex("1b40"));
        EscPos p;
        // Each call adds its own command with the argument as the last byte, e.g. size(0x11) gives
        // 1d2111; bold(false) is written out, not dropped.
        p.align(1).bold(true).bold(false).size(0x11).size(0).cut();
        QCOMPARE(afterReset(p), hex("1b6101 1b4501 1b4500 1d2111 1d2100 1d5600"));
        EscPos empty;
        // An empty line still feeds paper: just a line feed.
        empty.line("");
        QCOMPARE(afterReset(empty), hex("0a"));
    }

    void foldingAndEncoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // Vietnamese vowels lose their marks: ở, ò and á become o, o and a.
        QTest::newRow("pho") << "Phở bò tái" << QByteArray("Pho bo tai");
        QTest::newRow("d with stroke, a with breve and dot below")
            << "Đặc biệt" << QByteArray("Dac biet");
        // ñ keeps its Latin-1 byte 0xf1 while é is still folded to e; characters outside Latin-1,
        // such as €, become "?".
        QTest::newRow("latin-1 kept, euro not") << "Café ñ €" << QByteArray("Cafe \xf1 ?");
        // The emoji is two UTF-16 units but one code point, and gives a single "?".
        QTest::newRow("emoji is one code point") << "A😀B" << QByteArray("A?B");
        // A separate combining grave is not joined to the a; it becomes its own "?".
        QTest::newRow("decomposed marks") << QString::fromUtf8("a\xcc\x80") << QByteArray("a?");
        QTest::newRow("every class")
            << "àáạảãâầấậẩẫăằắặẳẵ ÈÉẸẺẼÊỀẾỆỂỄ ìíịỉĩ ÒÓỌỎÕÔỒỐỘỔỖƠỜỚỢỞỠ ừứựửữ ỲÝỴỶỸ đĐ"
            << QByteArray("aaaaaaaaaaaaaaaaa EEEEEEEEEEE iiiii OOOOOOOOOOOOOOOOO uuuuu YYYYY dD");
        // Commands come only from the builder: control characters in text are printed as "?".
        QTest::newRow("full cut in a name")
            << QString::fromLatin1(QByteArray("Pho\x1dV\0bo", 8)) << QByteArray("Pho?V?bo");
        // Only the control byte is replaced: the "@" after ESC stays, so the note prints as "?@ no
        // onion".
        QTest::newRow("reset in a note") << "\x1b@ no onion" << QByteArray("?@ no onion");
        // "\r\n" is two characters and gives two "?".
        QTest::newRow("line breaks and tab") << "a\nb\r\nc\td" << QByteArray("a?b??c?d");
        // The 0xf1 after the controls is Latin-1 ñ and is kept.
        QTest::newRow("cash drawer kick")
            << QString::fromLatin1(QByteArray("\x1bp\0\x19\xf1", 5)) << QByteArray("?p??\xf1");
        QTest::newRow("DEL") << "x\x7fy" << QByteArray("x?y");
        // U+0085 and U+009B are C1 controls and become "?" although they lie inside Latin-1.
        QTest::newRow("C1 controls") << QString::fromUtf8("a\xc2\x85"
                                                          "b\xc2\x9b"
                                                          "c")
                                     << QByteArray("a?b?c");
        // U+00A0 and U+00FF, just past the control ranges, keep their single byte.
        QTest::newRow("no-break space and y diaeresis kept")
            << QString::fromUtf8("\xc2\xa0\xc3\xbf") << QByteArray("\xa0\xff");
    }
    void foldingAndEncoding() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPos::enc(text), bytes);
        EscPos p;
        p.line(text);
        // line() writes the same encoded bytes followed by one line feed.
        QCOMPARE(afterReset(p), bytes + '\n');
    }

    void twoColumnRows_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("gap");
        // Rows fill 42 columns: 5 + 5 characters leave a gap of 32.
        QTest::newRow("5 and 5") << "Total"
                                 << "12.50" << 32;
        QTest::newRow("empty") << ""
                               << "" << 42;
        // 40 + 1 = 41 leaves exactly one space.
        QTest::newRow("41 together") << QString(40, 'x') << "y" << 1;
        // When both sides together exceed the width, the gap stays one space and nothing is cut.
        QTest::newRow("too long stays long") << QString(50, 'x') << "y" << 1;
        // Width is measured after folding: "Tien mat" is 8 characters, plus 5, leaving 42 - 13 =
        // 29.
        QTest::newRow("folded measure") << "Tiền mặt"
                                        << "10.00" << 29;
    }
    void twoColumnRows() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, gap);
        EscPos p;
        p.row(left, right);
        QCOMPARE(afterReset(p),
                 EscPos::enc(left) + QByteArray(gap, ' ') + EscPos::enc(right) + '\n');
    }

    void sendsEveryByteToARealPrinter() {
        test::PrinterProcess printer;
        QVERIFY(printer.started());
        EscPos doc;
        doc.align(1).bold(true).size(0x11).line("KIVORA").size(0).bold(false).align(0);
        doc.row("Phở bò tái", "4.50");
        doc.line(QString(200, 'x')); // longer than a line: the printer wraps it
        doc.cut();
        // send resolves to nullopt on success and to a reason on failure.
        QCOMPARE(await(PrintService::send("127.0.0.1", printer.port(), doc.bytes)), std::nullopt);
        // The printer's first job is exactly the built bytes.
        QCOMPARE(printer.job(1), doc.bytes);
        const QString text = printer.jobText(1);
        // The printer's text shows the double-size title with spaced letters and names its style.
        QVERIFY2(text.contains("K I V O R A") && text.contains("bold 2x2 centre"),
                 qPrintable(text));
        QVERIFY(text.contains("[cut]"));
        QVERIFY(!text.contains("! ")); // nothing the printer did not understand
    }

    void failuresComeBackAsReasons() {
        QTcpServer probe;
        // Port 0 lets the system pick a free port; closing the server leaves a port that refuses
        // connections.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 closed = probe.serverPort();
        probe.close();
        const auto refused = await(PrintService::send("127.0.0.1", closed, "x"));
        QVERIFY(refused.has_value());
        QVERIFY2(refused->startsWith("cannot connect (") && refused->endsWith(")"),
                 qPrintable(*refused));

        // Three jobs, the second to a dead printer: results in job order, the others printed.
        test::PrinterProcess printer;
        const auto results =
            await(PrintService::sendMany({{"one", "127.0.0.1", "Bếp", printer.port()},
                                          {"two", "127.0.0.1", "Bar", closed},
                                          {"three", "127.0.0.1", "Bill", printer.port()}}));
        // One result per job, in job order, each carrying its printer's name.
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0].name, "Bếp");
        QVERIFY(!results[0].error);
        QVERIFY(results[1].error.has_value());
        QVERIFY(!results[2].error);
        printer.job(2);
    }

    void stalledPrinterIsGivenUpOn() {
        // A printer that accepts and never reads: a large job cannot be handed over and the
        // send ends with a reason instead of hanging.
        test::PrinterProcess printer({"--stall"});
        QVERIFY(printer.started());
        QElapsedTimer t;
        t.start();
        // 64 << 20 is 64 MiB, far more than the connection can take in while nobody reads.
        const auto r =
            await(PrintService::send("127.0.0.1", printer.port(), QByteArray(64 << 20, 'x')));
        // A stall is reported with the same "cannot connect" prefix as a refusal.
        QCOMPARE(r, QStringLiteral("cannot connect (the printer did not take the data)"));
        // The send has to give up in well under 30 seconds.
        QVERIFY(t.elapsed() < 30000);
    }

    void printerSettings() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        PrinterConfig cfg(db);
        // With nothing saved, the bill settings equal defaultBill and the kitchen list is empty.
        QCOMPARE(await(cfg.loadBill()), PrinterConfig::defaultBill());
        QCOMPARE(await(cfg.loadKitchen()), QList<KitchenPrinter>());
        // Missing fields take defaults: no address, port 9100, no groups, enabled.
        KitchenPrinter onlyName = KitchenPrinter::fromJson({{"name", "Bếp"}});
        QCOMPARE(onlyName, (KitchenPrinter{"Bếp", "", 9100, {}, true}));
        await(cfg.saveKitchen({{"Bếp", "10.0.0.5", 9100, {"Phở", "Bún"}, false},
                               {"Old", "10.0.0.6", 9100, {}, true}}));
        // Saved as one compact JSON array under kKitchen, keys in the alphabetical order
        // QJsonObject keeps.
        QCOMPARE(
            await(db.getSetting(PrinterConfig::kKitchen)),
            QStringLiteral(
                R"([{"cats":["Phở","Bún"],"enabled":false,"ip":"10.0.0.5","name":"Bếp","port":9100},)"
                R"({"cats":[],"enabled":true,"ip":"10.0.0.6","name":"Old","port":9100}])"));

        // Captured by reference, so each pull gets whatever `answer` holds at that moment.
        QByteArray answer;
        test::ScriptedHttpServer server(
            [&](const auto&) { return test::Reply::json(200, answer); });
        ApiClient client(
            server.address(), [] { return std::nullopt; }, [] {});
        PosApi api(client);
        answer = R"({"success":true,"data":{"printers":[{"name":"x"}]}})"; // no store named
        // -1 means no store was named; the saved printers stay.
        QCOMPARE(await(cfg.pullFromServer(api)), -1);
        QCOMPARE(await(cfg.loadKitchen()).size(), 2);
        answer = R"({"success":true,"meta":{"franchise_id":3},"data":{
            "printers":[{"name":"Bill","ip":"10.0.0.9","is_bill":true},
                        {"name":"Bếp","ip":"10.0.0.7","port":9101.7},
                        {"name":"Bar","ip":"10.0.0.8"}],
            "mapping":{"1001":"Bar","1002":7}}})";
        // Returns 2, the kitchen printers: the is_bill printer is not among them. Bếp keeps its
        // saved groups, takes the new address, is enabled again and 9101.7 is cut to 9101; Old,
        // absent from the server, is gone; Bar gets port 9100.
        QCOMPARE(await(cfg.pullFromServer(api)), 2);
        const auto kitchen = await(cfg.loadKitchen());
        QCOMPARE(kitchen, (QList<KitchenPrinter>{{"Bếp", "10.0.0.7", 9101, {"Phở", "Bún"}, true},
                                                 {"Bar", "10.0.0.8", 9100, {}, true}}));
        // Mapping values are stored as strings, so the number 7 becomes "7".
        QCOMPARE(await(cfg.loadProductMap()),
                 (QMap<QString, QString>{{"1001", "Bar"}, {"1002", "7"}}));
        // An empty list keeps the printers but still replaces the map.
        answer = R"({"success":true,"meta":{"franchise_id":3},"data":{"printers":[]}})";
        // 0 counts the printers received.
        QCOMPARE(await(cfg.pullFromServer(api)), 0);
        QCOMPARE(await(cfg.loadKitchen()).size(), 2);
        QCOMPARE(await(cfg.loadProductMap()), (QMap<QString, QString>{}));
    }
};

QObject* makePrintingTest() {
    return new TestPrinting;
}
#include "tst_printing.moc"
