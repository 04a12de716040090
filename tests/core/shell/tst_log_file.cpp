/*
 * Tests LogFile in two ways: redact is called directly on single lines, and install routes
 * categorized Qt messages into a kivora.log file under a temporary directory. On single lines, the
 * tests check that secrets are masked and that ordinary text is left alone. On disk, they check
 * masking, that debug output stays out, and that rotation keeps the file within its size. Qt Test
 * calls cleanup after every test function, so each install is paired with an uninstall, even when
 * a check fails midway.
 */
#include "test_env.h"

#include "platform/diagnostics.h"
#include "platform/log_file.h"

#include <QDir>
#include <QFile>

using namespace kivora;

namespace {
// Returns an empty array when the file cannot be opened, so a missing log fails the content checks
// that follow.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The till's log file: what support reads after a failure in the field. It must hold the
// failures, stay within its size, and never carry a credential or a card number.
class TestLogFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { LogFile::uninstall(); }

    // Each row pairs a line with a fragment of its secret. Only that fragment has to vanish, so
    // partial masking still fails: leaving "1111 1111" of a 16-digit card number is enough to fail
    // the row.
    void secretsAreMasked_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("secret");
        QTest::newRow("bearer header") << "Authorization: Bearer eyJhbGciOi.J9x-y_z"
                                       << "eyJhbGciOi";
        QTest::newRow("basic header") << "authorization: basic dXNlcjpwYXNz"
                                      << "dXNlcjpwYXNz";
        QTest::newRow("header without a scheme") << R"({"Authorization":"k-77aa"})"
                                                 << "k-77aa";
        QTest::newRow("bearer elsewhere") << "retrying with bearer abc.def.ghi"
                                          << "abc.def";
        QTest::newRow("token in a query") << "GET /api/pos/ping?token=abc123&x=1"
                                          << "abc123";
        QTest::newRow("device token in JSON") << R"({"device_token":"tkn-998877"})"
                                              << "tkn-998877";
        QTest::newRow("password in JSON") << R"({"username":"lan","password":"hunter2"})"
                                          << "hunter2";
        QTest::newRow("PIN") << "offline pin=4321 refused"
                             << "4321";
        QTest::newRow("card number") << "card 4111 1111 1111 1111 declined"
                                     << "1111 1111";
        // The trailing full stop checks that a digit run followed by punctuation is still caught.
        QTest::newRow("card number, no spaces") << "pan 5500005555555559."
                                                << "5500005555555559";
    }
    // Requires both that the secret is gone and that the word "hidden" appears, so dropping the
    // value, or the whole line, would not pass.
    void secretsAreMasked() {
        QFETCH(QString, line);
        QFETCH(QString, secret);
        const QString masked = LogFile::redact(line);
        QVERIFY2(!masked.contains(secret), qPrintable(masked));
        QVERIFY2(masked.contains("hidden"), qPrintable(masked));
    }

    // These lines hold dotted numbers, an address with a port, an amount, and the words basic and
    // token with no value after them. redact must return each one unchanged, which catches masking
    // rules that reach too far.
    void ordinaryTextIsKept() {
        for (const QString& line :
             {QStringLiteral("push of DH.250314.3.2.00004 failed: HTTP 502 after 3 tries"),
              QStringLiteral("printer 192.168.1.50:9100 cannot connect (Connection refused)"),
              QStringLiteral("Table 12: 3 lines, total 41.50 USD"),
              QStringLiteral("basic settings kept; the device token expired")})
            QCOMPARE(LogFile::redact(line), line);
    }

    // A failure logged with the request's headers reaches the file without the token.
    void loggedFailuresAreWrittenWithoutTheirSecrets() {
        QTemporaryDir dir;
        LogFile::install(dir.path());
        // noquote keeps the message unquoted so the file line can be matched literally. The
        // expected text shows the written form: a space, the level letter W, the category, a
        // colon, then the message with the token replaced by [hidden].
        qCWarning(lcApi).noquote() << "upload failed: HTTP 401; sent Authorization: Bearer "
                                      "tok-5f2a9c77e1 to https://admin.example/api/pos/sync";
        qCDebug(lcApi) << "debug chatter stays out of the file";
        const QByteArray text = readAll(QDir(dir.path()).filePath("kivora.log"));
        QVERIFY2(text.contains(" W kivora.api: upload failed: HTTP 401; sent Authorization: "
                               "Bearer [hidden] to https://admin.example/api/pos/sync\n"),
                 text.constData());
        QVERIFY(!text.contains("tok-5f2a9c77e1"));
        // The qCDebug line must be absent, so debug-level messages never reach the file.
        QVERIFY(!text.contains("debug chatter"));
    }

    // Past its size the file moves to .1 (and .1 to .2); the oldest beyond the count is gone.
    void theFileRotatesWithinItsCap() {
        QTemporaryDir dir;
        // Each message is at least 69 characters ("line %03d " plus 60 x), so 200 of them come to
        // over 13 800 bytes. That is more than the three files of 4096 bytes can hold, which
        // forces several rotations and the loss of the oldest lines.
        const qint64 cap = 4096;
        LogFile::install(dir.path(), cap, 3);
        for (int i = 0; i < 200; ++i)
            qCWarning(lcSync, "line %03d %s", i, QByteArray(60, 'x').constData());
        const QDir d(dir.path());
        // Exactly three names means the count of 3 covers the live file plus .1 and .2, and
        // nothing past .2 is kept.
        QCOMPARE(d.entryList({"kivora.log*"}, QDir::Files, QDir::Name),
                 (QStringList{"kivora.log", "kivora.log.1", "kivora.log.2"}));
        for (const QString& name : d.entryList({"kivora.log*"}, QDir::Files))
            QVERIFY(QFileInfo(d.filePath(name)).size() <= cap);
        QVERIFY(readAll(d.filePath("kivora.log")).contains("line 199 "));
        // The earliest line must be gone even from the oldest kept file, since the total output
        // exceeds three caps.
        QVERIFY(!readAll(d.filePath("kivora.log.2")).contains("line 000 "));
        // A line longer than the cap is cut rather than breaking it.
        qCWarning(lcSync) << QString(3 * cap, 'y');
        // The message is 12 288 characters, three times the cap, yet the live file must still end
        // up no larger than 4096 bytes.
        QVERIFY(QFileInfo(d.filePath("kivora.log")).size() <= cap);
    }
};

// Factory through which the test runner creates this test object.
QObject* makeLogFileTest() {
    return new TestLogFile;
}
#include "tst_log_file.moc"
