#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTextStream;

namespace kivora {

class Clock;
class InvoiceJournal;
class Paths;
class PosApi;
class Session;

// The support commands of the till program:
//   --check [--store ID] [--day yyyy-MM-dd] [--server] [--json]
//   --bundle FOLDER [--store ID] [--day yyyy-MM-dd]
//   --repair [--store ID]   (with --check: repairs, then checks again)
struct SupportOptions {
    bool check = false;
    QString bundleFolder;
    bool repair = false;
    QString store;
    std::optional<QDate> day;
    bool server = false;
    bool json = false;
    QString error; // the arguments do not make sense; says why
};

// Nothing when the arguments ask for none of the support commands (the till starts as usual).
std::optional<SupportOptions> parseSupportOptions(const QStringList& arguments);

// What a support command needs of the till.
struct SupportEnv {
    const Paths& paths;
    Session& session;
    const Clock& clock;
    const InvoiceJournal& journal;
    PosApi* api = nullptr; // for --server
    QString version;
    QString logDir;
    // The till program is running: the repair then leaves the store file to it.
    bool tillRunning = false;
    // Asks for the manager's password (the repair's approval); nothing when none was given.
    std::function<std::optional<QString>()> askPassword;
};

// Runs the command; the exit status: 0 all agree (or the bundle was written), 1 something
// needs attention, 2 the till could not be read (or the bundle not written), 64 bad arguments.
QCoro::Task<int> runSupportCommand(SupportOptions options, SupportEnv env, QTextStream& out,
                                   QTextStream& err);

inline constexpr int kUsageError = 64;
QString supportUsage();

} // namespace kivora
