/*
 * Picks the SQLite file each store uses and takes over files kept where earlier layouts put them.
 * adopt builds the store's target path and, only while that file is absent, first moves in the
 * shared default file if belongsToStore accepts it, then the documents-folder file.
 * moveWithCompanions carries the -wal and -shm files along, so SQLite's write-ahead log stays with
 * its database.
 */
#include "db_files.h"

#include "sqlite.h"

#include <QDir>
#include <QFile>

namespace kivora::dbfiles {

QString databaseFileName(OptId businessId, OptId franchiseId) {
    // Without both ids every store uses the shared default name; with business 3 and franchise 12
    // the name is kivora_3_12.sqlite.
    if (!businessId || !franchiseId)
        return QLatin1String(kDefaultName);
    return QStringLiteral("kivora_%1_%2.sqlite").arg(*businessId).arg(*franchiseId);
}

QString databaseFilePath(const QString& dataDir, OptId businessId, OptId franchiseId) {
    return QDir(dataDir).filePath(databaseFileName(businessId, franchiseId));
}

QString storeStamp(qint64 businessId, qint64 franchiseId) {
    return QStringLiteral("%1/%2").arg(businessId).arg(franchiseId);
}

bool belongsToStore(const QString& file, qint64 businessId, qint64 franchiseId) {
    try {
        auto c = Connection::open(file, /*readOnly=*/true);
        Query q = c->prepare("SELECT value FROM app_settings WHERE key = ?");
        q->bind(1, QString::fromLatin1(kStampKey));
        // With no stamp row the file was never claimed, so any store may take it.
        if (!q->step())
            return true;
        return q->text(0) == storeStamp(businessId, franchiseId);
    } catch (const DbError&) {
        return false;
    }
}

void moveWithCompanions(const QString& from, const QString& to) {
    // If the main file cannot move, its companions stay put too, so a database and its log are
    // never split.
    if (!QFile::rename(from, to))
        return;
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString s = QLatin1String(suffix);
        if (QFile::exists(from + s))
            QFile::rename(from + s, to + s);
    }
}

QString adopt(const QString& dataDir, const QString& documentsDir, OptId businessId,
              OptId franchiseId) {
    const QString target = databaseFilePath(dataDir, businessId, franchiseId);
    // Both ids are required: without them the target is the shared file itself.
    if (businessId && franchiseId && !QFile::exists(target)) {
        const QString shared = QDir(dataDir).filePath(QLatin1String(kDefaultName));
        if (QFile::exists(shared) && belongsToStore(shared, *businessId, *franchiseId))
            moveWithCompanions(shared, target);
    }
    // Runs after the shared-file step. If that step moved a file, the target now exists and the
    // documents copy is left alone. This copy is moved without a stamp check.
    if (!documentsDir.isEmpty() && !QFile::exists(target)) {
        const QString old = QDir(documentsDir).filePath(QLatin1String(kDefaultName));
        if (QFile::exists(old))
            moveWithCompanions(old, target);
    }
    return target;
}

} // namespace kivora::dbfiles
