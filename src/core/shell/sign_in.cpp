/*
 * Runs one sign-in attempt from the sign-in screen's fields. It first asks the server to activate
 * the device. On success it opens and stamps the store, records device, staff, permissions and a
 * password for offline checks in the Session, and then offers the store picker if the device has
 * no franchise yet. When the attempt fails with an error that allows opening offline, the password
 * kept from the last online sign-in decides instead, and only for the account stored last.
 * Opening, stamping and picking go through callbacks given at construction. The free store picker
 * and the status-line builder read and write the same Session.
 */
#include "sign_in.h"

#include "api/http_error.h"
#include "api/pos_api.h"
#include "config.h"
#include "platform/diagnostics.h"
#include "session.h"
#include "json/json_numbers.h"

namespace kivora {

namespace {
// Delegates to wholeIn with a symmetric bound, so negative ids are range-checked the same way as
// positive ones.
std::optional<qint64> optInt(const QJsonValue& v) {
    return wholeIn(v, -kMaxExactId, kMaxExactId);
}

// A value that is not an array gives an empty list, because QJsonValue::toArray yields an empty
// array for it.
QVariantList listOf(const QJsonValue& v) {
    return v.toArray().toVariantList();
}

// The last ReadableError field is always left empty here; only code, message and optional advice
// are set.
ReadableError makeError(const QString& code, const QString& message,
                        std::optional<QString> advice = {}) {
    return ReadableError{code, message, std::move(advice), std::nullopt};
}
} // namespace

SignIn::SignIn(PosApi& api, Session& session, const Config& config, QString hostName,
               OpenStore openStore, StampOwner stampOwner, PickStore pickStore)
    : m_api(api), m_session(session), m_config(config), m_host(std::move(hostName)),
      m_openStore(std::move(openStore)), m_stampOwner(std::move(stampOwner)),
      m_pickStore(std::move(pickStore)) {}

// The order of checks matters: an empty password is reported first and puts focus on the password
// box. The chain counts as empty when it is only whitespace. The account itself is never required
// to be non-empty here.
QCoro::Task<SignInResult> SignIn::signIn(QString account, QString password, QString chain) {
    SignInResult r;
    if (password.isEmpty()) {
        r.error = makeError(QStringLiteral("EMPTY"), QStringLiteral("Password is empty."));
        r.focusPassword = true;
        co_return r;
    }
    if (chain.trimmed().isEmpty()) {
        r.error = makeError(QStringLiteral("EMPTY"), QStringLiteral("Chain code is empty."));
        co_return r;
    }
    // Cleared before trying the server, so an earlier offline sign-in does not leave the session
    // marked offline through this attempt.
    m_session.setOffline(false);
    const QString user = account.trimmed();
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and the error path below must await.
    std::exception_ptr failure;
    try {
        // The device is named after the host, for example host "till1" gives the extra name
        // "win-till1".
        const QJsonObject a = co_await m_api.activate(user, password, chain.trimmed(), m_host,
                                                      QStringLiteral("win-") + m_host);
        // Without a device token every later call would be refused: nothing of this answer
        // is used, and nothing stored is touched.
        const QJsonValue token = a.value(QLatin1String("token"));
        if (!token.isString() || token.toString().trimmed().isEmpty())
            throw FormatError(QStringLiteral("the activation answer has no device token"));
        const QJsonObject device = a.value(QLatin1String("device")).toObject();
        const QJsonObject staff = a.value(QLatin1String("user")).toObject();
        // Store opening and stamping need both ids; the session is saved either way, with empty
        // optionals for ids that are absent.
        const auto business = optInt(device.value(QLatin1String("business_id")));
        const auto franchise = optInt(device.value(QLatin1String("franchise_id")));
        if (business && franchise) {
            // Opening comes before stamping, because the stamp is written into the database that
            // was just opened.
            co_await m_openStore(*business, *franchise);
            co_await m_stampOwner(*business, *franchise);
        }
        co_await m_session.save(business, franchise,
                                optInt(device.value(QLatin1String("location_id"))),
                                optInt(device.value(QLatin1String("pos_no"))),
                                device.value(QLatin1String("franchise_name")).toString(),
                                token.toString(), optInt(staff.value(QLatin1String("id"))));
        m_session.saveLoginName(user);
        m_session.saveChainCode(chain.trimmed());
        m_session.saveStaffName(staff.value(QLatin1String("name")).toString());
        // The offline password is replaced only after a fully successful online activation, so
        // offline checks always compare against the last good sign-in.
        co_await m_session.saveOfflinePasswordAsync(password);
        m_session.savePermissions(listOf(a.value(QLatin1String("permissions"))),
                                  listOf(a.value(QLatin1String("roles"))));
        // Without a franchise the device is in no store yet; sign-in succeeds even if the staff
        // pick nothing.
        if (!franchise)
            co_await pickStoreForDevice();
        // Set last, so an exception anywhere above leaves the session signed out and the attempt
        // drops to the error path.
        m_session.setSignedIn(true);
        r.signedIn = true;
        co_return r;
    } catch (...) {
        qCWarning(lcShell).noquote() << "SignIn::signIn:" << currentError();
        failure = std::current_exception();
    }

    ReadableError e = readableError(failure, m_config.baseUrl());
    // Offline opening needs both an error that allows it and a stored password; otherwise the
    // plain error is returned.
    if (e.mayOpenOffline() && m_session.hasOfflinePassword()) {
        const QString stored = m_session.loginName().value_or(QString()).trimmed().toLower();
        // An empty stored name lets any account through. The stored name is trimmed and lowered,
        // and the typed one was trimmed earlier, so "Anna " matches "anna".
        if (stored.isEmpty() || stored == user.toLower()) {
            if (!co_await m_session.checkOfflinePasswordAsync(password)) {
                r.error = makeError(
                    QStringLiteral("INVALID_CREDENTIALS"), QStringLiteral("Wrong password."),
                    QStringLiteral("The server cannot be reached, so the device checked "
                                   "against the password from the last successful sign-in."));
                r.clearPassword = r.focusPassword = true;
                co_return r;
            }
            // Reopens the store recorded by the last online sign-in; no owner stamp is written
            // offline.
            if (m_session.businessId() && m_session.franchiseId())
                co_await m_openStore(*m_session.businessId(), *m_session.franchiseId());
            m_session.saveLoginName(user);
            m_session.setSignedIn(true);
            m_session.setOffline(true);
            r.signedIn = r.offline = true;
            co_return r;
        }
        // A different account cannot be verified offline, so the stored name is shown to tell the
        // staff which account can open.
        r.error = makeError(
            QStringLiteral("OFFLINE_OTHER_USER"),
            QStringLiteral("This device is offline and can only open the last account used here."),
            QStringLiteral(
                "Offline, the device cannot verify a different account. Sign in as \"%1\", "
                "or restore the network connection to switch account.")
                .arg(m_session.loginName().value_or(QString())));
        r.clearPassword = r.focusPassword = true;
        co_return r;
    }
    // The error allows offline use, but no password is stored; when the error has no detail, the
    // advice says why.
    if (e.mayOpenOffline() && !e.detail)
        e.advice = QStringLiteral("This device has never signed in successfully, so there is no "
                                  "stored password to open it while offline.");
    // The password box is cleared only for rejected credentials, while focus follows
    // wrongPassword, which may cover more cases.
    r.clearPassword = e.code == QLatin1String("INVALID_CREDENTIALS");
    r.focusPassword = e.wrongPassword();
    r.error = e;
    co_return r;
}

// Uses this object's api, session and picker, so sign-in and other screens share one picker path.
QCoro::Task<std::optional<QString>> SignIn::pickStoreForDevice() {
    return kivora::pickStoreForDevice(m_api, m_session, m_pickStore);
}

// Returns nothing when there are no stores, no picker callback, the staff choose "Later", or any
// call throws (logged).
QCoro::Task<std::optional<QString>> pickStoreForDevice(PosApi& api, Session& session,
                                                       SignIn::PickStore pickStore) {
    try {
        const QJsonArray stores = co_await api.franchises();
        if (stores.isEmpty() || !pickStore)
            co_return std::nullopt;
        const auto chosen = co_await pickStore(stores);
        if (!chosen)
            co_return std::nullopt;
        // A chosen store without a usable franchise_id is sent as 0.
        const QJsonObject answer = co_await api.setFranchise(
            optInt(chosen->value(QLatin1String("franchise_id"))).value_or(0));
        const QJsonObject device = answer.value(QLatin1String("device")).toObject();
        // The franchise the server now reports for the device wins; the picked one is only the
        // fallback.
        auto franchise = optInt(device.value(QLatin1String("franchise_id")));
        if (!franchise)
            franchise = optInt(chosen->value(QLatin1String("franchise_id")));
        // toVariant().toString() also turns a numeric name into text, where QJsonValue::toString
        // would give empty text.
        const QString name = chosen->value(QLatin1String("name")).toVariant().toString();
        session.setStore(franchise, optInt(device.value(QLatin1String("pos_no"))), name);
        co_return name;
    } catch (...) {
        qCWarning(lcShell).noquote() << "SignIn::pickStoreForDevice:" << currentError();
        co_return std::nullopt;
    }
}

// For example, name "Main" and till 3 give "Main - Device No.3 - Ver 1.2". With no name but
// franchise 7 and no till, the line is "Store #7 - Device No.? - Ver 1.2".
QString storeStatusLine(const Session& s, const QString& version) {
    const QString pos = s.posNo() ? QString::number(*s.posNo()) : QStringLiteral("?");
    const QString name = s.storeName().value_or(QString()).trimmed();
    if (!name.isEmpty())
        return QStringLiteral("%1 - Device No.%2 - Ver %3").arg(name, pos, version);
    // The integer id is filled first, then pos and version fill %2 and %3 in one call.
    if (s.franchiseId())
        return QStringLiteral("Store #%1 - Device No.%2 - Ver %3")
            .arg(*s.franchiseId())
            .arg(pos, version);
    return QStringLiteral("Device not linked to a store - Ver %1").arg(version);
}

} // namespace kivora
