#pragma once

#include "db/app_db.h"
#include "db/sqlite.h"

#include <QCoroTask>
#include <QString>

namespace kivora::test {

// Makes the next payments of `db` fail inside their transaction, the way a full or failing
// disk would, on that database object's own connection only:
//   "insert" — the invoice's queue insert fails;
//   "commit" — every statement succeeds but the commit is refused (a deferred constraint);
//   anything else — no fault.
inline QCoro::Task<> setPaymentFault(AppDb& db, QString fault) {
    co_await db.run([fault](Connection& c) {
        c.exec("DROP TRIGGER IF EXISTS temp.fail_queue_insert;"
               "DROP TRIGGER IF EXISTS temp.fail_commit;"
               "DROP TABLE IF EXISTS temp.fault_child;"
               "DROP TABLE IF EXISTS temp.fault_parent;");
        if (fault == QLatin1String("insert")) {
            c.exec("CREATE TEMP TRIGGER fail_queue_insert BEFORE INSERT ON main.sync_queue "
                   "WHEN NEW.sync_type = 'invoice' "
                   "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
        } else if (fault == QLatin1String("commit")) {
            c.exec("PRAGMA foreign_keys = ON;"
                   "CREATE TEMP TABLE fault_parent (id INTEGER PRIMARY KEY);"
                   "CREATE TEMP TABLE fault_child (p INTEGER REFERENCES fault_parent(id) "
                   "DEFERRABLE INITIALLY DEFERRED);"
                   "CREATE TEMP TRIGGER fail_commit AFTER INSERT ON main.sync_queue "
                   "WHEN NEW.sync_type = 'invoice' "
                   "BEGIN INSERT INTO fault_child VALUES (1); END;");
        }
    });
}

} // namespace kivora::test
