/*
 * Checks how readableError turns a thrown failure into a code, a message, optional advice and
 * optional detail. The translated helper sends one /me request through ApiClient to a
 * ScriptedHttpServer that gives a fixed Reply. It passes the result through PosApi::unwrap and
 * translates whatever is thrown. compareError then checks all four fields, comparing a missing
 * advice or detail as kNone. The data-driven slots cover HTTP statuses and bodies, failures with
 * no answer, each FailureKind built directly as an HttpError, other thrown values, and the
 * trimming that tidyExcerpt applies to detail text.
 */
#include "scripted_http.h"
#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "api/readable_error.h"

#include <QTcpServer>

using namespace kivora;
using kivora::test::await;
using kivora::test::Reply;
using kivora::test::ScriptedHttpServer;

namespace {
// Address handed to readableError, not the scripted server's real one; advice texts such as the
// 404 and offline rows embed it, so their expectations are built by appending kAddr.
const QString kAddr = QStringLiteral("https://pos.example");
// value_or turns a missing advice or detail into this marker, so a row expecting "-" matches an
// absent field; a real advice of exactly "-" could not be told apart.
const QString kNone = QStringLiteral("-");

// Runs one call against a scripted answer and translates what it threw.
ReadableError translated(const Reply& reply, int receiveTimeoutMs = 30000, int callerTimeoutMs = 0,
                         bool tls = false) {
    // The lambda ignores the request and gives the same reply every time, so a redirect is
    // answered by the same redirect again; tls makes the server speak TLS.
    ScriptedHttpServer server([=](const auto&) { return reply; }, tls);
    // No token is ever supplied and the 401 callback does nothing, so the 401 rows test only the
    // translation.
    ApiClient client(
        server.address(), [] { return std::nullopt; }, [] {});
    ApiClient::Request r;
    r.path = QStringLiteral("/me");
    // The two limits yield different TIMEOUT texts: a 300 ms receive limit reads as "responding
    // too slowly", while a 200 ms caller limit reads as "did not answer in time" and allows
    // opening offline.
    r.receiveTimeoutMs = receiveTimeoutMs;
    r.callerTimeoutMs = callerTimeoutMs;
    try {
        // unwrap runs even on a 200, so an envelope with success false or an unreadable body is
        // thrown and translated too.
        PosApi::unwrap(await(client.send(r)));
    } catch (...) {
        // current_exception passes whatever type was thrown, so HttpError, parse errors and
        // foreign exceptions all go through the one mapping.
        return readableError(std::current_exception(), kAddr);
    }
    // Returned when nothing was thrown; the NO_ERROR code makes any row that expected a failure
    // fail in compareError.
    return ReadableError{"NO_ERROR", "", {}, {}};
}

// QCOMPARE returns from this helper, not from the slot, on the first mismatch; the failure is
// still recorded, but the caller carries on.
void compareError(const ReadableError& got, const QString& code, const QString& message,
                  const QString& advice, const QString& detail) {
    QCOMPARE(got.code, code);
    QCOMPARE(got.message, message);
    QCOMPARE(got.advice.value_or(kNone), advice);
    QCOMPARE(got.detail.value_or(kNone), detail);
}
} // namespace

class TestReadableError : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersWithAStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("advice");
        QTest::addColumn<QString>("detail");
        // Read from adviceFor rather than written out, so the plain 401 row follows whatever
        // INVALID_CREDENTIALS advice is configured; the dereference requires adviceFor to have an
        // entry for that code.
        const QString pw = *adviceFor("INVALID_CREDENTIALS");
        // A 200 with success false is still a failure: the envelope's error and message become the
        // code and message, and the advice is looked up from the code.
        QTest::newRow("envelope failure on 200")
            << 200
            << QByteArray(R"({"success":false,"error":"DEVICE_BLOCKED","message":"Blocked"})")
            << "DEVICE_BLOCKED"
            << "Blocked"
            << "This device has been blocked on the admin web." << kNone;
        // Known keys get labels (username as Account, password as Password), while the unknown key
        // zz is listed as it stands; its non-string value does not stop the list.
        QTest::newRow("422 with two fields")
            << 422 << QByteArray(R"({"errors":{"username":["x"],"password":["y"],"zz":[1]}})")
            << "VALIDATION"
            << "Please check: Account, Password, zz." << kNone << kNone;
        // An empty errors object gives a generic message rather than an empty list.
        QTest::newRow("422 with no fields") << 422 << QByteArray(R"({"errors":{}})") << "VALIDATION"
                                            << "The data entered is not valid." << kNone << kNone;
        // The envelope's code and message win over the wording of a bare 401, as seen against the
        // "401 plain" row.
        QTest::newRow("401 carrying an envelope")
            << 401
            << QByteArray(R"({"success":false,"error":"USER_INACTIVE","message":"Account locked"})")
            << "USER_INACTIVE"
            << "Account locked"
            << "Ask your manager to unlock the account on the admin web." << kNone;
        // With no error field, the code falls back to SERVER_ERROR, the envelope's message is
        // kept, and no advice is given.
        QTest::newRow("envelope without error code")
            << 400 << QByteArray(R"({"success":false,"message":"Bad"})") << "SERVER_ERROR"
            << "Bad" << kNone << kNone;
        // An exception body gets fixed wording without "(code 500)". Its message becomes detail
        // with whitespace runs folded: "SQLSTATE  \n down" turns into "SQLSTATE down".
        QTest::newRow("unhandled server exception")
            << 500 << QByteArray(R"({"exception":"PDOException","message":"SQLSTATE  \n down"})")
            << "SERVER_ERROR"
            << "Server error, cannot verify the account."
            << "Not caused by this device. Check the database/server and try again."
            << "SQLSTATE down";
        QTest::newRow("401 plain") << 401 << QByteArray() << "INVALID_CREDENTIALS"
                                   << "Wrong account or password." << pw << kNone;
        QTest::newRow("403") << 403 << QByteArray("{}") << "FORBIDDEN"
                             << "This account is not allowed to use this device."
                             << "Ask your manager to grant this account access to the store."
                             << kNone;
        QTest::newRow("404") << 404 << QByteArray("nope") << "NOT_FOUND"
                             << "The server does not have this endpoint (404)."
                             << "The server address may be wrong: " + kAddr << kNone;
        QTest::newRow("429") << 429 << QByteArray() << "TOO_MANY"
                             << "The server is busy and refused this sign-in attempt."
                             << "The device will open from its stored data. Try again in a "
                                "minute to sign in against the server."
                             << kNone;
        // A status with no mapping of its own yields HTTP_ followed by the number, plus a generic
        // message and no advice.
        QTest::newRow("418") << 418 << QByteArray() << "HTTP_418"
                             << "The server returned code 418." << kNone << kNone;
        // A 5xx object that is not an exception keeps its message as detail and adds the status to
        // the message.
        QTest::newRow("502 with object")
            << 502 << QByteArray(R"({"message":"upstream"})") << "SERVER_ERROR"
            << "Server error, cannot verify the account (code 502)."
            << "Not caused by this device. Report to support."
            << "upstream";
        // 400 characters of plain text are cut to 150 and followed by one ellipsis (U+2026), the
        // same limit the tidyDetail rows check.
        const QByteArray longText = QByteArray("x").repeated(400);
        QTest::newRow("500 long plain text")
            << 500 << longText << "SERVER_ERROR"
            << "Server error, cannot verify the account (code 500)."
            << "Not caused by this device. Report to support."
            << QString(150, QLatin1Char('x')) + QChar(0x2026);
        // A body that does not parse as JSON surfaces from unwrap as BAD_RESPONSE, even on a 200.
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << "BAD_RESPONSE"
                                      << "The server returned unreadable data."
                                      << "Report to support." << kNone;
    }
    void answersWithAStatus() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, advice);
        QFETCH(QString, detail);
        compareError(translated(Reply::json(status, body)), code, message, advice, detail);
    }

    void failuresWithoutAnAnswer() {
        // Nothing listens on the port: refused at the socket.
        QTcpServer probe;
        // Port 0 makes the system pick a free port; closing the listener at once leaves a port
        // where connections are refused.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 closed = probe.serverPort();
        probe.close();
        // Built by hand instead of through translated, because the scripted server always listens;
        // this client points at the closed port.
        ApiClient client(
            QStringLiteral("http://127.0.0.1:%1").arg(closed), [] { return std::nullopt; }, [] {});
        ApiClient::Request r;
        r.path = QStringLiteral("/me");
        try {
            await(client.send(r));
            QFAIL("no error");
        } catch (...) {
            const ReadableError e = readableError(std::current_exception(), kAddr);
            compareError(e, "OFFLINE", "This device cannot reach the Internet.",
                         "Check the cable / wifi. Server: " + kAddr, kNone);
            QVERIFY(e.networkDown());
            QVERIFY(e.mayOpenOffline());
        }

        // stall never answers, so the 300 ms receive limit fires first.
        const ReadableError slow = translated(Reply::stall(), 300);
        compareError(slow, "TIMEOUT", "The server is responding too slowly.",
                     "Weak network. Retry, or sell offline and sync later.", kNone);

        // A dropped connection maps to OFFLINE, the same code as a refused one; only the code is
        // checked.
        const ReadableError dropped = translated(Reply::drop());
        QCOMPARE(dropped.code, "OFFLINE");

        // The receive limit stays at 30000 while the 200 ms caller limit fires first; that path
        // has its own wording and still allows opening offline.
        const ReadableError caller = translated(Reply::stall(), 30000, 200);
        compareError(caller, "TIMEOUT", "The server did not answer in time.",
                     "Opening with the password stored on this device; invoices will upload "
                     "once the server recovers.",
                     kNone);
        QVERIFY(caller.mayOpenOffline());

        // A self-signed certificate is refused; verification is never switched off.
        const ReadableError ssl = translated(Reply::json(200, "{}"), 30000, 0, true);
        compareError(ssl, "SSL", "The server security certificate is not valid.",
                     "Report to support.", kNone);
        QVERIFY(ssl.mayOpenOffline());
    }

    // Failures the transport names but the till has no special words for: the server was not
    // reached, so they read as offline and let the till open from its stored data.
    void unmappedTransportFailures_data() {
        QTest::addColumn<QByteArray>("location");
        // Since the reply ignores the path, following this redirect returns the same 302 again
        // until the transport gives up.
        QTest::newRow("redirect loop") << QByteArray("/api/v1/me");
        QTest::newRow("redirect to an unknown scheme") << QByteArray("kivora-x://127.0.0.1/me");
        QTest::newRow("redirect to a file") << QByteArray("file:///etc/passwd");
    }
    void unmappedTransportFailures() {
        QFETCH(QByteArray, location);
        // Whatever the target, the failure must read as the general "Cannot contact the server",
        // not the device-level "cannot reach the Internet" wording.
        const ReadableError e = translated(Reply::redirect(302, location));
        compareError(e, "OFFLINE", "Cannot contact the server.", "Server: " + kAddr, kNone);
        QVERIFY(e.networkDown());
        QVERIFY(e.mayOpenOffline());
    }

    void kindsOfTheTransport_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("socket");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offlineAllowed");
        QTest::newRow("connect time-out")
            << int(FailureKind::ConnectTimeout) << false << "TIMEOUT"
            << "Cannot reach the server (connection timed out)." << true;
        QTest::newRow("send time-out") << int(FailureKind::SendTimeout) << false << "TIMEOUT"
                                       << "Cannot reach the server (connection timed out)." << true;
        QTest::newRow("bad response") << int(FailureKind::BadResponse) << false << "BAD_RESPONSE"
                                      << "The server returned unreadable data." << true;
        // Cancelled is the only kind in this table that forbids opening offline.
        QTest::newRow("cancelled") << int(FailureKind::Cancelled) << false << "CANCELLED"
                                   << "The request was cancelled." << false;
        QTest::newRow("connection, other cause")
            << int(FailureKind::ConnectionError) << false << "OFFLINE"
            << "Cannot contact the server." << true;
        QTest::newRow("unclassified") << int(FailureKind::Other) << false << "OFFLINE"
                                      << "Cannot contact the server." << true;
        // Only the socket flag differs from the row above, and it switches to the wording about
        // the device's own connection.
        QTest::newRow("unclassified, caused by the socket")
            << int(FailureKind::Other) << true << "OFFLINE"
            << "This device cannot reach the Internet." << true;
    }
    void kindsOfTheTransport() {
        QFETCH(int, kind);
        QFETCH(bool, socket);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, offlineAllowed);
        // The fourth argument is the socket flag and the status is empty; only the Other rows
        // carry a transport error name.
        const HttpError e(FailureKind(kind), "/me", std::nullopt, socket,
                          kind == int(FailureKind::Other) ? "InsecureRedirectError" : "");
        const ReadableError l = readableError(std::make_exception_ptr(e), kAddr);
        QCOMPARE(l.code, code);
        QCOMPARE(l.message, message);
        QCOMPARE(l.mayOpenOffline(), offlineAllowed);
    }

    void otherThrownValues() {
        // A SocketFailure maps to OFFLINE and a FormatError to BAD_RESPONSE, with no HttpError
        // involved.
        const ReadableError s =
            readableError(std::make_exception_ptr(SocketFailure("reset")), kAddr);
        QCOMPARE(s.code, "OFFLINE");
        const ReadableError f = readableError(std::make_exception_ptr(FormatError("x")), kAddr);
        QCOMPARE(f.code, "BAD_RESPONSE");
        const ReadableError u =
            readableError(std::make_exception_ptr(std::runtime_error("boom")), kAddr);
        QCOMPARE(u.code, "UNKNOWN");
        QCOMPARE(u.message, "Unknown error: boom");
        // toString puts the advice on a new line after the message; for UNKNOWN that advice asks
        // for a screenshot.
        QCOMPARE(u.toString(), "Unknown error: boom\nTake a screenshot and send it to support.");
        // A thrown int has no text, and a null exception pointer has nothing to rethrow; both
        // still map to UNKNOWN instead of throwing.
        QCOMPARE(readableError(std::make_exception_ptr(42), kAddr).code, "UNKNOWN");
        QCOMPARE(readableError(nullptr, kAddr).code, "UNKNOWN");
        // With no advice, toString is the message alone, with no trailing newline.
        const ReadableError cancelled{"CANCELLED", "m", {}, {}};
        QCOMPARE(cancelled.toString(), "m");
        // wrongPassword depends on the code alone; the message here is empty.
        const ReadableError wrong{"INVALID_CREDENTIALS", "", {}, {}};
        QVERIFY(wrong.wrongPassword());
    }

    void tidyDetail_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Whitespace-only text gives nullopt, which value_or shows as kNone.
        QTest::newRow("blank") << " \t\n " << kNone;
        QTest::newRow("folded") << "  a \t b\n\nc "
                                << "a b c";
        QTest::newRow("exactly 150") << QString(150, 'y') << QString(150, 'y');
        // The limit is 150 characters: 150 pass unchanged, while 151 become 150 plus an ellipsis,
        // 151 characters in all.
        QTest::newRow("151") << QString(151, 'y') << QString(150, 'y') + QChar(0x2026);
    }
    void tidyDetail() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(tidyExcerpt(in).value_or(kNone), out);
        // An absent input stays absent.
        QCOMPARE(tidyExcerpt(std::nullopt), std::nullopt);
    }
};

// The caller owns the returned object.
QObject* makeReadableErrorTest() {
    return new TestReadableError;
}
#include "tst_readable_error.moc"
