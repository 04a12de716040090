#pragma once

#include <QLoggingCategory>
#include <QString>

// Where a till's failures are reported: one category per part of the till, so support can
// read (or silence) one part's trail. Failures that the till gets over by itself (a retry, a
// fallback, a message to staff) are logged as warnings where they are caught.
Q_DECLARE_LOGGING_CATEGORY(lcApi)     // kivora.api
Q_DECLARE_LOGGING_CATEGORY(lcApp)     // kivora.app
Q_DECLARE_LOGGING_CATEGORY(lcDb)      // kivora.db
Q_DECLARE_LOGGING_CATEGORY(lcPrint)   // kivora.print
Q_DECLARE_LOGGING_CATEGORY(lcSelling) // kivora.selling
Q_DECLARE_LOGGING_CATEGORY(lcShell)   // kivora.shell
Q_DECLARE_LOGGING_CATEGORY(lcSync)    // kivora.sync

namespace kivora {

// The exception being handled, as text for a log line; call it inside a catch block.
QString currentError();
// The exception being handled, in its own words (no type name): for a message to staff.
QString currentReason();

} // namespace kivora
