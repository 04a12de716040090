/*
 * Checks the printer setup helpers against expected results: the receipt reader that draws a
 * sample of a print job, parsing a typed port, the kitchen printer group picker and editor, and
 * pulling printer settings from a scripted web server. The pull tests keep an AppDb in a temporary
 * directory and an ApiClient aimed at a ScriptedHttpServer, so each HTTP request gets a reply the
 * test chose. The bill printer cases run a list of named steps in order against one database and
 * then read back the saved bill address, so each result depends on the whole sequence.
 */
#include "scripted_http.h"
#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "printing/esc_pos.h"
#include "printing/printer_setup.h"
#include "printing/receipt_lines.h"

using namespace kivora;
using kivora::test::await;

namespace {
// The lines as the paper shows them; a cut as "<cut>", marks after a "|".
QStringList paper(const QByteArray& job, int columns) {
    QStringList out;
    // readReceipt has already wrapped the job to `columns`; each line becomes one string, so a
    // whole job compares with a single QStringList.
    for (const ReceiptLine& l : readReceipt(job, columns)) {
        if (l.cut) {
            out << "<cut>";
            continue;
        }
        QString marks;
        if (l.bold)
            marks += 'B';
        // Only a width factor of 2 is marked; plain width adds nothing, so an unstyled line stays
        // its bare text, as in "   abcd".
        if (l.widthMul == 2)
            marks += '2';
        // The "|" is added only when there is a mark: bold double width gives "a b c |B2", bold
        // alone gives "x|B".
        out << l.columns() + (marks.isEmpty() ? QString() : '|' + marks);
    }
    return out;
}
} // namespace

class TestPrinterSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The on-screen sample places text the way the printer does.
    void readingAJob_data() {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("want");
        // Centring in 10 columns: 4 characters leave 6, half of that is 3 leading spaces, and no
        // trailing spaces are added.
        QTest::newRow("centred") << EscPos().align(1).line("abcd").bytes << 10
                                 << QStringList{"   abcd"};
        // 2 characters of 2 columns leave 6 of 10: 3 each side, moved to a whole character.
        QTest::newRow("centred double size")
            << EscPos().align(1).size(0x11).line("ab").size(0).line("ab").bytes << 10
            << QStringList{"  a b |2", "    ab"};
        // Right alignment pads with 8 - 3 = 5 spaces.
        QTest::newRow("right") << EscPos().align(2).line("abc").bytes << 8
                               << QStringList{"     abc"};
        QTest::newRow("long line wraps")
            << EscPos().line("abcdefghij").bytes << 4 << QStringList{"abcd", "efgh", "ij"};
        // At double width each character takes 2 of the 6 columns, so only 3 fit per line: "abcde"
        // becomes "a b c " and "d e ", and bold and size carry over to the wrapped line.
        QTest::newRow("double size wraps at half")
            << EscPos().bold(true).size(0x11).line("abcde").bytes << 6
            << QStringList{"a b c |B2", "d e |B2"};
        // Bold is tracked per line: it is off before the empty line, so only "x" is marked, and
        // the cut is its own last entry.
        QTest::newRow("style by line, then the cut")
            << EscPos().bold(true).line("x").bold(false).line("").line("y").cut().bytes << 4
            << QStringList{"x|B", "", "y", "<cut>"};
    }
    void readingAJob() {
        QFETCH(QByteArray, job);
        QFETCH(int, columns);
        QFETCH(QStringList, want);
        QCOMPARE(paper(job, columns), want);
    }

    void typedPorts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("port"); // 0: refused
        // Spaces around a number are ignored.
        QTest::newRow("number") << " 9101 " << 9101;
        // Text that is not a number, including empty text, falls back to port 9100 instead of
        // being refused.
        QTest::newRow("letters") << "abc" << 9100;
        QTest::newRow("empty") << "" << 9100;
        QTest::newRow("highest") << "65535" << 65535;
        // Only 1 to 65535 are accepted; anything else gives nullopt, which value_or turns into 0.
        QTest::newRow("past the highest") << "65536" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-5" << 0;
    }
    void typedPorts() {
        QFETCH(QString, typed);
        QFETCH(int, port);
        QCOMPARE(printer_setup::portFromText(typed).value_or(0), port);
    }

    void kitchenPrinterGroups() {
        // The first list is the printer's own groups, the second the groups now offered; Beer is
        // own but no longer offered.
        printer_setup::GroupPick pick({"Drink", "Beer"}, {"Food", "Drink", "Dessert"});
        // Traced: Dessert on, Food on, Drink (own) off and on again, Dessert off and on again, so
        // Food was last chosen before Dessert.
        for (const char* g : {"Dessert", "Food", "Drink", "Drink", "Dessert", "Dessert"})
            pick.toggle(g);
        // Own groups first in their order (Beer is no longer offered and stays), then the new
        // ones in the order they were last chosen.
        QCOMPARE(pick.result(), (QStringList{"Drink", "Beer", "Food", "Dessert"}));
        // Toggling an own group drops it, while Beer keeps its place first.
        pick.toggle("Drink");
        QCOMPARE(pick.result(), (QStringList{"Beer", "Food", "Dessert"}));
        // A name of only spaces gives no printer at all.
        QCOMPARE(printer_setup::editedPrinter({}, "  ", "1.2.3.4", 9100, {}), std::nullopt);
        const KitchenPrinter off{"A", "", 9100, {}, false};
        // Name and address are trimmed but the name keeps its case, the new port and groups
        // replace the old ones, and the enabled flag of the edited printer is kept (false here).
        QCOMPARE(printer_setup::editedPrinter(off, " BAR ", " 10.0.0.2 ", 9101, {"Drink"}),
                 (KitchenPrinter{"BAR", "10.0.0.2", 9101, {"Drink"}, false}));
    }

    void pullingFromTheWeb() {
        test::TempPaths paths;
        test::FakeClock clock;
        AppDb db(paths, clock, 12, 3);
        QList<test::Reply> answers;
        // Each request takes the next reply from `answers` in order, so each case loads exactly
        // the replies its pulls will ask for.
        test::ScriptedHttpServer server([&](const auto&) { return answers.takeFirst(); });
        ApiClient client(
            server.address(), [] { return std::nullopt; }, [] {});
        PosApi api(client);
        const auto unlinked =
            test::Reply::json(200, R"({"success":true,"data":{"printers":[{"name":"x"}]}})");
        const auto linked = test::Reply::json(200, R"({"success":true,"meta":{"franchise_id":3},
            "data":{"printers":[{"name":"Bar","ip":"10.0.0.8"}],"mapping":{"1001":"Bar"}}})");
        int asked = 0;
        std::optional<QString> picked;
        // Counts how often it is asked and returns whatever `picked` holds at that moment.
        const printer_setup::PickStore pick = [&]() -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return picked;
        };

        // Not linked, and the picker is cancelled: nothing changes, nothing is shown again.
        answers = {unlinked};
        // With one scripted reply and a cancelled picker, the server is asked once and the picker
        // once.
        auto out = await(printer_setup::pullFromWeb(db, api, pick, server.address()));
        QCOMPARE(out.message,
                 "Device is not linked to a store — cannot pull kitchen printer setup");
        QVERIFY(!out.reload);
        QCOMPARE(asked, 1);
        QCOMPARE(await(PrinterConfig(db).loadKitchen()), QList<KitchenPrinter>());

        // A store picked: the pull is made again for it.
        picked = "Q1";
        // After Q1 is picked, the first request still answers unlinked and the repeated pull gets
        // the linked reply with one printer and one mapping, hence "Pulled 1 printers, 1 products
        // mapped".
        answers = {unlinked, linked};
        out = await(printer_setup::pullFromWeb(db, api, pick, server.address()));
        QCOMPARE(out.message, "Device linked to store Q1\nPulled 1 printers, 1 products mapped ✓");
        QVERIFY(out.reload);

        // A 500 with success false ends the pull with a reason; QVERIFY2 prints the actual message
        // if the prefix differs.
        answers = {test::Reply::json(500, R"({"success":false,"message":"boom"})")};
        out = await(printer_setup::pullFromWeb(db, api, pick, server.address()));
        QVERIFY2(out.message.startsWith("Could not pull the configuration: "),
                 qPrintable(out.message));
        QVERIFY(!out.reload);
        // The failed pull leaves the Bar printer saved by the previous one.
        QCOMPARE(await(PrinterConfig(db).loadKitchen()).size(), 1); // the earlier pull stays
    }

    // The store's bill printer is offered to a till once: staff may clear it for good, and the
    // pull behind every catalogue download (each minute) must not bring it back, even after a
    // restart. Asking for it ("Pull from web") takes it again.
    void billPrinterIsOfferedOnce_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("ip");
        // A fresh till takes the store's bill printer address from its first pull.
        QTest::newRow("new till") << QStringList{"pull"} << "10.0.0.9";
        QTest::newRow("cleared, next pull") << QStringList{"pull", "clear", "pull"} << "";
        // Closing and reopening the database over the same paths must still remember the clear.
        QTest::newRow("cleared, restart, next pull")
            << QStringList{"pull", "clear", "restart", "pull"} << "";
        // "pull from web" takes the store's bill printer again, and the plain pull after it keeps
        // it.
        QTest::newRow("cleared, pull from web")
            << QStringList{"pull", "clear", "pull from web", "pull"} << "10.0.0.9";
        // An address typed on the till stays through both kinds of pull.
        QTest::newRow("set on the till")
            << QStringList{"set", "pull", "pull from web"} << "10.0.0.5";
    }
    void billPrinterIsOfferedOnce() {
        QFETCH(QStringList, steps);
        QFETCH(QString, ip);
        test::TempPaths paths;
        test::FakeClock clock;
        // Held in a unique_ptr so the "restart" step can close it and build a new AppDb over the
        // same paths.
        auto db = std::make_unique<AppDb>(paths, clock, 12, 3);
        test::ScriptedHttpServer server([](const auto&) {
            return test::Reply::json(200, R"({"success":true,"meta":{"franchise_id":3},
                "data":{"printers":[{"name":"Bill","ip":"10.0.0.9","port":9101,"is_bill":true},
                                    {"name":"Bar","ip":"10.0.0.8"}]}})");
        });
        ApiClient client(
            server.address(), [] { return std::nullopt; }, [] {});
        PosApi api(client);
        // What the printer screen's Save stores for the typed address.
        const auto typeAddress = [&](const QString& typed) {
            PrinterConfig config(*db);
            // billWith combines the loaded bill settings with the typed address and port "9100";
            // its result is dereferenced, so the addresses typed here must be accepted.
            await(
                config.saveBill(*printer_setup::billWith(await(config.loadBill()), typed, "9100")));
        };
        for (const QString& step : steps) {
            if (step == "pull") {
                await(PrinterConfig(*db).pullFromServer(api));
            } else if (step == "pull from web") {
                // No picker is given; the reply already names a store.
                const auto out = await(printer_setup::pullFromWeb(*db, api, {}, server.address()));
                QVERIFY2(out.reload, qPrintable(out.message));
            } else if (step == "clear") {
                typeAddress("");
            } else if (step == "set") {
                typeAddress("10.0.0.5");
            } else if (step == "restart") {
                await(db->close());
                db = std::make_unique<AppDb>(paths, clock, 12, 3);
            }
        }
        QCOMPARE(await(PrinterConfig(*db).loadBill()).value("ip").toString(), ip);
    }
};

// Returns a parentless object, so the caller owns it.
QObject* makePrinterSetupTest() {
    return new TestPrinterSetup;
}
#include "tst_printer_setup.moc"
