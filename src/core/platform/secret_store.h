#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

namespace kivora {

// Protected per-user storage for secrets (the device token). Values never reach the
// preferences store or any other file in clear text.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    // False when the secret could not be kept protected; it may then live in memory only.
    virtual QCoro::Task<bool> write(QString name, QString value) = 0;
    virtual QCoro::Task<> remove(QString name) = 0;
};

// Secrets held for the life of the process only.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<bool> write(QString name, QString value) override;
    QCoro::Task<> remove(QString name) override;

    // Synchronous views, for the fallback of the keychain store and for tests.
    std::optional<QString> peek(const QString& name) const;
    void put(const QString& name, const QString& value) { m_values.insert(name, value); }
    void erase(const QString& name) { m_values.remove(name); }
    // After a write to a protected store: a secret it took leaves memory, one it refused stays
    // here for this run.
    void keepUnless(bool storedElsewhere, const QString& name, const QString& value) {
        if (storedElsewhere)
            erase(name);
        else
            put(name, value);
    }

private:
    QHash<QString, QString> m_values;
};

// The operating system's keychain (Windows Credential Manager/DPAPI, macOS Keychain, Secret
// Service on Linux). Where none answers, the secret is kept in memory for this run only.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<bool> write(QString name, QString value) override;
    QCoro::Task<> remove(QString name) override;

private:
    QString m_service;
    MemorySecretStore m_fallback;
};

} // namespace kivora
