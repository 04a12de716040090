#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace kivora {

using OptId = std::optional<qint64>;

// Where each store's database file lives, and how files of earlier versions are taken over.
namespace dbfiles {

inline constexpr auto kDefaultName = "kivora_pos.sqlite";
inline constexpr auto kStampKey = "pham_vi.quan";

QString databaseFileName(OptId businessId, OptId franchiseId);
QString databaseFilePath(const QString& dataDir, OptId businessId, OptId franchiseId);
QString storeStamp(qint64 businessId, qint64 franchiseId);
// Whether a legacy file may be taken over by this store: unclaimed, or stamped for it.
bool belongsToStore(const QString& file, qint64 businessId, qint64 franchiseId);
// Moves `from` and its -wal and -shm companions to `to`; best effort.
void moveWithCompanions(const QString& from, const QString& to);
// Steps 1–3 of opening: takes over the shared default file or the documents-folder file when
// the store's own file does not exist yet. Returns the file to open. Never throws.
QString adopt(const QString& dataDir, const QString& documentsDir, OptId businessId,
              OptId franchiseId);

} // namespace dbfiles
} // namespace kivora
