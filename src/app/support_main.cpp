#include "support_main.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/invoice_journal.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "shell/config.h"
#include "shell/session.h"
#include "single_instance.h"
#include "support/support_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTextStream>
#include <cstdio>

namespace kivora {

bool isSupportCommand(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return parseSupportOptions(args).has_value();
}

namespace {
// The running till holds its port; taking it (without knocking, which would bring the till
// to the front) tells whether one runs.
bool tillRunning() {
    QTcpServer probe;
    return !probe.listen(QHostAddress::LocalHost, SingleInstance::kPort);
}

std::optional<QString> readPassword() {
    QTextStream in(stdin);
    std::fputs("Manager password: ", stderr);
    std::fflush(stderr);
    const QString line = in.readLine();
    if (line.isNull())
        return std::nullopt;
    return line;
}

QCoro::Task<int> run(SupportOptions options) {
    SystemPaths paths;
    SettingsPreferences prefs;
    SystemClock clock;
    // The device token is read for the server, and for the bundle, which must be sure to
    // leave it out.
    std::unique_ptr<SecretStore> secrets;
    if (options.server || !options.bundleFolder.isEmpty())
        secrets = std::make_unique<KeychainSecretStore>(QStringLiteral("kivora"));
    else
        secrets = std::make_unique<MemorySecretStore>(); // no keychain prompt for a local check
    Session session(prefs, *secrets, clock);
    co_await session.load();
    Config config(prefs, QStringLiteral(KIVORA_DEFAULT_SERVER));
    config.load();
    ApiClient client(
        config.baseUrl(), [&session] { return session.deviceToken(); }, [] {});
    PosApi api(client);
    InvoiceJournal journal(paths);
    QTextStream out(stdout);
    QTextStream err(stderr);
    SupportEnv env{paths,
                   session,
                   clock,
                   journal,
                   &api,
                   QStringLiteral(KIVORA_VERSION),
                   QDir(paths.dataDir()).filePath(QStringLiteral("logs")),
                   tillRunning(),
                   readPassword};
    co_return co_await runSupportCommand(options, env, out, err);
}
} // namespace

int supportMain() {
    const auto options = parseSupportOptions(QCoreApplication::arguments());
    if (!options)
        return kUsageError;
    return QCoro::waitFor(run(*options));
}

} // namespace kivora
