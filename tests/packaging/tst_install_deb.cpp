// The Debian packages as a till or a training room gets them: what dpkg and lintian say of
// them, and the programs run from an unpacked package (dpkg-deb -x into a temporary root, no
// change to the system) with a profile of their own.
#include "printer_process.h"
#include "sandbox_process.h"
#include "test_env.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include "sync/self_update.h"

using namespace kivora;

namespace {

// Result of a finished command. The exit code is -1 when the program did not start, ran past the
// time limit or did not exit normally. The output holds standard output and standard error
// together.
struct Run {
    int exitCode = -1;
    QString out;
};

// A short command that is expected to finish (dpkg-deb, lintian).
Run run(const QString& program, const QStringList& args) {
    QProcess p;
    // Merged channels let one readAll return the errors along with the normal output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Gives the command up to 240 s, since lintian and dpkg-deb on a full package can be slow.
    if (!p.waitForStarted() || !p.waitForFinished(240000))
        return {-1, program + QStringLiteral(" did not run to its end")};
    // A crash counts as -1, so a program killed by a signal can never pass as exit code 0.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// Builds the package path as KIVORA_DEB_DIR/<package>_<full version>_<arch>.deb, with the
// architecture as dpkg reports it. For package kivora on amd64 that gives
// kivora_<version>_amd64.deb.
QString debFile(const QString& package) {
    const QString arch =
        run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    return QDir(QStringLiteral(KIVORA_DEB_DIR))
        .filePath(QStringLiteral("%1_%2_%3.deb").arg(package, KIVORA_VERSION_FULL, arch));
}

// Lists every file, hidden ones included, as full paths. The list is sorted so that two listings
// of the same tree compare equal whatever order the iterator takes.
QStringList filesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// The port counts as free when nothing accepts a connection on local port 44712 within 500 ms. A
// refused connection and a timeout both count as free.
bool guardPortFree() {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, 44712);
    return !s.waitForConnected(500);
}

// A package unpacked into a temporary root.
struct Unpacked {
    // Removed together with everything unpacked into it when the Unpacked object is destroyed.
    QTemporaryDir root;
    bool ok = false;
    // ok is true only when dpkg-deb exits with 0. Otherwise its output goes to the test log.
    explicit Unpacked(const QString& package) {
        const Run r =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), debFile(package), root.path()});
        ok = r.exitCode == 0;
        if (!ok)
            qWarning("%s", qPrintable(r.out));
    }
    // The path is joined by plain concatenation, so inside must begin with '/'.
    QString path(const QString& inside) const { return root.path() + inside; }
};

// A profile nobody has used: home, settings, data and runtime folders, all empty.
struct Profile {
    QTemporaryDir home;
    QString config() const { return home.filePath(QStringLiteral("config")); }
    QString data() const { return home.filePath(QStringLiteral("data")); }
    // The library, plugin, preload and proxy variables of the calling shell are removed, so the
    // till loads only what the package brings and talks to no proxy. startTill puts LD_PRELOAD
    // back, and extraEnv can add proxies again.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "LD_PRELOAD", "http_proxy", "https_proxy",
              "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            env.remove(QString::fromLatin1(name));
        QDir(home.path()).mkpath(QStringLiteral("run"));
        // The runtime folder is limited to its owner, as the XDG runtime directory must be. Each
        // call makes the folder again; if it already exists, that has no effect.
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        // The offscreen platform lets the till run with no display, and a disabled session bus
        // keeps it from reaching any desktop service of the machine.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        return env;
    }
};

// What the probe saw in a till started from `client`, and how the till ended.
struct TillRun {
    // The probe's report.json, parsed. It stays empty if the file could not be read as JSON.
    QJsonObject report;
    QString picture;
    // -1 when the till did not end normally.
    int exitCode = -1;
    QString output;
};

} // namespace

class TestInstallDeb : public QObject {
    Q_OBJECT

    QTemporaryDir m_probeOut;

    // The texts array of the report as strings. It is empty when the report has none, for example
    // when no sign-in screen was found.
    static QStringList texts(const TillRun& r) {
        QStringList t;
        for (const QJsonValue& v : r.report.value(QStringLiteral("texts")).toArray())
            t << v.toString();
        return t;
    }

    // Starts the till with the probe loaded and waits for its report and its end.
    void startTill(const QString& client, const Profile& profile, const QString& waitFor,
                   TillRun& result, const QProcessEnvironment& extraEnv = {}) {
        const QString reportFile = m_probeOut.filePath(QStringLiteral("report.json"));
        // Removing the old report keeps a report from an earlier run from being taken as this
        // run's.
        QFile::remove(reportFile);
        QProcessEnvironment env = profile.environment();
        // Extra variables are applied after the profile's environment, so they can set again what
        // the profile removed.
        for (const QString& name : extraEnv.keys())
            env.insert(name, extraEnv.value(name));
        // Set after the extra variables, so a caller can never replace the probe.
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KIVORA_SIGNIN_PROBE));
        env.insert(QStringLiteral("KIVORA_PROBE_OUT"), m_probeOut.path());
        env.insert(QStringLiteral("KIVORA_PROBE_WAIT_FOR"), waitFor);
        // Another till on this machine (a test of the start-up guard) would take the start
        // for a second one and bring itself to the front instead.
        QTRY_VERIFY_WITH_TIMEOUT(guardPortFree(), 120000);
        QProcess till;
        till.setProcessEnvironment(env);
        till.setWorkingDirectory(profile.home.path());
        till.setProcessChannelMode(QProcess::MergedChannels);
        till.start(client, {});
        QVERIFY2(till.waitForStarted(), qPrintable(till.errorString()));
        // Waits up to 90 s, more than the probe's 60 s limit, so a probe that gives up still has
        // time to write its report. The second test catches a till that died before writing any
        // report.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reportFile) || till.state() == QProcess::NotRunning,
                                 90000);
        QFile f(reportFile);
        // If there is no report, the till ended before any sign-in screen, and its exit code and
        // output are shown.
        QVERIFY2(f.open(QIODevice::ReadOnly),
                 qPrintable(QStringLiteral("the till ended without a sign-in screen (code %1): %2")
                                .arg(till.exitCode())
                                .arg(QString::fromUtf8(till.readAll()))));
        result.report = QJsonDocument::fromJson(f.readAll()).object();
        result.picture = m_probeOut.filePath(QStringLiteral("signin.png"));
        // ready is false when the probe gave up: either there was no sign-in screen, or the text
        // it waited for never showed.
        QVERIFY2(result.report.value(QStringLiteral("ready")).toBool(),
                 qPrintable(QStringLiteral("no sign-in screen showing \"%1\"; it showed: %2")
                                .arg(waitFor, texts(result).join(QStringLiteral(" | ")))));
        // The probe pressed the close button: the till ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(till.state() == QProcess::NotRunning, 60000);
        // Only a normal exit gives a real code; a crash counts as -1.
        result.exitCode = till.exitStatus() == QProcess::NormalExit ? till.exitCode() : -1;
        result.output = QString::fromUtf8(till.readAll());
    }

    // Keeps the picture of the sign-in screen to look at, when asked for.
    static void keepPicture(const TillRun& r, const QString& name) {
        // Pictures are kept only when KIVORA_SHOTS_DIR is set.
        const QString dir = qEnvironmentVariable("KIVORA_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // QFile::copy does not replace an existing file, so the old picture is removed first.
        QFile::remove(QDir(dir).filePath(name));
        QFile::copy(r.picture, QDir(dir).filePath(name));
    }

private Q_SLOTS:
    // Fails the whole run at once if either package has not been built.
    void initTestCase() {
        for (const char* package : {"kivora", "kivora-training"})
            QVERIFY2(QFile::exists(debFile(QLatin1String(package))),
                     qPrintable(debFile(QLatin1String(package)) + " is missing"));
    }

    // Entries are matched as parts of listing lines, so a partial path such as "/kivora/libapp.so"
    // or a bare name in hasNot matches it at any place.
    void packagesHoldTheirOwnPrograms_data() {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QStringList>("has");
        QTest::addColumn<QStringList>("hasNot");
        QTest::addColumn<QStringList>("depends");
        QTest::newRow("till") << "kivora"
                              << QStringList{"./usr/bin/kivora_client",
                                             "/kivora/libapp.so",
                                             "./usr/share/applications/kivora.desktop",
                                             "./usr/share/icons/hicolor/256x256/apps/kivora.png",
                                             "./usr/share/doc/kivora/copyright",
                                             "./usr/share/man/man1/kivora_client.1.gz"}
                              << QStringList{"kivora-sandbox", "kivora-printer"}
                              << QStringList{"qt6-qpa-plugins", "libqt6widgets6", "libqt6keychain1",
                                             "libsqlite3-0", "libqt6serialport6"};
        QTest::newRow("training") << "kivora-training"
                                  << QStringList{"./usr/bin/kivora-sandbox",
                                                 "./usr/bin/kivora-printer",
                                                 "./usr/share/doc/kivora-training/copyright"}
                                  << QStringList{"kivora_client", "libapp.so"}
                                  << QStringList{"libqt6sql6-sqlite", "libqt6httpserver6",
                                                 "libqrencode4"};
    }
    void packagesHoldTheirOwnPrograms() {
        QFETCH(QString, package);
        QFETCH(QStringList, has);
        QFETCH(QStringList, hasNot);
        QFETCH(QStringList, depends);
        const QString deb = debFile(package);
        const Run info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), deb});
        QCOMPARE(info.exitCode, 0);
        const Run fields = run(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("--field"), deb, QStringLiteral("Package"),
                                QStringLiteral("Version"), QStringLiteral("Depends")});
        // The trailing newline makes the match exact, so "kivora" does not accept a field that
        // reads "kivora-training".
        QVERIFY(fields.out.contains(QStringLiteral("Package: ") + package + QLatin1Char('\n')));
        // The version written once in the build, with its build number.
        QVERIFY2(fields.out.contains(QStringLiteral("Version: " KIVORA_VERSION_FULL "\n")),
                 qPrintable(fields.out));
        // Takes the text after "Depends: " up to the end of that line.
        const QString dependsLine =
            fields.out.section(QStringLiteral("Depends: "), 1).section(QLatin1Char('\n'), 0, 0);
        // Each name must be followed by a space (a version condition), a comma, or the end of the
        // line. "libsqlite3-0" is therefore not accepted through "libsqlite3-0-dev".
        for (const QString& d : depends)
            QVERIFY2(dependsLine.contains(d + QLatin1Char(' ')) ||
                         dependsLine.contains(d + QLatin1Char(',')) || dependsLine.endsWith(d),
                     qPrintable(d + " not in " + dependsLine));

        // Each line of the contents listing names the owner and the path of one entry, as tar
        // lists them.
        const QStringList listing =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb}).out.split('\n');
        const auto holds = [&](const QString& part) {
            return std::any_of(listing.begin(), listing.end(),
                               [&](const QString& line) { return line.contains(part); });
        };
        for (const QString& f : has)
            QVERIFY2(holds(f), qPrintable(package + " lacks " + f));
        for (const QString& f : hasNot)
            QVERIFY2(!holds(f), qPrintable(package + " holds " + f));
        // Nothing of the build machine: every file under /usr, owned by root.
        for (const QString& line : listing)
            if (!line.isEmpty())
                QVERIFY2(line.contains(QLatin1String(" root/root ")) &&
                             line.contains(QLatin1String(" ./usr/")),
                         qPrintable(line));
    }

    void lintianFindsNoErrors() {
        // A missing lintian fails the test rather than skipping it.
        if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
            QFAIL("lintian is not installed (scripts/setup installs it)");
        // With --fail-on error, lintian exits non-zero only for errors. Warnings and notes are
        // only written to the log.
        const Run r =
            run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"),
                                            debFile("kivora"), debFile("kivora-training")});
        for (const QString& line : r.out.split('\n'))
            if (line.startsWith(QLatin1String("W: ")) || line.startsWith(QLatin1String("I: ")))
                qInfo("lintian: %s", qPrintable(line));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    }

    // The till from its package on a machine where nobody has used it: the sign-in screen with
    // the build's version, the default server, and an orderly end by its close button.
    void installedTillOpensOnSignIn() {
        Unpacked till("kivora");
        QVERIFY(till.ok);
        // A listing taken before the run, compared with a second listing at the end.
        const QStringList installedBefore = filesUnder(till.root.path());
        Profile profile;
        // A fresh till checks for updates at the default server: through a stand-in proxy
        // that answers nothing, so the check fails here without leaving the machine.
        QTcpServer proxy;
        // Listens on any free local port.
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        // Each connection is closed at once without an answer, so the update check fails quickly.
        connect(&proxy, &QTcpServer::newConnection, &proxy, [&proxy] {
            while (QTcpSocket* s = proxy.nextPendingConnection()) {
                s->abort();
                s->deleteLater();
            }
        });
        QProcessEnvironment viaProxy;
        const QString proxyAddress = QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort());
        viaProxy.insert(QStringLiteral("https_proxy"), proxyAddress);
        viaProxy.insert(QStringLiteral("http_proxy"), proxyAddress);
        TillRun r;
        // An empty wait text makes the probe report as soon as any sign-in screen is visible.
        startTill(till.path(QStringLiteral("/usr/bin/kivora_client")), profile, {}, r, viaProxy);
        // Failures inside startTill only return from startTill, so the test stops here itself.
        if (QTest::currentTestFailed())
            return;
        keepPicture(r, QStringLiteral("installed_signin_empty_profile.png"));

        // Its code came from the unpacked package, not from this build tree.
        const QString module = r.report.value(QStringLiteral("appModule")).toString();
        // Canonical paths resolve symbolic links in the temporary folder. The trailing '/' keeps a
        // sibling folder with the same prefix from matching.
        QVERIFY2(QFileInfo(module).canonicalFilePath().startsWith(
                     QFileInfo(till.root.path()).canonicalFilePath() + QLatin1Char('/')),
                 qPrintable(module));
        QCOMPARE(r.report.value(QStringLiteral("screen")).toString(), "kivora::LoginScreen");
        const QStringList shown = texts(r);
        QVERIFY2(shown.contains(QStringLiteral("SIGN IN")), qPrintable(shown.join(" | ")));
        QVERIFY2(std::any_of(shown.begin(), shown.end(),
                             [](const QString& t) {
                                 // The version label ends with " - Ver " followed by the build's
                                 // version.
                                 return t.endsWith(QStringLiteral(" - Ver " KIVORA_VERSION));
                             }),
                 qPrintable(shown.join(" | ")));
        // The server is shown without its scheme: only the part after "://".
        QVERIFY2(shown.contains(QString::fromLatin1(KIVORA_DEFAULT_SERVER).section("://", 1)),
                 qPrintable(shown.join(" | ")));
        // The probe saved a picture that can be read.
        QVERIFY(QImage(r.picture).width() > 0);

        // The close button the probe pressed must end the till with code 0.
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
        // The till keeps its data in the user's folder and writes nothing where it is installed.
        QVERIFY2(QFile::exists(profile.data() + QStringLiteral("/kivora/kivora/kivora_pos.sqlite")),
                 qPrintable(filesUnder(profile.home.path()).join('\n')));
        // Not one file may be added, removed or renamed in the unpacked root.
        QCOMPARE(filesUnder(till.root.path()), installedBefore);
    }

    // A training room: the server and the printer from their package, the till from its own,
    // pointed at that server. The server's newer version shows as the update offer.
    void installedTrainingToolsServeTheTill() {
        Unpacked training("kivora-training");
        QVERIFY(training.ok);
        // The server runs from the unpacked package, not from this build tree.
        test::SandboxProcess sandbox({}, training.path(QStringLiteral("/usr/bin/kivora-sandbox")));
        QVERIFY2(sandbox.started(), qPrintable(sandbox.output()));
        test::PrinterProcess printer({}, training.path(QStringLiteral("/usr/bin/kivora-printer")));
        QVERIFY(printer.started());
        {
            QTcpSocket job;
            job.connectToHost(QHostAddress::LocalHost, printer.port());
            QVERIFY(job.waitForConnected(10000));
            // A small print job whose text, between control bytes, is what the printer's first job
            // must hold.
            job.write("\x1b@Hello from the package\n\x1dV\x41\x03");
            QVERIFY(job.waitForBytesWritten(10000));
            job.disconnectFromHost();
        }
        // Job 1 is the first job the printer took since it started.
        QVERIFY(printer.jobText(1).contains(QLatin1String("Hello from the package")));

        QNetworkAccessManager nam;
        QNetworkReply* reply =
            nam.get(QNetworkRequest(QUrl(sandbox.address() + "/api/v1/app-version")));
        // Waits up to 30 s for the server's answer.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
        QJsonObject offered = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        // Reads the answer either wrapped in a "data" object or not.
        if (offered.contains(QLatin1String("data")))
            offered = offered.value(QLatin1String("data")).toObject();
        const QString serverVersion = offered.value(QLatin1String("version")).toString();
        QVERIFY(!serverVersion.isEmpty());
        // The update offer is expected only when the server's version is above the build's.
        const bool newer = compareVersions(serverVersion, QStringLiteral(KIVORA_VERSION)) > 0;

        Unpacked till("kivora");
        QVERIFY(till.ok);
        Profile profile;
        QDir().mkpath(profile.config() + QStringLiteral("/kivora"));
        QFile conf(profile.config() + QStringLiteral("/kivora/kivora.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Writes the settings file before the till starts, so a fresh profile points at the
        // sandbox through server.baseUrl in [General].
        conf.write("[General]\nserver.baseUrl=" + sandbox.address().toUtf8() + "\n");
        conf.close();
        TillRun r;
        startTill(till.path(QStringLiteral("/usr/bin/kivora_client")), profile,
                  newer ? QStringLiteral("Update now") : QString(), r);
        if (QTest::currentTestFailed())
            return;
        keepPicture(r, QStringLiteral("installed_signin_training_server.png"));
        const QStringList shown = texts(r);
        // The sandbox address is shown without its scheme.
        QVERIFY2(shown.contains(sandbox.address().section("://", 1)),
                 qPrintable(shown.join(" | ")));
        // "Update now" must appear exactly when the server's version is newer, and be absent
        // otherwise.
        QVERIFY2(shown.contains(QStringLiteral("Update now")) == newer,
                 qPrintable(shown.join(" | ")));
        if (newer)
            QVERIFY2(shown.join(' ').contains(serverVersion), qPrintable(shown.join(" | ")));
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    }
};

KIVORA_TEST_MAIN(TestInstallDeb)
#include "tst_install_deb.moc"
