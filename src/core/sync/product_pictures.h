#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivora {

class ApiClient;
class Config;
class Paths;

// Product pictures: one folder per store under the data folder, filled from the server's
// "/uploads/img/" on demand. A picture on disk is never fetched again.
class ProductPictures {
public:
    static constexpr int kReceiveTimeoutMs = 20000;
    static constexpr int kMinimumBytes = 64;

    ProductPictures(ApiClient& client, const Config& config, const Paths& paths);

    // The last piece of a name after any "/" or "\", trimmed; nothing for "", "." or "..", so
    // no name can point outside the folder.
    static std::optional<QString> cleanName(const QString& name);

    // The store's folder, created when missing.
    QString openFolder(qint64 businessId, qint64 franchiseId);
    // Downloads the named pictures that are not on disk yet, one after the other; returns how
    // many were written. Failures of single pictures are skipped.
    QCoro::Task<int> downloadMissing(qint64 businessId, qint64 franchiseId, QStringList names);
    // The file for a picture name, whether or not it exists; nothing before a folder is open.
    std::optional<QString> fileFor(const QString& name) const;

private:
    ApiClient& m_client;
    const Config& m_config;
    const Paths& m_paths;
    std::optional<QString> m_folder;
    std::optional<std::pair<qint64, qint64>> m_openedFor;
};

} // namespace kivora
