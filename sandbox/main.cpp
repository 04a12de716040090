// kivora-sandbox: a persistent development management server with demo data.

#include "sandbox_db.h"
#include "seed.h"
#include "server.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    // Pictures are drawn without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication, rather than a core one, is what lets the routes draw product pictures
    // with fonts through QPainter; the offscreen platform set above lets it start with no display.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kivora-sandbox"));

    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("A development stand-in for the chain's management server."));
    cli.addHelpOption();
    // With 0 the server takes any free port, and the line printed after start shows which one it
    // got.
    const QCommandLineOption port(QStringLiteral("port"),
                                  "TCP port on 127.0.0.1 (0 picks a free one).", "n", "8080");
    const QCommandLineOption data(QStringLiteral("data"), "Folder for the sandbox's database.",
                                  "dir", "sandbox-data");
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  "Data for a new database: demo, or large:N for N products.",
                                  "kind", "demo");
    const QCommandLineOption password(QStringLiteral("demo-password"),
                                      "Password of the demo accounts.", "pw", "1234");
    const QCommandLineOption latency(QStringLiteral("latency"),
                                     "Add this many ms to every API answer.", "ms", "0");
    const QCommandLineOption status(QStringLiteral("fail-status"),
                                    "Answer API calls with this status.", "code", "0");
    const QCommandLineOption share(QStringLiteral("fail-share"),
                                   "Share (0..1) of calls the faults hit.", "x", "1");
    const QCommandLineOption malformed(QStringLiteral("malformed"),
                                       "Answer API calls with broken JSON.");
    const QCommandLineOption drop(QStringLiteral("drop"),
                                  "Close API connections without an answer.");
    cli.addOptions({port, data, seed, password, latency, status, share, malformed, drop});
    cli.process(app);

    // mkpath creates the folder and any missing parents, so the SQLite file below can be opened
    // inside it on a first run.
    QDir().mkpath(cli.value(data));
    sandbox::SandboxDb db(QDir(cli.value(data)).filePath(QStringLiteral("sandbox.sqlite")));
    const QString seedKind = cli.value(seed);
    int products = 0;
    // "large:500" gives 500 products, and a count that is not a number, as in "large:x", gives 0;
    // "demo" leaves products at 0.
    if (seedKind.startsWith(QLatin1String("large:")))
        products = seedKind.mid(6).toInt();
    else if (seedKind != QLatin1String("demo")) {
        std::fprintf(stderr, "sandbox: unknown seed %s\n", qPrintable(seedKind));
        return 2;
    }
    QList<sandbox::DemoAccount> accounts;
    // The seed option and product count only matter for an empty database; a database with data
    // keeps its rows, and only the account list is rebuilt for printing.
    if (db.isEmpty())
        accounts = sandbox::seedDemo(db, cli.value(password), products);
    else
        accounts = sandbox::demoAccounts(cli.value(password)); // as seeded before

    // Option text that is not a number reads as 0, so a bad latency or status leaves that fault
    // off.
    sandbox::Faults faults;
    faults.latencyMs = cli.value(latency).toInt();
    faults.status = cli.value(status).toInt();
    faults.share = cli.value(share).toDouble();
    faults.malformed = cli.isSet(malformed);
    faults.drop = cli.isSet(drop);

    sandbox::SandboxServer server(db, faults);
    const quint16 bound = server.start(quint16(cli.value(port).toUInt()));
    // start gives 0 when it cannot listen; otherwise it gives the bound port, which is how a port
    // of 0 turns into a real number here.
    if (bound == 0) {
        std::fprintf(stderr, "sandbox: cannot listen on port %s\n", qPrintable(cli.value(port)));
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%u\n", unsigned(bound));
    for (const auto& a : accounts)
        std::printf("demo account: chain=%s user=%s password=%s role=%s\n", qPrintable(a.chain),
                    qPrintable(a.user), qPrintable(a.password), qPrintable(a.role));
    // exec does not return until the application quits, so the lines are flushed first; a process
    // reading the pipe would otherwise see nothing while output sits in the buffer.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
