#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace kivora {

class Launcher;
class Paths;
class PosApi;

// An update the server offers.
struct UpdateRecord {
    QString version;
    QString url;
    QString sha256; // lower-case hexadecimal
    QString notes;
    // Nothing when a required field is missing or empty, the address is not absolute, or the
    // version is not a plain version text (it names a file on this machine).
    static std::optional<UpdateRecord> fromJson(const QJsonObject& o);
};

// Self-update: check, download with a digest check, and start the silent installer.
class SelfUpdate {
public:
    static constexpr auto kRunningVersion = KIVORA_VERSION;

    SelfUpdate(PosApi& api, const Paths& paths, Launcher& launcher,
               QString runningVersion = QStringLiteral(KIVORA_VERSION));

    // A record newer than the running version, or nothing (also on any failure).
    QCoro::Task<std::optional<UpdateRecord>> check();
    // 1, 0 or -1: `version` against the running one.
    int compare(const QString& version) const;
    bool isNewer(const QString& version) const { return compare(version) > 0; }
    // The verified installer, or nothing; a file that fails the check is deleted.
    QCoro::Task<std::optional<QString>> download(UpdateRecord record,
                                                 std::function<void(qint64, qint64)> onProgress);
    bool installAndQuit(const QString& file);

    QString installerPath(const QString& version) const;

private:
    PosApi& m_api;
    const Paths& m_paths;
    Launcher& m_launcher;
    QString m_running;
};

// Version comparison on its own: pieces split at ".", "+" or "-", non-numbers count as 0.
int compareVersions(const QString& a, const QString& b);

} // namespace kivora
