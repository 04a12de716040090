// The keychain store on Windows: the Credential Manager, which keeps each secret encrypted
// for the signed-in Windows user (DPAPI), as a generic credential named "<service>/<name>".
#include "secret_store.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <wincred.h>

namespace kivora {

namespace {
// The credential target joins service and name with a slash; for example, service "svc" and name
// "device" give "svc/device".
std::wstring targetOf(const QString& service, const QString& name) {
    return (service + QLatin1Char('/') + name).toStdWString();
}
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString name) {
    // A secret kept in memory after a refused write takes precedence over the Credential Manager,
    // so this run reads back what it last tried to store.
    if (auto held = m_fallback.peek(name))
        co_return held;
    const std::wstring target = targetOf(m_service, name);
    PCREDENTIALW found = nullptr;
    // A missing credential and any other read failure both give nullopt.
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found))
        co_return std::nullopt;
    // The blob holds UTF-8 bytes, as write stores them. The copy is taken before the blob is
    // zeroed and freed.
    std::optional<QString> value = QString::fromUtf8(
        reinterpret_cast<const char*>(found->CredentialBlob), qsizetype(found->CredentialBlobSize));
    SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
    CredFree(found);
    co_return value;
}

QCoro::Task<bool> KeychainSecretStore::write(QString name, QString value) {
    std::wstring target = targetOf(m_service, name);
    QByteArray blob = value.toUtf8();
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.CredentialBlobSize = DWORD(blob.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    // Local-machine persistence keeps the credential across later logons of this user on this
    // computer.
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // A value over the Credential Manager's blob limit is never passed to CredWriteW and counts as
    // a failed write.
    const bool ok = blob.size() <= CRED_MAX_CREDENTIAL_BLOB_SIZE && CredWriteW(&cred, 0);
    // The UTF-8 copy is wiped right after use; `value` itself is still needed for the memory
    // fallback.
    blob.fill('\0');
    m_fallback.keepUnless(ok, name, value);
    co_return ok;
}

QCoro::Task<> KeychainSecretStore::remove(QString name) {
    // The memory copy is erased first, so this process cannot read the secret back even if the
    // delete below fails.
    m_fallback.erase(name);
    const std::wstring target = targetOf(m_service, name);
    // The result is not checked: a missing credential or a failed delete goes unreported.
    CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0);
    co_return;
}

} // namespace kivora
