#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kivora {

class Connection;

namespace dbfiles {

// A store's database file as opened at the start of a session.
struct OpenedStore {
    std::unique_ptr<Connection> connection;
    // Where a damaged file was moved to before a new one was started in its place.
    std::optional<QString> damagedCopy;
    // The file held no store data when opened: new, emptied by a crash, or started anew.
    bool fresh = false;
};

// Opens `file` and runs `prepare` on it. A file that a crash or a failing disk has torn
// (SQLite finds it malformed or not a database, or its page check fails) cannot take a sale:
// it is moved aside with its companions under a name of its own, kept for support, and a new
// file is started in its place, into which every table that can still be read whole is copied.
// What the copy misses, the backup journal and the server give back.
OpenedStore openStore(const QString& file, const std::function<void(Connection&)>& prepare,
                      const QString& stamp);

// The same set-aside and salvage for a file that opens but that SQLite's own check finds
// damaged, run on request (a repair) while nothing has the file open. Built so that a kill at
// any write leaves either the file as it was or the salvaged file in its place, and the damaged
// one kept: the damaged file is copied aside first (a part file renamed when complete), the
// salvaged file is built beside it and then renamed over it in one step. Returns the copy's
// path. Throws DbError when it cannot be done; nothing is deleted.
QString setAsideAndSalvage(const QString& file, const std::function<void(Connection&)>& prepare,
                           const QString& stamp);

} // namespace dbfiles
} // namespace kivora
