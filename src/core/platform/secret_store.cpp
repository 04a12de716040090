/*
 * The in-memory store's coroutine methods complete without suspending; they delegate to the
 * synchronous peek, put and erase.
 */
#include "secret_store.h"

namespace kivora {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString name) {
    co_return peek(name);
}

QCoro::Task<bool> MemorySecretStore::write(QString name, QString value) {
    put(name, value);
    co_return true;
}

QCoro::Task<> MemorySecretStore::remove(QString name) {
    erase(name);
    co_return;
}

// An absent name gives nullopt, while a stored empty string comes back as a value.
std::optional<QString> MemorySecretStore::peek(const QString& name) const {
    auto it = m_values.constFind(name);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

} // namespace kivora
