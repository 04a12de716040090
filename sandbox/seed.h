#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace sandbox {

class SandboxDb;

struct DemoAccount {
    QString chain;
    QString user;
    QString password;
    QString role;
};

// Fills an empty store with the demo chain: two stores, staff, about 120 dishes and drinks,
// customers, printers, settings, notices and web orders, and for Q001 the shared store
// documents (table map, favourite groups, bill template). With `products` > 0 the catalogue is
// instead `products` generated products (two variations each) and as many customers.
QList<DemoAccount> seedDemo(SandboxDb& db, const QString& password, int products = 0);
QList<DemoAccount> demoAccounts(const QString& password);

// The bytes of the demo installer offered by /app-version.
QByteArray demoInstaller(const QString& version);

} // namespace sandbox
