/*
 * Declares Session, which holds the device's stored identity and the signed-in staff member's
 * name, permissions and roles, and checks an offline password against a salted hash. load reads
 * the stored values, and each save method keeps them equal to storage. The signed-in and offline
 * flags live only in memory.
 */
#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <optional>

namespace kivora {

class Clock;
class Preferences;
class SecretStore;

// What this device is (token, business, store, till) and who is signed in on it. Values live in
// the preferences store; the device token lives only in protected storage.
class Session {
public:
    // Seven days in milliseconds, 604800000.
    static constexpr qint64 kOfflineValidityMs = 7LL * 24 * 60 * 60 * 1000;
    // The total SHA-256 passes per password hash; changing it makes every hash already saved stop
    // matching.
    static constexpr int kHashRounds = 50000;

    // The three references are held, not copied, so their objects must outlive the Session.
    Session(Preferences& prefs, SecretStore& secrets, const Clock& clock);

    // Until it completes, every stored value reads as absent and the sets read as empty.
    QCoro::Task<> load();
    // Absent business, location or user ids are removed from storage, while an absent franchise or
    // till number, or a blank store name, keeps what was stored.
    QCoro::Task<> save(std::optional<qint64> businessId, std::optional<qint64> franchiseId,
                       std::optional<qint64> locationId, std::optional<qint64> posNo,
                       QString storeName, QString token, std::optional<qint64> userId);
    void setStore(std::optional<qint64> franchiseId, std::optional<qint64> posNo,
                  const QString& storeName);
    void saveLoginName(const QString& login);
    void saveChainCode(const QString& chainCode);
    void saveStaffName(const QString& displayName);
    // An absent role list leaves the roles as they are.
    void savePermissions(const QVariantList& permissions,
                         const std::optional<QVariantList>& roles = std::nullopt);

    void saveOfflinePassword(const QString& password);
    // The same, with the hash rounds on a pool thread (the sign-in path).
    QCoro::Task<> saveOfflinePasswordAsync(QString password);
    // Needs a non-empty stored hash that is still within kOfflineValidityMs.
    bool hasOfflinePassword() const;
    bool offlinePasswordValid() const;
    bool checkOfflinePassword(const QString& password) const;
    QCoro::Task<bool> checkOfflinePasswordAsync(QString password) const;
    static QString hashPassword(const QString& password, const QString& salt);

    // Only clears the signed-in flag; the stored identity and the offline password stay.
    void lock() { m_signedIn = false; }

    QString staffDisplayName() const;
    QString staffPrintableName() const;
    // True for any permission while the set is empty, as it is before any permissions are saved.
    bool mayUse(const QString& permission) const;
    // True when no roles are stored or the roles include "quan_ly".
    bool isManager() const;
    // A 16-hex-digit key derived from the user and business ids alone.
    QString sessionKey() const;

    // Stored values (absent when never stored).
    const std::optional<QString>& deviceToken() const { return m_deviceToken; }
    std::optional<qint64> businessId() const { return m_businessId; }
    std::optional<qint64> locationId() const { return m_locationId; }
    std::optional<qint64> userId() const { return m_userId; }
    std::optional<qint64> franchiseId() const { return m_franchiseId; }
    std::optional<qint64> posNo() const { return m_posNo; }
    const std::optional<QString>& storeName() const { return m_storeName; }
    const std::optional<QString>& loginName() const { return m_loginName; }
    const std::optional<QString>& chainCode() const { return m_chainCode; }
    const std::optional<QString>& staffName() const { return m_staffName; }
    const QSet<QString>& permissions() const { return m_permissions; }
    const QSet<QString>& roles() const { return m_roles; }

    // These two flags are never stored, so a new Session starts signed out and not offline.
    bool signedIn() const { return m_signedIn; }
    bool offline() const { return m_offline; }
    void setSignedIn(bool on) { m_signedIn = on; }
    void setOffline(bool on) { m_offline = on; }

private:
    void writeOfflinePassword(const QString& salt, const QString& hash);
    std::optional<qint64> readInt(const char* key) const;
    std::optional<QString> readText(const char* key) const;
    void writeInt(const char* key, std::optional<qint64> value);

    Preferences& m_prefs;
    SecretStore& m_secrets;
    const Clock& m_clock;

    std::optional<QString> m_deviceToken;
    std::optional<qint64> m_businessId;
    std::optional<qint64> m_locationId;
    std::optional<qint64> m_userId;
    std::optional<qint64> m_franchiseId;
    std::optional<qint64> m_posNo;
    std::optional<QString> m_storeName;
    std::optional<QString> m_loginName;
    std::optional<QString> m_chainCode;
    std::optional<QString> m_staffName;
    QSet<QString> m_permissions;
    QSet<QString> m_roles;
    bool m_signedIn = false;
    bool m_offline = false;
};

} // namespace kivora
