/*
 * Turns whatever a server call threw into a ReadableError: a code the till tests, a message for
 * staff, optional advice and an optional excerpt of the server's own text. readableError rethrows
 * the stored exception and picks a branch by its type. An HttpError goes to fromHttp, which first
 * reads a JSON object body (a 422 field list, the server's success/message envelope, an exception
 * trace). Otherwise it falls back to byKind when no response arrived, or to byStatus when one did.
 * The codes set here are the strings networkDown, wrongPassword and mayOpenOffline compare
 * against, so renaming one changes those answers.
 */
#include "readable_error.h"

#include "http_error.h"
#include "pos_api.h"
#include "json/ordered_json.h"

#include <QJsonObject>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStringList>

namespace kivora {

namespace {

const QString kOfflineMessage = QStringLiteral("This device cannot reach the Internet.");
const QString kReportSupport = QStringLiteral("Report to support.");

// A JSON string comes back without quotes, and a missing key (undefined) gives an empty string.
// Any other value is written out as JSON text through jsonText, so a numeric error code 42 becomes
// "42".
QString textOf(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isUndefined())
        return QString();
    return QString::fromUtf8(jsonText(v));
}

// Advice and detail default to empty, so toString shows the message alone unless advice is given.
ReadableError make(QString code, QString message, std::optional<QString> advice = std::nullopt,
                   std::optional<QString> detail = std::nullopt) {
    return ReadableError{std::move(code), std::move(message), std::move(advice), std::move(detail)};
}

// The server's own refusal. A blank code or message would show the staff an empty notice.
ReadableError refused(QString code, QString message) {
    // The code is fixed before the message, so the fallback message quotes the replaced code. For
    // example, code "  " with message "" gives "The server refused the request (SERVER_ERROR).".
    // Advice comes from adviceFor, so only the codes it knows get any.
    if (code.trimmed().isEmpty())
        code = QStringLiteral("SERVER_ERROR");
    if (message.trimmed().isEmpty())
        message = QStringLiteral("The server refused the request (%1).").arg(code);
    return make(code, message, adviceFor(code));
}

// The advice ends with the server address, so staff can see which server was tried.
ReadableError offline(const QString& address) {
    return make(QStringLiteral("OFFLINE"), kOfflineMessage,
                QStringLiteral("Check the cable / wifi. Server: ") + address);
}

// Reached only when the HttpError carries no response, so the choice rests on the transport's
// FailureKind alone. Connect and send timeouts mean the server was never reached. A receive
// timeout means it was reached but answered too slowly, hence the different wording under the same
// TIMEOUT code.
ReadableError byKind(const HttpError& e, const QString& address) {
    switch (e.kind()) {
    case FailureKind::ConnectTimeout:
    case FailureKind::SendTimeout:
        return make(QStringLiteral("TIMEOUT"),
                    QStringLiteral("Cannot reach the server (connection timed out)."),
                    QStringLiteral("Check the store network. Server: ") + address);
    case FailureKind::ReceiveTimeout:
        return make(QStringLiteral("TIMEOUT"),
                    QStringLiteral("The server is responding too slowly."),
                    QStringLiteral("Weak network. Retry, or sell offline and sync later."));
    case FailureKind::BadCertificate:
        return make(QStringLiteral("SSL"),
                    QStringLiteral("The server security certificate is not valid."),
                    kReportSupport);
    case FailureKind::BadResponse:
        return make(QStringLiteral("BAD_RESPONSE"),
                    QStringLiteral("The server returned unreadable data."), kReportSupport);
    case FailureKind::Cancelled:
        return make(QStringLiteral("CANCELLED"), QStringLiteral("The request was cancelled."));
    // Both branches below give the code OFFLINE, so networkDown and mayOpenOffline treat them
    // alike; only the message differs.
    case FailureKind::ConnectionError:
    case FailureKind::Other:
        // Whatever else the transport reports without an answer (a redirect loop, an address
        // it cannot use, ...) still means the server was not reached: the till may open from
        // its stored data.
        if (e.causedBySocket())
            return offline(address);
        return make(QStringLiteral("OFFLINE"), QStringLiteral("Cannot contact the server."),
                    QStringLiteral("Server: ") + address);
    }
    // Every case above returns, so this is reached only by a FailureKind value the switch does not
    // list.
    Q_UNREACHABLE();
}

// 401, 403, 404 and 429 get their own wording. Any other code below 500 becomes HTTP_<status>,
// e.g. 409 gives "HTTP_409", which mayOpenOffline does not accept. 500 and above become
// SERVER_ERROR with an excerpt of the body.
ReadableError byStatus(int status, const HttpResponse* response, const QString& address) {
    switch (status) {
    case 401:
        return make(QStringLiteral("INVALID_CREDENTIALS"),
                    QStringLiteral("Wrong account or password."),
                    adviceFor(QStringLiteral("INVALID_CREDENTIALS")));
    case 403:
        return make(QStringLiteral("FORBIDDEN"),
                    QStringLiteral("This account is not allowed to use this device."),
                    QStringLiteral("Ask your manager to grant this account access to the store."));
    case 404:
        return make(QStringLiteral("NOT_FOUND"),
                    QStringLiteral("The server does not have this endpoint (404)."),
                    QStringLiteral("The server address may be wrong: ") + address);
    case 429:
        return make(QStringLiteral("TOO_MANY"),
                    QStringLiteral("The server is busy and refused this sign-in attempt."),
                    QStringLiteral("The device will open from its stored data. Try again in a "
                                   "minute to sign in against the server."));
    default:
        break;
    }
    // This also takes 1xx to 3xx codes, and a 422 whose body had no "errors" object.
    if (status < 500)
        return make(QStringLiteral("HTTP_%1").arg(status),
                    QStringLiteral("The server returned code %1.").arg(status));
    // With a JSON object body, the excerpt is its "message" member. With any other body, it is the
    // raw bytes. A missing message gives an empty text, which tidyExcerpt turns into no detail.
    std::optional<QString> detail;
    if (response) {
        if (response->json.isObject())
            detail = tidyExcerpt(textOf(response->json.toObject().value(QLatin1String("message"))));
        else
            detail = tidyExcerpt(QString::fromUtf8(response->body));
    }
    return make(QStringLiteral("SERVER_ERROR"),
                QStringLiteral("Server error, cannot verify the account (code %1).").arg(status),
                QStringLiteral("Not caused by this device. Report to support."), detail);
}

// The body checks run before the status checks, so a JSON envelope decides the wording whatever
// the HTTP status.
ReadableError fromHttp(const HttpError& e, const QString& address) {
    const HttpResponse* r = e.response() ? &*e.response() : nullptr;
    if (r && r->json.isObject()) {
        const QJsonObject body = r->json.toObject();
        const QJsonValue errors = body.value(QLatin1String("errors"));
        // For example, errors {"password":[...],"username":[...]} written in that order gives
        // "Please check: Password, Account.". An empty errors object gives the generic message.
        if (r->status == 422 && errors.isObject()) {
            QStringList labels;
            // In the order the server wrote them; the parsed object has them sorted.
            QStringList keys = memberKeysInOrder(r->body, QStringLiteral("errors"));
            // When the raw scan does not yield one key per parsed member, the parsed keys are used
            // instead, so no field is dropped from the list.
            if (keys.size() != errors.toObject().size())
                keys = errors.toObject().keys();
            // Labels already listed are skipped, so two keys with the same label show it once.
            for (const QString& key : keys) {
                const QString label = fieldLabel(key);
                if (!labels.contains(label))
                    labels.append(label);
            }
            return make(QStringLiteral("VALIDATION"),
                        labels.isEmpty()
                            ? QStringLiteral("The data entered is not valid.")
                            : QStringLiteral("Please check: ") + labels.join(QStringLiteral(", ")) +
                                  QLatin1Char('.'));
        }
        const QJsonValue message = body.value(QLatin1String("message"));
        // Only the presence of "success" is tested, not its value. The code comes from "error", or
        // is SERVER_ERROR when that is missing or null.
        if (body.contains(QLatin1String("success")) && !message.isNull() &&
            !message.isUndefined()) {
            const QJsonValue err = body.value(QLatin1String("error"));
            return refused((err.isUndefined() || err.isNull()) ? QStringLiteral("SERVER_ERROR")
                                                               : textOf(err),
                           textOf(message));
        }
        // A body with "exception" or "trace" but no usable message still counts as a server fault.
        // The excerpt is then empty, because textOf gives an empty text for a missing message.
        if (body.contains(QLatin1String("exception")) || body.contains(QLatin1String("trace")))
            return make(QStringLiteral("SERVER_ERROR"),
                        QStringLiteral("Server error, cannot verify the account."),
                        QStringLiteral("Not caused by this device. Check the database/server "
                                       "and try again."),
                        tidyExcerpt(textOf(message)));
    }
    // No response means a transport failure. A response of any other shape falls to the status
    // mapping.
    if (!r)
        return byKind(e, address);
    return byStatus(r->status, r, address);
}

} // namespace

// A true result here implies mayOpenOffline is also true, since both codes are in its list.
bool ReadableError::networkDown() const {
    return code == QLatin1String("OFFLINE") || code == QLatin1String("TIMEOUT");
}

bool ReadableError::wrongPassword() const {
    return code == QLatin1String("INVALID_CREDENTIALS");
}

// Besides the network codes, this accepts server-side failures (SERVER_ERROR, BAD_RESPONSE, SSL,
// TOO_MANY). Every other code, such as INVALID_CREDENTIALS, FORBIDDEN, VALIDATION or UNKNOWN,
// returns false.
bool ReadableError::mayOpenOffline() const {
    static const QStringList allowed = {"OFFLINE",      "TIMEOUT", "SERVER_ERROR",
                                        "BAD_RESPONSE", "SSL",     "TOO_MANY"};
    return allowed.contains(code);
}

// Advice goes on its own line; detail is never part of this text.
QString ReadableError::toString() const {
    return advice ? message + QLatin1Char('\n') + *advice : message;
}

// Any code not listed here returns no advice, so refused shows such errors with the message only.
std::optional<QString> adviceFor(const QString& code) {
    if (code == QLatin1String("INVALID_CREDENTIALS"))
        return QStringLiteral("Type the password again. If forgotten, ask your manager to reset "
                              "it on the web.");
    if (code == QLatin1String("USER_INACTIVE"))
        return QStringLiteral("Ask your manager to unlock the account on the admin web.");
    if (code == QLatin1String("LOCATION_FORBIDDEN") || code == QLatin1String("FRANCHISE_FORBIDDEN"))
        return QStringLiteral("Ask your manager to assign this account to this store.");
    if (code == QLatin1String("DEVICE_BLOCKED"))
        return QStringLiteral("This device has been blocked on the admin web.");
    return std::nullopt;
}

// A field not in the table is shown under its own name, e.g. "pin" stays "pin".
QString fieldLabel(const QString& field) {
    static const QHash<QString, QString> labels = {{"username", "Account"},
                                                   {"password", "Password"},
                                                   {"location_id", "Store code"},
                                                   {"franchise_id", "Store"},
                                                   {"device_uid", "Device ID"}};
    return labels.value(field, field);
}

// Runs of white space, newlines included, fold to one space before trimming, so "a\n\n  b" becomes
// "a b". Text that is all white space gives no excerpt.
std::optional<QString> tidyExcerpt(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString t = QString(*text).replace(spaces, QStringLiteral(" ")).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The length is counted in UTF-16 units. A 200-unit text becomes its first 150 units plus "…",
    // 151 in all.
    if (t.size() <= 150)
        return t;
    return t.left(150) + QChar(0x2026);
}

// A null pointer gives "Unknown error: null" without throwing. The catch clauses are tried in
// order, so std::exception and the catch-all only take what the earlier, narrower clauses did not.
ReadableError readableError(const std::exception_ptr& error, const QString& address) {
    try {
        if (error)
            std::rethrow_exception(error);
        return make(QStringLiteral("UNKNOWN"), QStringLiteral("Unknown error: null"),
                    QStringLiteral("Take a screenshot and send it to support."));
    } catch (const PosApiException& e) {
        return refused(e.error(), e.message());
    } catch (const HttpError& e) {
        return fromHttp(e, address);
    } catch (const SocketFailure&) {
        return offline(address);
    } catch (const CallerTimeout&) {
        // This TIMEOUT counts for networkDown and mayOpenOffline just like a transport timeout.
        return make(QStringLiteral("TIMEOUT"), QStringLiteral("The server did not answer in time."),
                    QStringLiteral("Opening with the password stored on this device; invoices "
                                   "will upload once the server recovers."));
    } catch (const AnswerTooLarge& e) {
        // 1 << 20 is 1048576, so a 4194304-byte limit reads "4 MB" and 500000 reads "500000
        // bytes". The shift truncates, so 1572864 shows as "1 MB".
        const QString limit = e.limit() >= (1 << 20) ? QStringLiteral("%1 MB").arg(e.limit() >> 20)
                                                     : QStringLiteral("%1 bytes").arg(e.limit());
        return make(QStringLiteral("BAD_RESPONSE"),
                    QStringLiteral("The server's answer was too large (over %1).").arg(limit),
                    kReportSupport);
    } catch (const FormatError&) {
        return make(QStringLiteral("BAD_RESPONSE"),
                    QStringLiteral("The server returned unreadable data."), kReportSupport);
    } catch (const std::exception& e) {
        return make(QStringLiteral("UNKNOWN"),
                    QStringLiteral("Unknown error: ") + QString::fromUtf8(e.what()),
                    QStringLiteral("Take a screenshot and send it to support."));
    } catch (...) {
        return make(QStringLiteral("UNKNOWN"), QStringLiteral("Unknown error: (unknown)"),
                    QStringLiteral("Take a screenshot and send it to support."));
    }
}

} // namespace kivora
