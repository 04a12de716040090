/*
 * Builds a support zip for a till. It holds the till check's report as text and JSON, a summary of
 * ids and queue counts, the newest order-log records of the signed-in store, and the log files,
 * and every entry is redacted first. bundleFacts collects ids, store name and the device token
 * from the Session. buildBundle assembles the archive in memory. writeBundle stores it under a
 * free name by way of a .part file. makeSupportBundle runs the till check, then hands the writing
 * to onPool.
 */
#include "support_bundle.h"

#include "db/db_files.h"
#include "db/sqlite.h"
#include "platform/diagnostics.h"
#include "platform/durable_file.h"
#include "platform/log_file.h"
#include "platform/on_pool.h"
#include "shell/session.h"
#include "zip_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kivora {

// Secrets shorter than four characters are skipped so they do not blank out ordinary text. Secrets
// are replaced first, then the log's own rule runs, then any run of 13 or more digits, which may
// be split by single spaces or hyphens. For example, "1234-5678-9012-3" becomes "[number hidden]".
QString redactForSupport(QString text, const QStringList& secrets) {
    for (const QString& s : secrets)
        if (s.size() >= 4)
            text.replace(s, QStringLiteral("[hidden]"));
    text = LogFile::redact(std::move(text));
    // The log's rule stops at card lengths; a support file hides any long run of digits.
    static const QRegularExpression digits(QStringLiteral(R"(\d(?:[ -]?\d){12,})"));
    text.replace(digits, QStringLiteral("[number hidden]"));
    return text;
}

// The device token goes into secrets, so it is hidden in every bundle entry. The time is passed
// in, so the file name and entry times agree.
BundleFacts bundleFacts(const Session& session, const QString& dataDir, const QString& logDir,
                        const QString& version, qint64 nowMs) {
    BundleFacts f;
    f.dataDir = dataDir;
    f.logDir = logDir;
    f.businessId = session.businessId();
    f.franchiseId = session.franchiseId();
    f.locationId = session.locationId();
    f.posNo = session.posNo();
    f.storeName = session.storeName().value_or(QString());
    f.version = version;
    if (session.deviceToken())
        f.secrets << *session.deviceToken();
    f.nowMs = nowMs;
    return f;
}

// For example, business 4, franchise 9 and till 2 give "kivora-support_4_9_till2_<time>.zip".
// Without both ids the store part is "nostore", and without a till number it is till0.
QString bundleFileName(const BundleFacts& f) {
    const QString store = f.businessId && f.franchiseId
                              ? QStringLiteral("%1_%2").arg(*f.businessId).arg(*f.franchiseId)
                              : QStringLiteral("nostore");
    return QStringLiteral("kivora-support_%1_till%2_%3.zip")
        .arg(store)
        .arg(f.posNo.value_or(0))
        .arg(QDateTime::fromMSecsSinceEpoch(f.nowMs).toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

namespace {
// An empty optional becomes JSON null, not 0.
QJsonValue optional(const std::optional<qint64>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

// The newest order log records of the signed-in store, oldest first, one JSON line each.
QByteArray recentOrderLog(const BundleFacts& f) {
    // Reads the database file of the session's business and franchise; if that file does not
    // exist, the entry is empty.
    const QString file =
        QDir(f.dataDir).filePath(dbfiles::databaseFileName(f.businessId, f.franchiseId));
    if (!QFile::exists(file))
        return {};
    QByteArrayList lines;
    try {
        auto c = Connection::open(file, true);
        // Takes the newest rows with LIMIT, and prepending each one turns the order back to oldest
        // first.
        Query q = c->prepare("SELECT payload, status FROM sync_queue WHERE sync_type = 'order_log' "
                             "ORDER BY id DESC LIMIT ?");
        q->bind(1, f.orderLogLines);
        while (q->step()) {
            // A payload that is not a JSON object becomes an object holding only queue_status.
            QJsonObject o = QJsonDocument::fromJson(q->textBytes(0)).object();
            o.insert(QStringLiteral("queue_status"), q->text(1));
            lines.prepend(QJsonDocument(o).toJson(QJsonDocument::Compact));
        }
    } catch (const DbError& e) {
        // A database error becomes the entry's text, so the bundle is still built.
        return "could not be read: " + e.message().toUtf8() + '\n';
    }
    return lines.join('\n') + '\n';
}

// Queue counts are keyed by storeIdOf of each store file name; disk space uses the report's
// whole-megabyte rule.
QJsonObject about(const BundleFacts& f, const CheckReport& r) {
    QJsonObject queues;
    for (const StoreCheck& s : r.stores) {
        QJsonObject stats;
        for (auto it = s.queueStats.cbegin(); it != s.queueStats.cend(); ++it)
            stats.insert(it.key(), it.value());
        queues.insert(storeIdOf(s.name), stats);
    }
    return {{"version", f.version},
            {"business_id", optional(f.businessId)},
            {"franchise_id", optional(f.franchiseId)},
            {"location_id", optional(f.locationId)},
            {"till_no", optional(f.posNo)},
            {"store_name", f.storeName},
            {"made_at", QDateTime::fromMSecsSinceEpoch(f.nowMs).toString(Qt::ISODate)},
            {"check_status", int(r.status())},
            {"queue_statistics", queues},
            {"journal_lines", r.journalLines},
            {"disk_free_mb", r.diskFree < 0 ? -1 : r.diskFree / (1024 * 1024)}};
}
} // namespace

// Every entry passes through add, so redaction covers reports, logs and the order log alike. Log
// files are taken in name order, and files that cannot be opened are skipped. Names are copied out
// only when entries is given.
QByteArray buildBundle(const BundleFacts& f, const CheckReport& r, QStringList* entries) {
    ZipWriter zip;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(f.nowMs);
    const auto add = [&](const QString& name, const QByteArray& text) {
        zip.add(name, redactForSupport(QString::fromUtf8(text), f.secrets).toUtf8(), now);
    };
    add(QStringLiteral("report.txt"), r.toText().toUtf8());
    add(QStringLiteral("report.json"), QJsonDocument(r.toJson()).toJson());
    add(QStringLiteral("about.json"), QJsonDocument(about(f, r)).toJson());
    add(QStringLiteral("order_log.jsonl"), recentOrderLog(f));
    const QDir logs(f.logDir);
    for (const QFileInfo& info :
         logs.entryInfoList({QStringLiteral("kivora.log*")}, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            add(QStringLiteral("logs/") + info.fileName(), file.readAll());
    }
    if (entries)
        *entries = zip.names();
    return zip.finish();
}

BundleResult writeBundle(const QString& folder, const BundleFacts& f, const CheckReport& r) {
    BundleResult out;
    // The bundle is built before the folder is checked, so entries is filled even when writing
    // fails.
    const QByteArray bytes = buildBundle(f, r, &out.entries);
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        out.error = QStringLiteral("The folder %1 does not exist").arg(folder);
        return out;
    }
    QString name = bundleFileName(f);
    // A taken name gets a counter, so "x.zip" becomes "x-2.zip", then "x-3.zip", always built from
    // the same base name.
    for (int n = 2; QFile::exists(dir.filePath(name)); ++n)
        name = bundleFileName(f).replace(QLatin1String(".zip"), QStringLiteral("-%1.zip").arg(n));
    const QString path = dir.filePath(name);
    // Writing to a .part file, syncing it and then renaming it means the final name only ever
    // shows a complete bundle.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !syncToDisk(file)) {
        out.error = QStringLiteral("Could not write %1: %2").arg(part, file.errorString());
        file.close();
        QFile::remove(part); // our own half-written file, never anything else
        return out;
    }
    file.close();
    if (!QFile::rename(part, path)) {
        out.error = QStringLiteral("Could not name the bundle %1").arg(path);
        return out;
    }
    out.path = path;
    return out;
}

// Parameters are taken by value because the coroutine outlives its caller; the pool lambda
// captures its own copies. The check must finish before writing, because the report goes into the
// bundle.
QCoro::Task<BundleResult> makeSupportBundle(QString folder, BundleFacts facts, CheckRequest request,
                                            PosApi* api) {
    const CheckReport report = co_await runTillCheck(request, api);
    co_return co_await onPool(
        [folder, facts, report] { return writeBundle(folder, facts, report); });
}

} // namespace kivora
