// The keychain store where QtKeychain serves it (the Secret Service on Linux). Windows has its
// own, over the Credential Manager: secret_store_win.cpp.
#include "secret_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace kivora {

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

namespace {
template <typename Job> QCoro::Task<Job*> runJob(Job* job) {
    job->setAutoDelete(false);
    // Never fall back to a plain-text settings file.
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job;
}
} // namespace

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString name) {
    if (auto held = m_fallback.peek(name))
        co_return held;
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(name);
    co_await runJob(job);
    std::optional<QString> result;
    if (job->error() == QKeychain::NoError)
        result = job->textData();
    job->deleteLater();
    co_return result;
}

QCoro::Task<bool> KeychainSecretStore::write(QString name, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(name);
    job->setTextData(value);
    co_await runJob(job);
    const bool ok = job->error() == QKeychain::NoError;
    job->deleteLater();
    m_fallback.keepUnless(ok, name, value);
    co_return ok;
}

QCoro::Task<> KeychainSecretStore::remove(QString name) {
    m_fallback.erase(name);
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(name);
    co_await runJob(job);
    job->deleteLater();
}

} // namespace kivora
