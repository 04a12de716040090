#pragma once

#include "till_check.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivora {

class PosApi;

// What a support bundle says about the till besides the check's report.
struct BundleFacts {
    QString dataDir;
    QString logDir; // the folder of kivora.log and its older files
    std::optional<qint64> businessId, franchiseId, locationId, posNo;
    QString storeName;
    QString version;
    // Values that must never leave the till (the device token, ...): each is cut out of every
    // file of the bundle wherever it appears, besides what the general rules hide.
    QStringList secrets;
    qint64 nowMs = 0;
    int orderLogLines = 300; // the newest order log records included
};

class Session;
// The facts of the till signed in as `session`; its device token is among the secrets.
BundleFacts bundleFacts(const Session& session, const QString& dataDir, const QString& logDir,
                        const QString& version, qint64 nowMs);

struct BundleResult {
    QString path;  // the zip written
    QString error; // empty on success
    QStringList entries;
};

// Masks what a support file must not carry: credentials and tokens (as the log does), the
// given secrets, and every run of 13 or more digits (card numbers and the like).
QString redactForSupport(QString text, const QStringList& secrets);

// "kivora-support_12_3_till2_20250314-091200.zip".
QString bundleFileName(const BundleFacts& facts);

// The zip's bytes: the report (text and JSON), about.json (version, store, till, queue
// statistics), the log files and the newest order log records, all masked.
QByteArray buildBundle(const BundleFacts& facts, const CheckReport& report,
                       QStringList* entries = nullptr);

// Writes the bundle into `folder` (a USB stick) under a name of its own: written to a part
// file, forced to disk, then renamed, so a stick pulled out early never holds half a bundle
// under the final name.
BundleResult writeBundle(const QString& folder, const BundleFacts& facts,
                         const CheckReport& report);

// The till check (without the server), then the bundle, off the UI thread.
QCoro::Task<BundleResult> makeSupportBundle(QString folder, BundleFacts facts, CheckRequest request,
                                            PosApi* api);

} // namespace kivora
