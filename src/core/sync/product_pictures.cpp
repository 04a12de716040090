#include "product_pictures.h"

#include "api/api_client.h"
#include "platform/diagnostics.h"
#include "platform/on_pool.h"
#include "platform/paths.h"
#include "shell/config.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace kivora {

ProductPictures::ProductPictures(ApiClient& client, const Config& config, const Paths& paths)
    : m_client(client), m_config(config), m_paths(paths) {}

std::optional<QString> ProductPictures::cleanName(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    const QString piece = name.split(separators).last().trimmed();
    if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
        return std::nullopt;
    return piece;
}

QString ProductPictures::openFolder(qint64 businessId, qint64 franchiseId) {
    if (m_folder && m_openedFor == std::make_pair(businessId, franchiseId))
        return *m_folder;
    const QString folder =
        QDir(m_paths.dataDir())
            .filePath(QStringLiteral("anh_mon/%1_%2").arg(businessId).arg(franchiseId));
    QDir().mkpath(folder);
    m_folder = folder;
    m_openedFor = std::make_pair(businessId, franchiseId);
    return folder;
}

std::optional<QString> ProductPictures::fileFor(const QString& name) const {
    const auto clean = cleanName(name);
    if (!clean || !m_folder)
        return std::nullopt;
    return QDir(*m_folder).filePath(*clean);
}

QCoro::Task<int> ProductPictures::downloadMissing(qint64 businessId, qint64 franchiseId,
                                                  QStringList names) {
    const QString folder = openFolder(businessId, franchiseId);
    // Which pictures are missing: one file check per product, 20,000 of them after a full
    // pull, so they are made on the pool rather than the UI thread.
    const QStringList missing = co_await onPool([folder, names = std::move(names)] {
        QSet<QString> seen;
        QStringList out;
        for (const QString& name : names) {
            // Two names may clean to one file: it is fetched once.
            const auto clean = cleanName(name);
            if (!clean || seen.contains(*clean))
                continue;
            seen.insert(*clean);
            if (!QFile::exists(QDir(folder).filePath(*clean)))
                out.append(*clean);
        }
        return out;
    });
    int written = 0;
    for (const QString& clean : missing) {
        const QString target = QDir(folder).filePath(clean);
        try {
            const QUrl url(m_config.baseUrl() + QStringLiteral("/uploads/img/") +
                           QString::fromLatin1(QUrl::toPercentEncoding(clean)));
            const QByteArray bytes = co_await m_client.getBytes(url, kReceiveTimeoutMs);
            if (bytes.size() < kMinimumBytes)
                continue;
            QFile f(target);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                continue;
            if (f.write(bytes) != bytes.size() || !f.flush()) {
                f.close();
                f.remove(); // a torn picture would never be fetched again
                continue;
            }
            ++written;
        } catch (...) {
            qCWarning(lcSync).noquote() << "ProductPictures::downloadMissing:" << currentError();
            // One picture's failure never stops the others.
        }
    }
    co_return written;
}

} // namespace kivora
