/*
 * Checks the server for a newer build, downloads its installer into the temporary folder, verifies
 * its SHA-256 digest and starts it silently. check parses the answer through
 * UpdateRecord::fromJson and keeps the record only when compareVersions ranks it above the running
 * version. download takes that record and returns the verified path, which installAndQuit then
 * starts. check and download report their failures as nothing rather than throwing.
 */
#include "self_update.h"
#include "platform/on_pool.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "platform/diagnostics.h"
#include "platform/launcher.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace kivora {

std::optional<UpdateRecord> UpdateRecord::fromJson(const QJsonObject& o) {
    const auto text = [&](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        // Numbers are accepted as text too, so a version sent as 2.5 becomes "2.5". Any other type
        // reads as empty and fails the checks below.
        return v.isString()   ? v.toString()
               : v.isDouble() ? QString::number(v.toDouble())
                              : QString();
    };
    // The digest is trimmed and lower-cased so that it can equal the lower-case hex computed after
    // the download.
    UpdateRecord r{text("version"), text("url"), text("sha256").trimmed().toLower(), text("notes")};
    if (r.version.isEmpty() || r.url.isEmpty() || r.sha256.isEmpty())
        return std::nullopt;
    // The version becomes part of a file name: nothing that could leave the temporary folder.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z.+_-]+$"));
    if (!plain.match(r.version).hasMatch() || r.version.contains(QLatin1String("..")))
        return std::nullopt;
    const QUrl url(r.url);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return r;
}

int compareVersions(const QString& a, const QString& b) {
    static const QRegularExpression separators(QStringLiteral("[.+-]"));
    const QStringList pa = a.split(separators), pb = b.split(separators);
    // A missing piece, or one that is not an integer, counts as 0, so "1.2" equals "1.2.0" and
    // "1.2-beta" equals "1.2.0".
    const auto piece = [](const QStringList& p, qsizetype i) {
        bool ok = false;
        const qint64 n = i < p.size() ? p[i].trimmed().toLongLong(&ok) : 0;
        return ok ? n : 0;
    };
    // Pieces compare numerically from the left, up to the length of the longer list. For 1.10
    // against 1.9, the first pieces are equal, then 10 > 9 gives 1.
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = piece(pa, i), y = piece(pb, i);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

SelfUpdate::SelfUpdate(PosApi& api, const Paths& paths, Launcher& launcher, QString runningVersion)
    : m_api(api), m_paths(paths), m_launcher(launcher), m_running(std::move(runningVersion)) {}

int SelfUpdate::compare(const QString& version) const {
    return compareVersions(version, m_running);
}

QString SelfUpdate::installerPath(const QString& version) const {
    return QDir(m_paths.tempDir())
        .filePath(QStringLiteral("POS-4712-Setup-") + version + QStringLiteral(".exe"));
}

QCoro::Task<std::optional<UpdateRecord>> SelfUpdate::check() {
    try {
        const QJsonObject o = co_await m_api.appVersion();
        const auto record = UpdateRecord::fromJson(o);
        if (record && isNewer(record->version))
            co_return record;
    } catch (...) {
        qCWarning(lcSync).noquote() << "SelfUpdate::check:" << currentError();
        // The check is silent.
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
SelfUpdate::download(UpdateRecord record, std::function<void(qint64, qint64)> onProgress) {
    QDir().mkpath(m_paths.tempDir());
    const QString target = installerPath(record.version);
    // An earlier file for the same version is removed first, so a stale or partial installer is
    // never hashed as this download.
    if (QFile::exists(target))
        QFile::remove(target);
    try {
        co_await m_api.client().download(QUrl(record.url), target, onProgress);
    } catch (...) {
        qCWarning(lcSync).noquote() << "SelfUpdate::download:" << currentError();
        co_return std::nullopt;
    }
    // Hashing an installer of tens of MB takes a while: on the pool, not the UI thread.
    const std::optional<QString> digest = co_await onPool([target]() -> std::optional<QString> {
        QFile f(target);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        QCryptographicHash h(QCryptographicHash::Sha256);
        if (!h.addData(&f))
            return std::nullopt;
        return QString::fromLatin1(h.result().toHex());
    });
    // A failed open or read yields nothing, which never equals the record's non-empty digest, so
    // that file is deleted too.
    if (digest == record.sha256)
        co_return target;
    QFile::remove(target);
    co_return std::nullopt;
}

bool SelfUpdate::installAndQuit(const QString& file) {
    return m_launcher.startDetached(
        file, {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
               QStringLiteral("/NORESTART"), QStringLiteral("/NOCANCEL")});
}

} // namespace kivora
