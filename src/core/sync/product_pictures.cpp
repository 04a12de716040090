#include "product_pictures.h"

#include "api/api_client.h"
#include "platform/diagnostics.h"
#include "platform/on_pool.h"
#include "platform/paths.h"
#include "shell/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace kivora {

ProductPictures::ProductPictures(ApiClient& client, const Config& config, const Paths& paths)
    : m_client(client), m_config(config), m_paths(paths) {}

namespace {
// What Windows refuses in a file name: a name with one of these is a path, a stream or a
// wildcard there, never a plain file of the picture folder.
bool forbiddenOnWindows(QChar c) {
    return c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c);
}

// "CON", "nul.png", "COM1.jpg": Windows opens the device, whatever the folder.
bool windowsDeviceName(const QString& piece) {
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(piece.section(QLatin1Char('.'), 0, 0).trimmed()).hasMatch();
}
} // namespace

std::optional<QString> ProductPictures::cleanName(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    const QString piece = name.split(separators).last().trimmed();
    // Windows drops a trailing dot: "a." would be another file, and "..." the folder itself.
    if (piece.isEmpty() || piece.endsWith(QLatin1Char('.')) ||
        std::any_of(piece.cbegin(), piece.cend(), forbiddenOnWindows) || windowsDeviceName(piece))
        return std::nullopt;
    return piece;
}

std::optional<QString> ProductPictures::fileIn(const QString& folder, const QString& clean) {
    const QString file = QDir(folder).filePath(clean);
    if (QFileInfo(file).absolutePath() != QDir(folder).absolutePath())
        return std::nullopt;
    return file;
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
    return fileIn(*m_folder, *clean);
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
            const auto file = fileIn(folder, *clean);
            if (file && !QFile::exists(*file))
                out.append(*clean);
        }
        return out;
    });
    int written = 0;
    for (const QString& clean : missing) {
        const auto target = fileIn(folder, clean);
        if (!target)
            continue;
        try {
            const QUrl url(m_config.baseUrl() + QStringLiteral("/uploads/img/") +
                           QString::fromLatin1(QUrl::toPercentEncoding(clean)));
            const QByteArray bytes = co_await m_client.getBytes(url, kReceiveTimeoutMs);
            if (bytes.size() < kMinimumBytes)
                continue;
            QFile f(*target);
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
