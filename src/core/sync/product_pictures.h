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

    // The last piece of a name after any "/" or "\", trimmed; nothing for "", "." or "..", for
    // a piece with a character Windows refuses in a file name (":" makes "C:x.png" a path on
    // drive C) or that ends in a dot, and for a Windows device name ("CON", "nul.png"), so no
    // name can point outside the folder.
    static std::optional<QString> cleanName(const QString& name);

    // The store's folder, created when missing.
    QString openFolder(qint64 businessId, qint64 franchiseId);
    // Downloads the named pictures that are not on disk yet, one after the other; returns how
    // many were written. Failures of single pictures are skipped.
    QCoro::Task<int> downloadMissing(qint64 businessId, qint64 franchiseId, QStringList names);
    // The file for a picture name, whether or not it exists; nothing before a folder is open.
    std::optional<QString> fileFor(const QString& name) const;

private:
    // The file of a clean name in `folder`, only when the file's own folder is `folder`.
    static std::optional<QString> fileIn(const QString& folder, const QString& clean);

    ApiClient& m_client;
    const Config& m_config;
    const Paths& m_paths;
    std::optional<QString> m_folder;
    std::optional<std::pair<qint64, qint64>> m_openedFor;
};

} // namespace kivora
