// The Windows installer script and version resource, read as Inno Setup and the resource
// compiler read them, against what the till does: the self-update downloads the installer
// and starts it with its silent switches, which must be the ones the script is written for.
#include "sandbox_process.h"
#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "platform/launcher.h"
#include "sync/self_update.h"

#include <QFile>
#include <QRegularExpression>

using namespace kivora;
using kivora::test::await;

namespace {

struct RecordingLauncher : Launcher {
    QString program;
    QStringList arguments;
    bool startDetached(const QString& p, const QStringList& a) override {
        program = p;
        arguments = a;
        return true;
    }
};

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An Inno Setup script: its preprocessor defines and its sections' lines, comments dropped.
struct InnoScript {
    QMap<QString, QString> defines;
    QMap<QString, QStringList> sections; // lower-case section name -> lines

    explicit InnoScript(const QString& text) {
        static const QRegularExpression define(QStringLiteral("^#define\\s+(\\w+)\\s+\"(.*)\"$"));
        QString section;
        for (QString line : text.split('\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(';') || line.startsWith(QLatin1String("//")))
                continue;
            if (const auto m = define.match(line); m.hasMatch())
                defines.insert(m.captured(1), m.captured(2));
            else if (line.startsWith('[') && line.endsWith(']'))
                section = line.mid(1, line.size() - 2).toLower();
            else if (!section.isEmpty())
                sections[section] << line;
        }
    }
    // A [Setup] directive's value (directive names are not case-sensitive).
    QString setup(const QString& directive) const {
        for (const QString& line : sections.value(QStringLiteral("setup")))
            if (line.section('=', 0, 0).trimmed().compare(directive, Qt::CaseInsensitive) == 0)
                return line.section('=', 1).trimmed();
        return {};
    }
};

InnoScript script() {
    return InnoScript(readText(QStringLiteral(KIVORA_SOURCE_DIR "/packaging/windows/kivora.iss")));
}

} // namespace

class TestWindowsInstaller : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole update path against the sandbox: check, download, verify, start. What the
    // installer is started with is exactly the script's list of the update's switches, and
    // every one of them is a switch Inno Setup's programs take.
    void updateStartsTheInstallerWithTheScriptsSwitches() {
        test::SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        ApiClient client(
            sandbox.address(), [] { return std::optional<QString>(); }, [] {});
        PosApi api(client);
        test::TempPaths paths;
        RecordingLauncher launcher;
        SelfUpdate update(api, paths, launcher, QStringLiteral("0.0.1"));
        const auto record = await(update.check());
        QVERIFY(record);
        const auto file = await(update.download(*record, {}));
        QVERIFY(file);
        QVERIFY(update.installAndQuit(*file));
        QCOMPARE(launcher.program, *file);

        const InnoScript iss = script();
        QVERIFY(iss.defines.contains("UpdaterSwitches"));
        QCOMPARE(launcher.arguments, iss.defines.value("UpdaterSwitches").split(' '));
        // From Inno Setup's list of Setup command-line parameters.
        const QStringList known{"/SP-",
                                "/SILENT",
                                "/VERYSILENT",
                                "/SUPPRESSMSGBOXES",
                                "/NOCANCEL",
                                "/NORESTART",
                                "/CLOSEAPPLICATIONS",
                                "/NOCLOSEAPPLICATIONS",
                                "/FORCECLOSEAPPLICATIONS",
                                "/NOFORCECLOSEAPPLICATIONS",
                                "/RESTARTAPPLICATIONS",
                                "/NORESTARTAPPLICATIONS",
                                "/NOICONS",
                                "/LOG"};
        for (const QString& a : launcher.arguments)
            QVERIFY2(known.contains(a), qPrintable(a));
        // The script's own check for an update run names the same list.
        QVERIFY(iss.sections.value("code").join('\n').contains("'{#UpdaterSwitches}'"));
        QVERIFY(iss.sections.value("run").join('\n').contains("Check: StartedByTill"));

        // The installer the build makes carries the name the update saves it under.
        QString output = iss.setup("OutputBaseFilename");
        output.replace(QLatin1String("{#AppVersion}"), record->version);
        QCOMPARE(output + QStringLiteral(".exe"), QFileInfo(*file).fileName());
    }

    // A run with those switches has no one to answer a question: the script must not ask for
    // elevation, must close a running till rather than ask, must not restart the machine, and
    // must leave the till's data (outside the program folder) alone.
    void silentRunAsksNothingAndKeepsTheData_data() {
        QTest::addColumn<QString>("directive");
        QTest::addColumn<QString>("value");
        QTest::newRow("no elevation prompt") << "PrivilegesRequired"
                                             << "lowest";
        QTest::newRow("per-user folder") << "DefaultDirName"
                                         << "{autopf}\\kivora";
        QTest::newRow("running till closed") << "CloseApplications"
                                             << "force";
        QTest::newRow("no machine restart") << "AlwaysRestart"
                                            << "no";
        QTest::newRow("no restart after run") << "RestartIfNeededByRun"
                                              << "no";
        QTest::newRow("same installation updated") << "UsePreviousAppDir"
                                                   << "yes";
    }
    void silentRunAsksNothingAndKeepsTheData() {
        QFETCH(QString, directive);
        QFETCH(QString, value);
        const InnoScript iss = script();
        QCOMPARE(iss.setup(directive), value);
        QVERIFY(!iss.setup("AppId").isEmpty());
        for (const char* section : {"installdelete", "uninstalldelete", "registry"})
            QVERIFY2(!iss.sections.contains(QLatin1String(section)), section);
        for (const QString& line : iss.sections.value("files") + iss.sections.value("dirs"))
            QVERIFY2(!line.contains(QLatin1String("{userappdata}"), Qt::CaseInsensitive),
                     qPrintable(line));
    }

    // The program's version resource says the build's version, as Windows shows it in the
    // file's properties, and names the icon the window uses.
    void versionResourceCarriesTheBuildsVersion() {
        const QString rc = readText(QStringLiteral(KIVORA_RC_FILE));
        QVERIFY(!rc.isEmpty());
        QString numeric = QStringLiteral(KIVORA_PROJECT_VERSION);
        numeric.replace('.', ',');
        QVERIFY2(rc.contains(QStringLiteral("FILEVERSION ") + numeric + '\n'), qPrintable(rc));
        QVERIFY(rc.contains(QStringLiteral("PRODUCTVERSION ") + numeric + '\n'));
        QVERIFY(rc.contains(QStringLiteral("\"ProductVersion\", \"" KIVORA_VERSION_FULL "\\0\"")));
        QVERIFY(rc.contains(QStringLiteral("\"FileVersion\", \"" KIVORA_VERSION_FULL "\\0\"")));
        QVERIFY(QStringLiteral(KIVORA_VERSION_FULL)
                    .startsWith(QString::fromLatin1(SelfUpdate::kRunningVersion) + '+'));
        static const QRegularExpression icon(QStringLiteral("^101 ICON \"(.+)\"$"),
                                             QRegularExpression::MultilineOption);
        const auto m = icon.match(rc);
        QVERIFY(m.hasMatch());
        QVERIFY(QFile::exists(m.captured(1)));
    }
};

KIVORA_TEST_MAIN(TestWindowsInstaller)
#include "tst_windows_installer.moc"
