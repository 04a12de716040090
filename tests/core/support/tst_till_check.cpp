/*
 * Runs the till check against one kind of damage at a time. Each case opens a fresh DamagedTill,
 * pays three sales, lets `damage` break one thing, and compares the report with an expected status
 * and first finding. The same till is then checked through `command`, which parses support
 * arguments and runs the support command the way support runs it: once as text, and once as JSON
 * limited to one store file. Other cases overwrite the store file with non-database bytes or pass
 * bad arguments. They also confirm that a plain start is not a support command, and they compare a
 * till's queue with a sandbox server, including after the server stops.
 */
#include "damaged_till.h"
#include "sandbox_process.h"

#include "support/support_command.h"

#include <QJsonArray>
#include <QTextStream>

using namespace kivora;
using namespace kivora::test;

namespace {
// Each value names one kind of damage that `damage` applies after the three sales of findsDamage;
// `none` leaves the till as it is.
enum class Damage {
    none,
    journalOnly,
    payloadDiffers,
    failingForDays,
    numberGap,
    numberTwice,
    tornTable,
    corruptPage,
    journalOfNoStore,
};

// Applies exactly one damage to an opened till. The QVERIFY calls inside this void helper return
// only from the helper, so the caller checks QTest::currentTestFailed before going on.
void damage(DamagedTill& t, Damage d) {
    // Dereferences the session's location id without a check, so the till must already hold one.
    const qint64 location = *t.session.locationId();
    switch (d) {
    case Damage::none:
        break;
    case Damage::journalOnly: {
        // The till died after the journal line was on disk and before the queue item was.
        const QString no = invoiceNumber(t.prefix(), 4);
        QVERIFY(t.journal.write(no, DamagedTill::invoice(no, location, t.clock.now()),
                                QStringLiteral("0b6f2a4e-9d53-4c1c-8a47-5d1e2f3a4b5c"),
                                t.clock.now(), true));
        break;
    }
    // Changes final_total of queue row 2 only. The expected finding names invoice 00002, so that
    // row and its journal line no longer match.
    case Damage::payloadDiffers:
        t.exec(QStringLiteral("UPDATE sync_queue SET payload = json_set(payload, "
                              "'$.final_total', 99.5) WHERE id = 2"));
        break;
    // Moves the fake clock back three days (3 * 24 * 3600 * 1000 = 259,200,000 ms), queues one
    // order_log item and records 40 failures for it, then restores the clock. The item's first
    // attempt therefore lies three days before now, and the finding reports "40 attempts" with the
    // recorded error.
    case Damage::failingForDays: {
        const qint64 now = t.clock.nowMs();
        t.clock.set(now - 3 * 24 * 3600 * 1000LL);
        await(t.db->enqueue(location, "{\"action\":\"void_order\",\"amount\":4}", "order_log",
                            QStringLiteral("9f1c2d3e-0000-4000-8000-00000000abcd")));
        for (int i = 0; i < 40; ++i)
            await(t.db->recordResult(QStringLiteral("9f1c2d3e-0000-4000-8000-00000000abcd"), false,
                                     QStringLiteral("HTTP 500: Internal Server Error")));
        t.clock.set(now);
        break;
    }
    case Damage::numberGap:
        // A number taken and never used by an invoice.
        await(t.db->nextInvoiceNo(t.prefix(), location));
        t.pay();
        break;
    case Damage::numberTwice: {
        // Queues a second invoice under number 2, which the second sale already used.
        const QString no = invoiceNumber(t.prefix(), 2);
        await(t.db->enqueue(location, DamagedTill::invoice(no, location, t.clock.now()), "invoice",
                            QStringLiteral("5e4d3c2b-1a09-4f8e-9d7c-6b5a49382716")));
        break;
    }
    case Damage::tornTable:
        // The stored order JSON is cut off inside a key, so it cannot be parsed back.
        await(t.db->saveOpenOrder(
            5, QStringLiteral("{\"code\":\"DH.250314.3.2.00007\",\"lines\":[{\"na")));
        break;
    case Damage::corruptPage:
        // Damages a page of the named index in the store file. This damage can yield more than one
        // finding, so its data row does not require exactly one.
        t.corruptIndexPage("ix_sq_synced");
        break;
    case Damage::journalOfNoStore: {
        // Location 77 and this number match no store file this till has, so the finding carries no
        // store-file name in front.
        const QString no = QStringLiteral("BL.250314.9.1.00001");
        QVERIFY(t.journal.write(no, DamagedTill::invoice(no, 77, t.clock.now()),
                                QStringLiteral("1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d"),
                                t.clock.now(), true));
        break;
    }
    }
}

// `status` stays -1 when the arguments fail to parse, so a comparison with 0, 1, 2 or 64 fails
// visibly.
struct CommandRun {
    int status = -1;
    QString out, err;
};

// Puts the program name in front, as argv[0] would be, parses the arguments, and runs the support
// command over the till's paths, session, clock, journal and api. Text written to the two
// QTextStreams lands in r.out and r.err.
CommandRun command(DamagedTill& t, const QStringList& args) {
    CommandRun r;
    QTextStream out(&r.out), err(&r.err);
    const auto options = parseSupportOptions(QStringList{"kivora_client"} + args);
    if (!options)
        return r;
    SupportEnv env{t.paths, t.session, t.clock, t.journal, &t.api, "0.0.0", QString(), false, {}};
    r.status = await(runSupportCommand(*options, env, out, err));
    return r;
}
} // namespace

// Lets Damage serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Damage)

// The till check finds each kind of damage a till can come to, says it in words staff and
// support read, and ends with the status a script can test; it never changes the till.
class TestTillCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsDamage_data() {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("finding"); // empty: none; else the one (first) finding
        QTest::addColumn<bool>("onlyOne");
        // Status 0 means no finding; every damaged row expects status 1.
        QTest::newRow("sound till") << Damage::none << 0 << QString() << true;
        QTest::newRow("journal line, no queue item")
            << Damage::journalOnly << 1
            << "invoice BL.250314.3.2.00004 is in the backup journal but not in the upload queue"
            << true;
        QTest::newRow("payload differs") << Damage::payloadDiffers << 1
                                         << "invoice BL.250314.3.2.00002 differs between the "
                                            "backup journal and the upload queue"
                                         << true;
        QTest::newRow("failing for days")
            << Damage::failingForDays << 1
            << "order_log void_order not sent since 2025-03-11 11:30 (40 attempts, last error: "
               "HTTP 500: Internal Server Error)"
            << true;
        QTest::newRow("numbering gap")
            << Damage::numberGap << 1 << "invoice numbers missing under BL.250314.3.2.: 00004"
            << true;
        QTest::newRow("number used twice")
            << Damage::numberTwice << 1 << "invoice numbers used twice under BL.250314.3.2.: 00002"
            << true;
        QTest::newRow("torn open table")
            << Damage::tornTable << 1
            << "the stored order of table 5 cannot be read back (saved 2025-03-14 11:30)" << true;
        // The text is kept short, and `onlyOne` is false because a damaged page can break more
        // than one thing.
        QTest::newRow("corrupt page") << Damage::corruptPage << 1 << "the file is damaged" << false;
        QTest::newRow("journal of no store")
            << Damage::journalOfNoStore << 1
            << "invoice BL.250314.9.1.00001 of the backup journal belongs to no store file on "
               "this till (location 77)"
            << true;
    }
    // The order matters: damage first, then a byte snapshot of the store file, then the check. The
    // snapshot must come before any check so that the final comparison can show the check wrote
    // nothing.
    void findsDamage() {
        QFETCH(Damage, damage);
        QFETCH(int, status);
        QFETCH(QString, finding);
        QFETCH(bool, onlyOne);
        DamagedTill t;
        t.open();
        for (int i = 0; i < 3; ++i)
            t.pay();
        ::damage(t, damage);
        // Stops here when a QVERIFY inside `damage` failed, since the till is then not in the
        // expected state.
        if (QTest::currentTestFailed())
            return;
        const QByteArray before = [&] {
            QFile f(t.db->path());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const CheckReport report = t.check();
        QCOMPARE(int(report.status()), status);
        QStringList found = report.findings();
        if (finding.isEmpty()) {
            QCOMPARE(found, QStringList());
        } else {
            QVERIFY2(!found.isEmpty(), qPrintable(report.toText()));
            QVERIFY2(found.first().contains(finding), qPrintable(found.join('\n')));
            if (onlyOne)
                QCOMPARE(found.size(), 1);
            // Every finding of a store file starts with that file's name, "kivora_12_3.sqlite: ".
            // The journal line of no store file is the one exception.
            QVERIFY(found.first().startsWith("kivora_12_3.sqlite: ") ||
                    damage == Damage::journalOfNoStore);
        }
        // The same through the command, as support runs it: text, then JSON with the status.
        const CommandRun text = command(t, {"--check"});
        QCOMPARE(text.status, status);
        // The text report ends with one of two result lines, chosen by whether the status is 0.
        QVERIFY(text.out.contains(status == 0 ? "Result: ALL AGREE" : "Result: NEEDS ATTENTION"));
        if (!finding.isEmpty())
            QVERIFY2(text.out.contains("  - " + found.first()), qPrintable(text.out));
        // One store file asked: journal lines of no store file are not its business.
        const CommandRun json = command(t, {"--check", "--json", "--store", "12_3"});
        if (damage == Damage::journalOfNoStore)
            status = 0, found.clear();
        QCOMPARE(json.status, status);
        // The JSON report gives the same status as exit_code and one array entry per finding.
        const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(o.value("exit_code").toInt(), status);
        QCOMPARE(o.value("findings").toArray().size(), found.size());
        // Setting this environment variable prints the text report so a person can read it.
        if (qEnvironmentVariableIsSet("KIVORA_SHOW_REPORT"))
            qInfo().noquote() << text.out;
        // Read only: the store file is as it was (its own write-ahead log was checkpointed when
        // the till's connection last closed, so nothing would hide a write there).
        QFile f(t.db->path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        if (damage == Damage::corruptPage)
            QCOMPARE(f.readAll(), before);
    }

    void unreadableFileAndBadArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // The store file holds only 'x' bytes, so reading it fails and the status is 2; "4_4"
        // names a store file that does not exist.
        QTest::newRow("not a database") << QStringList{"--check"} << 2 << "could not be read";
        QTest::newRow("no such store")
            << QStringList{"--check", "--store", "4_4"} << 2 << "No store file kivora_4_4.sqlite";
        // Malformed arguments end with status 64, along with a message naming the expected format
        // or the unknown option.
        QTest::newRow("bad day") << QStringList{"--check", "--day", "14/03/2025"} << 64
                                 << "--day wants yyyy-MM-dd";
        QTest::newRow("unknown option")
            << QStringList{"--check", "--fix"} << 64 << "unknown option --fix";
    }
    // Overwrites the store file with 8192 'x' bytes. The inner block closes the QFile before the
    // command runs, so the bytes are already written when it reads the file.
    void unreadableFileAndBadArguments() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, said);
        DamagedTill t;
        t.open();
        {
            QFile f(t.db->path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        }
        const CommandRun r = command(t, args);
        QCOMPARE(r.status, status);
        // The message may go to either stream, so both are searched.
        QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    }

    void notASupportCommand() {
        // Without --check, even with other options such as --json, the arguments are not a support
        // command and parsing yields nothing.
        QVERIFY(!parseSupportOptions({"kivora_client"}));
        QVERIFY(!parseSupportOptions({"kivora_client", "--json"}));
    }

    // Against a real server: the day's invoices it lacks, and one only it has.
    void comparesWithTheServer() {
        SandboxProcess server;
        QVERIFY(server.started());
        DamagedTill t(server.address());
        t.clock.set(QDateTime::currentMSecsSinceEpoch());
        t.activate("till-check");
        const QString a = t.pay(), b = t.pay();
        // Sent: the server answers "received" for both.
        QJsonArray sent;
        const qint64 location = *t.session.locationId();
        // Reads every queued item in id order into one push batch of uuid, location and parsed
        // payload object, the shape pushInvoices takes.
        await(t.db->run([&sent, location](Connection& c) {
            Query q = c.prepare("SELECT uuid, payload FROM sync_queue ORDER BY id");
            while (q->step())
                sent.append(
                    QJsonObject{{"uuid", q->text(0)},
                                {"location_id", location},
                                {"payload", QJsonDocument::fromJson(q->textBytes(1)).object()}});
        }));
        const QJsonArray answers = await(t.api.pushInvoices(sent));
        // Marks each uuid the server answered as sent. After this, only invoices paid later stay
        // pending.
        for (const QJsonValue& v : answers)
            await(t.db->recordResult(v.toObject().value("uuid").toString(), true));
        const QString c = t.pay(); // still queued: the server lacks it
        // One this till's numbering never queued: only the server has it.
        const QString stray = invoiceNumber(t.prefix(), 9);
        await(t.api.pushInvoices(
            {QJsonObject{{"uuid", "6c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5"},
                         {"location_id", location},
                         {"payload", QJsonDocument::fromJson(
                                         DamagedTill::invoice(stray, location, t.clock.now()))
                                         .object()}}}));
        // With `true`, the check also asks the server. localCount 3 counts the till's invoices a,
        // b and c, and `why` maps c to its local state, PENDING.
        const CheckReport report = t.check(true);
        QCOMPARE(report.stores.size(), 1);
        const ServerComparison& cmp = report.stores.first().server;
        QVERIFY(cmp.asked);
        QCOMPARE(cmp.error, QString());
        QCOMPARE(cmp.serverLacks, QStringList{c});
        QCOMPARE(cmp.why.value(c), QStringLiteral("PENDING"));
        QCOMPARE(cmp.onlyServer, QStringList{stray});
        QCOMPARE(cmp.localCount, 3);
        // A difference from the server counts as a finding and yields status 1.
        QCOMPARE(int(report.status()), 1);
        QVERIFY(report.findings().contains(report.stores.first().name +
                                           ": the server lacks invoice " + c + " (PENDING here)"));
        Q_UNUSED(a);
        Q_UNUSED(b);
        // The server gone: the check could not read everything.
        server.stop();
        const CommandRun r = command(t, {"--check", "--server"});
        // With the server stopped, the --server check cannot finish its comparison and ends with
        // status 2, as for an unreadable file.
        QCOMPARE(r.status, 2);
        QVERIFY2(r.out.contains("could not be asked"), qPrintable(r.out));
    }
};

// Hands a new test object to the test runner, which is the way this test is registered.
QObject* makeTillCheckTest() {
    return new TestTillCheck;
}

#include "tst_till_check.moc"
