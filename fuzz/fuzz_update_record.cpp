// The update record the server offers: its version becomes part of a file name, its address
// is downloaded and its digest checked. An accepted record names an installer inside the
// temporary folder, and versions compare as an order.
#include "fuzz_support.h"

#include "platform/launcher.h"
#include "sync/self_update.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace kivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::startOnce();
    static test::TempPaths paths;
    const QJsonObject o = QJsonDocument::fromJson(fuzz::bytes(data, size)).object();
    const auto record = UpdateRecord::fromJson(o);
    if (record) {
        FUZZ_CHECK(!record->version.isEmpty() && !record->sha256.isEmpty());
        FUZZ_CHECK(QUrl(record->url).isValid() && !QUrl(record->url).isRelative());
        FUZZ_CHECK(record->sha256 == record->sha256.trimmed().toLower());
        static SystemLauncher launcher; // never started here
        const SelfUpdate updater(fuzz::ApiBench::get().api(), paths, launcher);
        const QString temp = QDir::cleanPath(paths.tempDir());
        const QString file = QDir::cleanPath(updater.installerPath(record->version));
        FUZZ_CHECK(QFileInfo(file).absolutePath() == temp);
        FUZZ_CHECK(updater.isNewer(record->version) == (updater.compare(record->version) > 0));
        FUZZ_CHECK(compareVersions(record->version, record->version) == 0);
        const QString running = QStringLiteral(KIVORA_VERSION);
        FUZZ_CHECK(compareVersions(record->version, running) ==
                   -compareVersions(running, record->version));
    }
    // Versions as any text: an order, whatever the pieces.
    const QString a = o.value(QLatin1String("version")).toString();
    const QString b = o.value(QLatin1String("notes")).toString();
    FUZZ_CHECK(compareVersions(a, b) == -compareVersions(b, a));
    FUZZ_CHECK(compareVersions(a, a) == 0);
    return 0;
}
