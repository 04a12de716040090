/*
 * Turns the program's arguments into support options and runs the till's support commands: the
 * check, the support bundle and the repair. runSupportCommand rejects bad arguments first, then an
 * unusable --server, then runs the password-approved repair, which switches the check on. Next it
 * writes the bundle, and finally it runs the check and prints it as text or JSON. Each step builds
 * its own CheckRequest and BundleFacts from the SupportEnv, so each reads the clock afresh. The
 * exit status is the report's status, or 2 when nothing could be read, or kUsageError for bad
 * arguments.
 */
#include "support_command.h"

#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "shell/session.h"
#include "support_bundle.h"
#include "till_check.h"
#include "till_repair.h"

#include <QJsonDocument>
#include <QTextStream>

namespace kivora {

QString supportUsage() {
    return QStringLiteral(
        "kivora_client --check [--store ID] [--day yyyy-MM-dd] [--server] [--json]\n"
        "kivora_client --bundle FOLDER [--store ID] [--day yyyy-MM-dd]\n"
        "kivora_client --repair [--store ID]\n"
        "  ID: business_franchise (12_3), \"default\", or a store file name\n");
}

// Index 0, the program itself, is skipped. A bad option records an error and parsing goes on, so a
// later error replaces an earlier one. Words that do not start with "--" are ignored.
std::optional<SupportOptions> parseSupportOptions(const QStringList& arguments) {
    SupportOptions o;
    bool any = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString a = arguments[i];
        // Consumes the next argument. When there is none, or it is another option, it records the
        // error and leaves that option to be parsed, so "--bundle --check" still sets check.
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1String("--"))) {
                o.error = a + QStringLiteral(" needs a value");
                return {};
            }
            return arguments[++i];
        };
        if (a == QLatin1String("--check")) {
            o.check = any = true;
        } else if (a == QLatin1String("--bundle")) {
            any = true;
            o.bundleFolder = value();
        } else if (a == QLatin1String("--repair")) {
            o.repair = any = true;
        } else if (a == QLatin1String("--store")) {
            o.store = value();
        } else if (a == QLatin1String("--day")) {
            const QString d = value();
            o.day = QDate::fromString(d, Qt::ISODate);
            // A missing value has already set the needs-a-value error, so only a non-empty value
            // that does not parse adds this message.
            if (!d.isEmpty() && !o.day->isValid())
                o.error = QStringLiteral("--day wants yyyy-MM-dd, not ") + d;
        } else if (a == QLatin1String("--server")) {
            o.server = true;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            o.error = QStringLiteral("unknown option ") + a;
        }
    }
    // --store, --day, --server or --json without --check, --bundle or --repair count as no support
    // command, so the till starts as usual.
    if (!any)
        return std::nullopt;
    return o;
}

namespace {
// The session gives the ids and the paths; the options then narrow the store and the day and
// switch the server comparison.
CheckRequest requestFor(const SupportOptions& o, const SupportEnv& env) {
    CheckRequest r =
        tillCheckRequest(env.session, env.paths.dataDir(), env.journal.path(), env.clock.nowMs());
    r.store = o.store;
    r.day = o.day;
    r.compareWithServer = o.server;
    return r;
}

BundleFacts factsFor(const SupportEnv& env) {
    return bundleFacts(env.session, env.paths.dataDir(), env.logDir, env.version,
                       env.clock.nowMs());
}
// The repair, once a manager's password has approved it: each store file the check finds
// wanting. Nothing when it ran; otherwise the exit status.
QCoro::Task<std::optional<int>> repair(const SupportOptions& o, const SupportEnv& env,
                                       QTextStream& out, QTextStream& err) {
    // The password is asked before the session is looked at. Short-circuiting reaches the
    // asynchronous password check only for a manager who has an offline password and gave one.
    const std::optional<QString> password = env.askPassword ? env.askPassword() : std::nullopt;
    if (!env.session.isManager() || !env.session.hasOfflinePassword() || !password ||
        !(co_await env.session.checkOfflinePasswordAsync(*password))) {
        err << "The repair needs the password of a manager who last signed in on this till\n";
        err.flush();
        co_return int(CheckReport::couldNotRead);
    }
    // The check before the repair is local only: the server flag is cleared and no api is passed.
    SupportOptions local = o;
    local.server = false;
    const CheckReport before = co_await runTillCheck(requestFor(local, env), nullptr);
    for (const StoreCheck& s : before.stores) {
        if (!s.readError.isEmpty())
            continue;
        // For example, "kivora_12_3.sqlite" gives "12_3", so business 12 and franchise 3. The
        // default file leaves both ids empty.
        const QString id = storeIdOf(s.name);
        OptId business, franchise;
        if (id != QLatin1String("default")) {
            business = id.section(QLatin1Char('_'), 0, 0).toLongLong();
            franchise = id.section(QLatin1Char('_'), 1, 1).toLongLong();
        }
        // Each store gets its own database handle, and the handle is closed before the next store
        // is repaired.
        AppDb db(env.paths, env.clock, business, franchise);
        const RepairResult r =
            co_await repairStore(db, env.journal, s, env.clock, !env.tillRunning);
        co_await db.close();
        out << "Repair of " << s.name << ":\n" << r.toText() << "\n";
    }
    out.flush();
    co_return std::nullopt;
}
} // namespace

QCoro::Task<int> runSupportCommand(SupportOptions o, SupportEnv env, QTextStream& out,
                                   QTextStream& err) {
    if (!o.error.isEmpty()) {
        err << o.error << "\n" << supportUsage();
        err.flush();
        co_return kUsageError;
    }
    // Checked before the repair or the bundle runs, so an impossible --server does nothing at all.
    if (o.server && (!env.api || !env.session.deviceToken())) {
        err << "--server: this till is not registered with a server\n";
        err.flush();
        co_return int(CheckReport::couldNotRead);
    }
    int status = 0;
    if (o.repair) {
        const std::optional<int> refused = co_await repair(o, env, out, err);
        if (refused)
            co_return *refused;
        // Forces a fresh check after the repair, so the output shows the state the repair left.
        o.check = true;
    }
    if (!o.bundleFolder.isEmpty()) {
        const BundleResult b =
            co_await makeSupportBundle(o.bundleFolder, factsFor(env), requestFor(o, env), env.api);
        // A bundle that could not be written ends the command with status 2, before any check.
        if (!b.error.isEmpty()) {
            err << b.error << "\n";
            err.flush();
            co_return int(CheckReport::couldNotRead);
        }
        out << "Support bundle written: " << b.path << "\n";
        out.flush();
    }
    // With --bundle alone the bundle's own check is not printed and the status stays 0. --check,
    // --repair, or no bundle at all print a check here.
    if (o.check || o.bundleFolder.isEmpty()) {
        const CheckReport report = co_await runTillCheck(requestFor(o, env), env.api);
        if (o.json)
            out << QJsonDocument(report.toJson()).toJson();
        else
            out << report.toText();
        out.flush();
        status = int(report.status());
    }
    co_return status;
}

} // namespace kivora
