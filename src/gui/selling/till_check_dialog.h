#pragma once

#include "support/till_check.h"

#include <QCoroTask>
#include <QString>

namespace kivora {

class AppDb;
class Clock;
class GuiPrompts;
class InvoiceJournal;
class PosApi;
class Session;
class Theme;

// What the till check and the support bundle need of the running till.
struct TillCheckDeps {
    const Session& session;
    const Clock& clock;
    PosApi* api = nullptr;
    TillFiles files;
};

// The deps of the till that `db` belongs to: its data folder holds the store files, the journal
// and the logs.
TillCheckDeps tillCheckDeps(AppDb& db, const Session& session, const Clock& clock, PosApi* api,
                            const InvoiceJournal* journal);
// Runs the settings menu's "till_check" or "support_bundle".
QCoro::Task<> showSupportEntry(QString key, GuiPrompts& prompts, const Theme& theme,
                               TillCheckDeps deps);

// "Till check" (managers): the report of the till's files, read while the till runs, with
// "Compare with the server" for today's invoices.
QCoro::Task<> showTillCheck(GuiPrompts& prompts, const Theme& theme, TillCheckDeps deps);
// "Support bundle" (managers): asks where to save (a USB stick) and writes the zip there.
QCoro::Task<> showSupportBundle(GuiPrompts& prompts, const Theme& theme, TillCheckDeps deps);

} // namespace kivora
