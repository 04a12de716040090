/*
 * Tests the support command's bundle option against a fixture till whose logs, order log entry and
 * queue error have secrets planted in them. The command must write exactly one zip, named for
 * business, store, till and time. unzip reads that zip back from a separate Python process,
 * outside the program. Its files must carry the expected metadata and none of the planted secrets
 * or long digit runs. A folder that does not exist must give exit code 2 and an error message.
 */
#include "damaged_till.h"
#include "peer.h"

#include "support/support_bundle.h"
#include "support/support_command.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

using namespace kivora;
using namespace kivora::test;

namespace {
// The bundle's files as an independent unzip reads them: name → contents. (Python's reader, a
// Linux program under Wine too: its output ends with a line of its own.)
QMap<QString, QByteArray> unzip(const QString& zip) {
    // An empty map is returned when Python fails or times out, which makes the test's key
    // comparison fail.
    QMap<QString, QByteArray> files;
    QProcess list;
#ifdef Q_OS_WIN
    const QString python = QStringLiteral("Z:\\usr\\bin\\python3");
#else
    const QString python = QStringLiteral("python3");
#endif
    // The script checks every member with testzip, then prints one line per file: the name, a
    // space and the base64 contents, so any content fits on a single line. The flushed END line
    // marks that all output has been written.
    startPeer(list, python,
              {"-c",
               "import sys, zipfile, base64\n"
               "z = zipfile.ZipFile(sys.argv[1])\n"
               "assert z.testzip() is None\n"
               "for n in z.namelist(): print(n, base64.b64encode(z.read(n)).decode())\n"
               "print('END', flush=True)\n",
               peerPath(zip)});
    QByteArray out;
    QDeadlineTimer deadline(60000);
    // Reads in slices of at most one second until the END marker arrives or 60 seconds pass.
    while (!out.endsWith("END\n") && !deadline.hasExpired())
        out += readPeerOutput(list, 1000);
    stopPeer(list);
    if (!out.endsWith("END\n")) {
        qWarning() << "unzip failed:" << out.left(200) << list.readAllStandardError();
        return files;
    }
    // Drops the four bytes "END\n" before splitting the rest into lines.
    out.chop(4);
    // Each line is split at its first space into a name and base64 contents.
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            files.insert(QString::fromUtf8(line.left(line.indexOf(' '))),
                         QByteArray::fromBase64(line.mid(line.indexOf(' ') + 1)));
    return files;
}
} // namespace

// The support bundle: one zip any tool opens, named for the store, till and time, with the
// report, the logs, the version, the queue and the recent order log, and never a secret.
class TestSupportBundle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bundleCarriesNoSecret() {
        DamagedTill t;
        const QString token = QStringLiteral("dvc-9Qx7Lm2Rt5Kp");
        t.open(12, 3, 40, 2, token);
        t.pay();
        const qint64 location = *t.session.locationId();
        // Secrets planted where a careless write could have put them: the logs, an order log
        // note, a queue error.
        const QString logDir = QDir(t.paths.dataDir()).filePath("logs");
        QDir().mkpath(logDir);
        {
            QFile log(QDir(logDir).filePath("kivora.log"));
            QVERIFY(log.open(QIODevice::WriteOnly));
            // These lines plant a password, a bearer header and a bare token. The last line is
            // harmless and must survive into the bundle.
            log.write("2025-03-14T11:00:00 W kivora.api: sign-in with password=hunter2!\n"
                      "2025-03-14T11:00:01 W kivora.api: header Authorization: Bearer " +
                      token.toUtf8() + "\n2025-03-14T11:00:02 W kivora.sync: raw token " +
                      token.toUtf8() + " seen\n2025-03-14T11:00:03 I kivora.selling: ok\n");
            QFile old(QDir(logDir).filePath("kivora.log.1"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The rotated log holds a spaced 16-digit card number and a 23-digit run, both of
            // which the long-digit check below would catch.
            old.write("card 4111 1111 1111 1111 and account 12345678901234567890123\n");
        }
        // Queues an order log entry whose note holds a card number and a PIN. recordResult with
        // false then marks it failed with an error text holding a key.
        await(t.db->enqueue(location,
                            "{\"action\":\"order_note\",\"new_value\":\"card 5500-0000-0000-0004 "
                            "pin: 4321\",\"user_name\":\"Lan\"}",
                            "order_log", "3f2e1d0c-0000-4000-8000-000000000001"));
        await(t.db->recordResult("3f2e1d0c-0000-4000-8000-000000000001", false,
                                 "refused for api_key=ZZTOPSECRET"));
        QTemporaryDir stick;
        SupportEnv env{t.paths, t.session, t.clock, t.journal, &t.api, "0.2.29", logDir, false, {}};
        // The arguments are given as a full command line, starting with the program name.
        const auto options = parseSupportOptions({"kivora_client", "--bundle", stick.path()});
        QVERIFY(options);
        QString out, err;
        QTextStream o(&out), e(&err);
        // Exit code 0 means the bundle was written; the output must name the zip's full path.
        QCOMPARE(await(runSupportCommand(*options, env, o, e)), 0);
        // The expected name is built from business 12, store 3, till 2 and the fake clock's time
        // as yyyyMMdd-HHmmss.
        const QString name = "kivora-support_12_3_till2_20250314-113000.zip";
        QVERIFY2(out.contains(QDir(stick.path()).filePath(name)), qPrintable(out + err));
        // The zip must be the only file left in the folder.
        QCOMPARE(QDir(stick.path()).entryList(QDir::Files), QStringList{name});

        const QMap<QString, QByteArray> files = unzip(QDir(stick.path()).filePath(name));
        QCOMPARE(files.keys(), (QStringList{"about.json", "logs/kivora.log", "logs/kivora.log.1",
                                            "order_log.jsonl", "report.json", "report.txt"}));
        const QJsonObject about = QJsonDocument::fromJson(files.value("about.json")).object();
        QCOMPARE(about.value("version").toString(), "0.2.29");
        QCOMPARE(about.value("business_id").toInteger(), 12);
        QCOMPARE(about.value("franchise_id").toInteger(), 3);
        QCOMPARE(about.value("till_no").toInteger(), 2);
        // Queue counts are keyed "business_franchise". The invoice from pay is still pending, and
        // the order log entry is failed.
        QCOMPARE(about.value("queue_statistics").toObject().value("12_3").toObject(),
                 (QJsonObject{{"FAILED", 1}, {"PENDING", 1}}));
        QVERIFY(files.value("report.txt").startsWith("Till check, 2025-03-14 11:30"));
        QVERIFY(files.value("order_log.jsonl").contains("order_note"));
        QVERIFY(files.value("logs/kivora.log").contains("kivora.selling: ok"));
        QVERIFY(!QJsonDocument::fromJson(files.value("report.json")).isNull());
        // Matches 13 or more digits, each optionally preceded by one space or hyphen. For example,
        // "5500-0000-0000-0004" is 16 digits and matches.
        static const QRegularExpression longDigits(QStringLiteral("\\d(?:[ -]?\\d){12,}"));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString text = QString::fromUtf8(it.value());
            for (const QString& secret : {token, QStringLiteral("hunter2"), QStringLiteral("4321"),
                                          QStringLiteral("ZZTOPSECRET")})
                QVERIFY2(!text.contains(secret), qPrintable(it.key() + " carries " + secret));
            QVERIFY2(!longDigits.match(text).hasMatch(),
                     qPrintable(it.key() + ": " + longDigits.match(text).captured()));
        }
    }

    // The log folder is left empty here. A target folder that does not exist must make the command
    // return 2 and report it on the error stream.
    void unwritableFolder() {
        DamagedTill t;
        t.open();
        SupportEnv env{t.paths,  t.session, t.clock, t.journal, &t.api,
                       "0.2.29", QString(), false,   {}};
        QString out, err;
        QTextStream o(&out), e(&err);
        const auto options =
            parseSupportOptions({"kivora_client", "--bundle", "/nonexistent/stick"});
        QCOMPARE(await(runSupportCommand(*options, env, o, e)), 2);
        QVERIFY(err.contains("does not exist"));
    }
};

// Factory through which the test runner creates this test object.
QObject* makeSupportBundleTest() {
    return new TestSupportBundle;
}

#include "tst_support_bundle.moc"
