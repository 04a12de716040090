#include "shots.h"
#include "test_env.h"

#include "app_services.h"
#include "login_screen.h"
#include "peer.h"
#include "pos_app.h"
#include "sandbox_process.h"
#include "shell/theme.h"
#include "single_instance.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocumentFragment>

using namespace kivora;
using kivora::test::await;
using kivora::test::shot;

namespace {
// The plain texts of the labels of a screen that are shown, one entry per label.
QStringList shownTexts(QWidget* screen) {
    QStringList out;
    for (const QLabel* l : screen->findChildren<QLabel*>())
        if (l->isVisibleTo(screen) && !l->text().isEmpty())
            out << QTextDocumentFragment::fromHtml(l->text()).toPlainText();
    return out;
}

// The till's services against a server, started. Kept for the whole run, as the till keeps them
// until it exits: the selling screen's last save and upload may still be running after the
// test's window is gone.
AppServices& startedServices(const QString& server, const test::TempPaths& paths,
                             const QTemporaryDir& dir) {
    auto prefs = std::make_unique<SettingsPreferences>(dir.filePath("p.ini"));
    prefs->setValue("server.baseUrl", server);
    AppServices& services = *new AppServices(
        std::make_unique<FixedPaths>(paths.dataDir(), paths.documentsDir(), paths.tempDir()),
        std::move(prefs), std::make_unique<MemorySecretStore>(), std::make_unique<SystemClock>(),
        std::make_unique<SystemLauncher>());
    await(services.start());
    return services;
}
} // namespace

class TestApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void palettes() {
        Theme theme;
        QCOMPARE(theme.code(), "toi");
        QVERIFY(!theme.buttonGradient());
        QVERIFY(!theme.gradientFrom(Qt::red));
        theme.setFromCode("");
        QCOMPARE(theme.paletteChanges(), 0); // an empty stored code is not applied
        theme.setFromCode("vang");
        QCOMPARE(theme.code(), "sang");
        QCOMPARE(theme.paletteChanges(), 1);
        theme.setFromCode("sang");
        QCOMPARE(theme.paletteChanges(), 1); // same palette: no change
        QCOMPARE(theme.palette().bg, QColor::fromRgba(0xFFDDEAF9));
        const auto g = theme.buttonGradient();
        QVERIFY(g.has_value());
        QCOMPARE(g->stops().at(1), qMakePair(0.55, QColor::fromRgba(0xFF3B82F6)));
        const QColor base = QColor::fromHslF(0.6f, 0.5f, 0.5f);
        const auto d = theme.gradientFrom(base);
        QVERIFY(qAbs(d->stops().at(0).second.toHsl().lightnessF() - 0.62) < 0.01);
        QVERIFY(qAbs(d->stops().at(2).second.toHsl().lightnessF() - 0.42) < 0.01);
        QCOMPARE(withLightness(QColor(Qt::white), 0.12).toHsl().lightnessF(), 1.0f);
        theme.setFromCode("xyz");
        QCOMPARE(theme.code(), "toi");
        theme.toggle();
        QCOMPARE(theme.code(), "sang");
    }

    void textOnColour_data() {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("white") << QColor(Qt::white) << QColor::fromRgba(0xFF1E293B);
        QTest::newRow("dark accent") << QColor::fromRgba(0xFF15803D) << QColor(Qt::white);
        QTest::newRow("light accent")
            << QColor::fromRgba(0xFF4DA3FF) << QColor::fromRgba(0xFF1E293B);
    }
    void textOnColour() {
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QCOMPARE(Theme::textOn(background), text);
    }

    void tieGoesToDarkSlate() {
        // Search the grey whose contrast with slate and white is closest, then check that the
        // tie rule (>=) picks slate when they are equal.
        const QColor slate = QColor::fromRgba(0xFF1E293B);
        QColor best;
        double bestGap = 1e9;
        for (int v = 0; v < 256; ++v) {
            const QColor g(v, v, v);
            const double gap = qAbs(Theme::contrast(slate, g) - Theme::contrast(Qt::white, g));
            if (gap < bestGap) {
                bestGap = gap;
                best = g;
            }
        }
        const bool slateWins = Theme::contrast(slate, best) >= Theme::contrast(Qt::white, best);
        QCOMPARE(Theme::textOn(best), slateWins ? slate : QColor(Qt::white));
    }

    void rootRebuildsWithAFreshKey() {
        test::TempPaths paths;
        QTemporaryDir dir;
        // Kept for the whole run, as the till keeps them until it exits: the selling screen's
        // last save and upload may still be running after the test's window is gone.
        AppServices& services = *new AppServices(
            std::make_unique<FixedPaths>(paths.dataDir(), paths.documentsDir(), paths.tempDir()),
            std::make_unique<SettingsPreferences>(dir.filePath("p.ini")),
            std::make_unique<MemorySecretStore>(), std::make_unique<test::FakeClock>(),
            std::make_unique<SystemLauncher>());
        await(services.start());
        Theme theme;
        PosApp root(services, theme);
        const QString first = root.rootKey();
        services.session.setSignedIn(true);
        services.rebuildRoot();
        QVERIFY(root.rootKey() != first);
        const QString second = root.rootKey();
        theme.toggle(); // restyles only
        QCOMPARE(root.rootKey(), second);
        QTRY_VERIFY(root.findChild<QWidget*>(second) != nullptr);

        await(services.openStoreDatabase(12, 3));
        QVERIFY(services.db->path().endsWith("kivora_12_3.sqlite"));
        await(services.db->setSetting("x", "1"));
        await(services.shutDown(300));
    }

    void signInThroughTheScreen() {
        test::SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        test::TempPaths paths;
        QTemporaryDir dir;
        AppServices& services = startedServices(sandbox.address(), paths, dir);
        Theme theme;
        PosApp root(services, theme);
        root.resize(1280, 720);
        auto* login = qobject_cast<LoginScreen*>(root.page());
        QVERIFY(login);
        // The sandbox offers 0.2.30: the update panel appears by itself.
        QTRY_VERIFY(!login->updatePanel()->isHidden());
        shot(root, "login_update_dark");

        // Wrong password: the message, the password cleared.
        login->accountField()->setText("thungan");
        login->chainField()->setText("4712");
        login->passwordField()->setText("nope");
        // The error box shows the server's words and the advice under them, and only then.
        const QString wrong = QStringLiteral("Wrong account or password\nType the password again. "
                                             "If forgotten, ask your manager to reset it on the "
                                             "web.");
        QVERIFY(!shownTexts(login).contains(wrong));
        QTest::mouseClick(login->signInButton(), Qt::LeftButton);
        QTRY_VERIFY(login->passwordField()->text().isEmpty());
        QVERIFY2(shownTexts(login).contains(wrong), qPrintable(shownTexts(login).join(" | ")));
        // With the error and the update panel both shown, everything fits a 720-pixel screen.
        QVERIFY2(login->minimumSizeHint().height() <= 720,
                 qPrintable(QString::number(login->minimumSizeHint().height())));
        shot(root, "login_error_dark");
        root.resize(1920, 1080);
        shot(root, "login_error_dark_1080");
        root.resize(1280, 720);
        theme.toggle();
        shot(root, "login_error_light");

        login->passwordField()->setText("1234");
        QTest::keyClick(login->chainField(), Qt::Key_Return);
        QTRY_VERIFY(services.session.signedIn());
        QTRY_VERIFY(qobject_cast<LoginScreen*>(root.page()) == nullptr);
        QVERIFY(services.db->path().endsWith("kivora_12_3.sqlite"));
        QCOMPARE(await(services.db->getSetting("pham_vi.quan")), QStringLiteral("12/3"));
        shot(root, "signed_in_light");
    }

    // The window is rebuilt (a lock, a refused token) while the sign-in waits for the server:
    // the sign-in still finishes, and the window shows the selling screen.
    void signInOutlivesARebuiltWindow() {
        test::SandboxProcess sandbox({"--latency", "300"});
        QVERIFY(sandbox.started());
        test::TempPaths paths;
        QTemporaryDir dir;
        AppServices& services = startedServices(sandbox.address(), paths, dir);
        Theme theme;
        PosApp root(services, theme);
        QPointer<LoginScreen> login = qobject_cast<LoginScreen*>(root.page());
        QVERIFY(login);
        login->accountField()->setText("thungan");
        login->chainField()->setText("4712");
        login->passwordField()->setText("1234");
        QTest::mouseClick(login->signInButton(), Qt::LeftButton);
        services.rebuildRoot();
        QTRY_VERIFY(login.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(services.session.signedIn(), 30000);
        QTRY_VERIFY(qobject_cast<LoginScreen*>(root.page()) == nullptr);
        QVERIFY(services.session.hasOfflinePassword());
    }

    void guardWaitsOutAPortBusyForAMoment() {
        // An outgoing connection holds the guard's port as its own for half a second (on Linux
        // the port is in the range handed out for those); nobody answers a knock there.
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QProcess holder; // socat, a Linux program under Wine too
#ifdef Q_OS_WIN
        const QString timeout = QStringLiteral("Z:\\usr\\bin\\timeout");
#else
        const QString timeout = QStringLiteral("timeout");
#endif
        // Its input never ends (a Linux program under Wine gets no open standard input), so
        // socat never closes the connection first.
        test::startPeer(holder, timeout,
                        {"0.5", "socat", "-u", "EXEC:sleep 5",
                         QStringLiteral("TCP:127.0.0.1:%1,bind=127.0.0.1:%2")
                             .arg(peer.serverPort())
                             .arg(port)});
        QVERIFY(peer.waitForNewConnection(10000));
        // This end closes first, so that the connection is gone for good once the other ends.
        QTcpSocket* far = peer.nextPendingConnection();
        far->disconnectFromHost();
        SingleInstance guard(port);
        QVERIFY(guard.hold({}));
        // The guard holds its port once the connection is gone: a later start is answered.
        QTcpSocket knock;
        knock.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(knock.waitForConnected(5000));
        test::stopPeer(holder);
    }

    void secondStartExitsAndTheFirstStays() {
#ifdef Q_OS_WIN
        // Windows keeps a program's data and settings per user, out of the environment's reach:
        // only a throw-away Wine prefix makes the till's own folder safe to use here.
        if (!test::underWine())
            QSKIP("would start a till on this Windows user's own data and settings");
#endif
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess first, second;
        first.setProcessEnvironment(env);
        second.setProcessEnvironment(env);
        first.start(KIVORA_CLIENT_BIN, {});
        QVERIFY(first.waitForStarted());
        // Wait until the first one holds the guard port.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, 44712);
                return s.waitForConnected(200);
            }(),
            60000); // a cold start on a loaded machine
        // The running till keeps its log in its data folder, started with a line of its own.
        const auto logText = [&] {
#ifdef Q_OS_WIN
            const QString data = qEnvironmentVariable("APPDATA") + "/kivora/kivora";
#else
            const QString data = home.filePath("data");
#endif
            QDirIterator it(data, {"kivora.log"}, QDir::Files, QDirIterator::Subdirectories);
            if (!it.hasNext())
                return QByteArray();
            QFile f(it.next());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("kivora.app: kivora POS"), 60000);
        QElapsedTimer t;
        t.start();
        second.start(KIVORA_CLIENT_BIN, {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        qInfo("second start exited after %lld ms", t.elapsed());
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished();
    }
};

int main(int argc, char** argv) {
    kivora::test::isolateEnvironment();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TestApp t;
    return kivora::test::execTest(&t, argc, argv);
}
#include "tst_app.moc"
