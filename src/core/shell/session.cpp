/*
 * Keeps the device's identity and the signed-in staff member in a preferences store, with the
 * device token held in a secret store instead. It also checks an offline password. load must run
 * first: it reads every stored value into members, and each save method then writes the preference
 * and the member together so the two stay equal. Permission and role sets are stored as one
 * sorted, comma-joined string. The offline password is a salted, repeatedly hashed digest with a
 * timestamp.
 */
#include "session.h"

#include "platform/on_pool.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace kivora {

namespace {
constexpr auto kToken = "device_token";
constexpr auto kBusiness = "business_id";
constexpr auto kLocation = "location_id";
constexpr auto kUser = "user_id";
constexpr auto kFranchise = "franchise_id";
constexpr auto kPosNo = "pos_no";
constexpr auto kStoreName = "ten_quan";
constexpr auto kLogin = "ten_dang_nhap";
constexpr auto kChain = "ma_chuoi";
constexpr auto kStaffName = "ten_nhan_vien";
constexpr auto kPermissions = "quyen_pos";
constexpr auto kRoles = "vai_tro_pos";
constexpr auto kSalt = "mk_muoi";
constexpr auto kHash = "mk_bam";
constexpr auto kHashAt = "mk_bam_luc";

// Splits a stored comma list into codes, trimming each and dropping blanks and repeats. For
// example, " a, b,,a" gives {a, b}, and an empty string gives an empty set.
QSet<QString> splitCodes(const QString& joined) {
    QSet<QString> out;
    for (const QString& piece : joined.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            out.insert(t);
    }
    return out;
}

// Values that are empty or do not convert to text are skipped.
QSet<QString> codesOf(const QVariantList& list) {
    QSet<QString> out;
    for (const QVariant& v : list) {
        const QString t = v.toString();
        if (!t.isEmpty())
            out.insert(t);
    }
    return out;
}

QString joinCodes(const QSet<QString>& codes) {
    // Sorting gives the same stored text for the same set, whatever order the set iterates in.
    QStringList list(codes.cbegin(), codes.cend());
    list.sort();
    return list.join(QLatin1Char(','));
}

// True when every code point is below 256, the Latin-1 range; the empty string passes.
bool allBelow256(const QString& s) {
    for (char32_t c : s.toUcs4())
        if (c >= 256)
            return false;
    return true;
}
} // namespace

Session::Session(Preferences& prefs, SecretStore& secrets, const Clock& clock)
    : m_prefs(prefs), m_secrets(secrets), m_clock(clock) {}

// An absent key, or a value that does not convert to a whole number, gives nullopt.
std::optional<qint64> Session::readInt(const char* key) const {
    const QVariant v = m_prefs.value(QLatin1String(key));
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QString> Session::readText(const char* key) const {
    const QVariant v = m_prefs.value(QLatin1String(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

// An absent value removes the key rather than storing a placeholder.
void Session::writeInt(const char* key, std::optional<qint64> value) {
    if (value)
        m_prefs.setValue(QLatin1String(key), *value);
    else
        m_prefs.remove(QLatin1String(key));
}

QCoro::Task<> Session::load() {
    m_deviceToken = co_await m_secrets.read(QLatin1String(kToken));
    if (!m_deviceToken) {
        // An earlier installation kept the token in plain preferences: move it into
        // protected storage and remove the plain copy.
        if (auto plain = readText(kToken)) {
            m_deviceToken = plain;
            co_await m_secrets.write(QLatin1String(kToken), *plain);
            m_prefs.remove(QLatin1String(kToken));
        }
    } else if (m_prefs.contains(QLatin1String(kToken))) {
        // The token is already in protected storage, so a leftover plain copy is deleted.
        m_prefs.remove(QLatin1String(kToken));
    }
    m_businessId = readInt(kBusiness);
    m_locationId = readInt(kLocation);
    m_userId = readInt(kUser);
    m_franchiseId = readInt(kFranchise);
    m_posNo = readInt(kPosNo);
    m_storeName = readText(kStoreName);
    m_loginName = readText(kLogin);
    m_chainCode = readText(kChain);
    m_staffName = readText(kStaffName);
    // A missing list reads as empty text and so as an empty set, which mayUse and isManager treat
    // as no restriction.
    m_permissions = splitCodes(readText(kPermissions).value_or(QString()));
    m_roles = splitCodes(readText(kRoles).value_or(QString()));
}

QCoro::Task<> Session::save(std::optional<qint64> businessId, std::optional<qint64> franchiseId,
                            std::optional<qint64> locationId, std::optional<qint64> posNo,
                            QString storeName, QString token, std::optional<qint64> userId) {
    // The token goes to the secret store before the preferences are written. Business, location
    // and user are removed when absent. Franchise, till number and store name go through setStore,
    // which keeps the old values when the new ones are absent or blank.
    m_deviceToken = token;
    co_await m_secrets.write(QLatin1String(kToken), token);
    writeInt(kBusiness, businessId);
    writeInt(kLocation, locationId);
    writeInt(kUser, userId);
    m_businessId = businessId;
    m_locationId = locationId;
    m_userId = userId;
    setStore(franchiseId, posNo, storeName);
}

void Session::setStore(std::optional<qint64> franchiseId, std::optional<qint64> posNo,
                       const QString& storeName) {
    if (franchiseId) {
        m_prefs.setValue(QLatin1String(kFranchise), *franchiseId);
        m_franchiseId = franchiseId;
    }
    const QString name = storeName.trimmed();
    if (!name.isEmpty()) {
        m_prefs.setValue(QLatin1String(kStoreName), name);
        m_storeName = name;
    }
    if (posNo) {
        m_prefs.setValue(QLatin1String(kPosNo), *posNo);
        m_posNo = posNo;
    }
}

void Session::saveLoginName(const QString& login) {
    m_prefs.setValue(QLatin1String(kLogin), login);
    m_loginName = login;
}

void Session::saveChainCode(const QString& chainCode) {
    m_prefs.setValue(QLatin1String(kChain), chainCode);
    m_chainCode = chainCode;
}

void Session::saveStaffName(const QString& displayName) {
    const QString t = displayName.trimmed();
    // A blank name removes the stored one, so staffDisplayName falls back to the login name.
    if (t.isEmpty()) {
        m_prefs.remove(QLatin1String(kStaffName));
        m_staffName.reset();
        return;
    }
    m_prefs.setValue(QLatin1String(kStaffName), t);
    m_staffName = t;
}

void Session::savePermissions(const QVariantList& permissions,
                              const std::optional<QVariantList>& roles) {
    m_permissions = codesOf(permissions);
    // Stored in the sorted, comma-joined form that splitCodes reads back in load.
    m_prefs.setValue(QLatin1String(kPermissions), joinCodes(m_permissions));
    if (roles) {
        m_roles = codesOf(*roles);
        m_prefs.setValue(QLatin1String(kRoles), joinCodes(m_roles));
    }
}

// Takes SHA-256 over the UTF-8 of "salt:password", hashes the 32-byte digest again kHashRounds - 1
// more times (50000 passes in all), and returns it as 44 base64 characters. It is static and
// touches no members, so it can run on a pool thread.
QString Session::hashPassword(const QString& password, const QString& salt) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData((salt + QLatin1Char(':') + password).toUtf8());
    QByteArray digest = h.result();
    for (int i = 1; i < kHashRounds; ++i) {
        h.reset();
        h.addData(digest);
        digest = h.result();
    }
    return QString::fromLatin1(digest.toBase64());
}

namespace {
QString newSalt() {
    // Fills 16 random bytes as four 32-bit words from the system generator, giving 24 base64
    // characters.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    return QString::fromLatin1(salt.toBase64());
}
} // namespace

void Session::writeOfflinePassword(const QString& salt, const QString& hash) {
    m_prefs.setValue(QLatin1String(kSalt), salt);
    m_prefs.setValue(QLatin1String(kHash), hash);
    // The timestamp starts the validity period that offlinePasswordValid checks.
    m_prefs.setValue(QLatin1String(kHashAt), m_clock.nowMs());
}

void Session::saveOfflinePassword(const QString& password) {
    // Each save makes a new salt, so the same password gives a different stored hash each time.
    const QString salt = newSalt();
    writeOfflinePassword(salt, hashPassword(password, salt));
}

QCoro::Task<> Session::saveOfflinePasswordAsync(QString password) {
    const QString salt = newSalt();
    // The rounds take a noticeable time: off the UI thread.
    const QString hash = co_await onPool([password, salt] { return hashPassword(password, salt); });
    writeOfflinePassword(salt, hash);
}

bool Session::offlinePasswordValid() const {
    const auto at = readInt(kHashAt);
    // With no timestamp there is no usable password. Saved at time T, the password is still valid
    // at T plus 6 days 23 hours, but is refused from exactly T plus 7 days, because the comparison
    // is strict.
    if (!at)
        return false;
    return m_clock.nowMs() - *at < kOfflineValidityMs;
}

bool Session::hasOfflinePassword() const {
    const auto hash = readText(kHash);
    return hash && !hash->isEmpty() && offlinePasswordValid();
}

bool Session::checkOfflinePassword(const QString& password) const {
    const auto salt = readText(kSalt);
    const auto hash = readText(kHash);
    if (!salt || !hash || hash->isEmpty() || !offlinePasswordValid())
        return false;
    // Recomputes the hash with the stored salt and compares the two base64 texts.
    return hashPassword(password, *salt) == *hash;
}

QCoro::Task<bool> Session::checkOfflinePasswordAsync(QString password) const {
    // The preferences are read on the calling thread; only the hashing goes to the pool.
    const auto salt = readText(kSalt);
    const auto hash = readText(kHash);
    if (!salt || !hash || hash->isEmpty() || !offlinePasswordValid())
        co_return false;
    const QString s = *salt;
    co_return co_await onPool([password, s] { return hashPassword(password, s); }) == *hash;
}

// Prefers the staff name, then the login name, both trimmed. With neither, it returns "NV " and
// the user id, such as "NV 42", or "NV ?" when there is no id.
QString Session::staffDisplayName() const {
    if (m_staffName && !m_staffName->trimmed().isEmpty())
        return m_staffName->trimmed();
    if (m_loginName && !m_loginName->trimmed().isEmpty())
        return m_loginName->trimmed();
    return QLatin1String("NV ") + (m_userId ? QString::number(*m_userId) : QStringLiteral("?"));
}

// A name with any code point of 256 or more is replaced by the login name when one is set;
// otherwise the display name is returned unchanged.
QString Session::staffPrintableName() const {
    const QString name = staffDisplayName();
    if (allBelow256(name))
        return name;
    if (m_loginName && !m_loginName->trimmed().isEmpty())
        return m_loginName->trimmed();
    return name;
}

bool Session::mayUse(const QString& permission) const {
    return m_permissions.isEmpty() || m_permissions.contains(permission);
}

bool Session::isManager() const {
    return m_roles.isEmpty() || m_roles.contains(QStringLiteral("quan_ly"));
}

QString Session::sessionKey() const {
    // Absent ids count as 0, so user 7 in business 3 hashes "7:3" and no ids at all hash "0:0".
    // The key is the first 16 hex digits of the SHA-256.
    const QString text = QString::number(m_userId.value_or(0)) + QLatin1Char(':') +
                         QString::number(m_businessId.value_or(0));
    const QByteArray hex =
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hex.left(16));
}

} // namespace kivora
