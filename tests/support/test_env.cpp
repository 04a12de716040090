#include "test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdlib>

namespace kivora::test {

void isolateEnvironment() {
    // Wine hands no QT_* variable of the Linux side to a Windows program, so the runner also
    // sets each as KIVORA_QT_*: restored here, before the application object reads them.
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList()) {
        if (!entry.startsWith(QLatin1String("KIVORA_QT_")))
            continue;
        const qsizetype eq = entry.indexOf(u'=');
        const QByteArray name = entry.mid(7, eq - 7).toUtf8();
        if (eq > 0 && !qEnvironmentVariableIsSet(name.constData()))
            qputenv(name.constData(), entry.mid(eq + 1).toUtf8());
    }
#ifdef Q_OS_WIN
    // The offscreen platform reads its fonts from one folder, on Windows Qt's own (it ships
    // none): the widget tests would measure and draw text without any font. Windows' folder
    // unless the runner names another (under Wine, a folder of the host's fonts).
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", qgetenv("WINDIR") + "\\Fonts");
#endif
    // Lives until the process ends; removed by the OS's temp cleaning if the test crashes.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kivora-test-XXXXXX"));
    const QByteArray h = home.path().toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    QDir().mkpath(home.path() + QStringLiteral("/.run"));
    QFile::setPermissions(home.path() + QStringLiteral("/.run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", h + "/.run");
}

TempPaths::TempPaths() {
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("docs"));
}

QString TempPaths::dataDir() const {
    const QString d = m_dir.filePath(QStringLiteral("data"));
    QDir().mkpath(d);
    return d;
}

QString TempPaths::documentsDir() const {
    return m_dir.filePath(QStringLiteral("docs"));
}

QString TempPaths::tempDir() const {
    return m_dir.filePath(QStringLiteral("tmp"));
}

namespace detail {
void failTimedOut(const AwaitTimeout& e, const char* file, int line) {
    QTest::qFail(e.what(), file, line);
    throw e;
}
} // namespace detail

int execTest(QObject* test, int argc, char** argv) {
    const QString dir = qEnvironmentVariable("KIVORA_TEST_LOG_DIR");
    if (dir.isEmpty())
        return QTest::qExec(test, argc, argv);
    QDir().mkpath(dir);
    QStringList args = QCoreApplication::arguments();
    const QString name = QStringLiteral("%1.%2.txt")
                             .arg(QFileInfo(args.value(0)).completeBaseName(),
                                  QString::fromLatin1(test->metaObject()->className()));
    args << QStringLiteral("-o") << QDir(dir).filePath(name) + QStringLiteral(",txt")
         << QStringLiteral("-o") << QStringLiteral("-,txt");
    return QTest::qExec(test, args);
}

int runTests(int argc, char** argv, std::initializer_list<QObject* (*)()> factories) {
    isolateEnvironment();
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    for (auto make : factories) {
        std::unique_ptr<QObject> t(make());
        failed += execTest(t.get(), argc, argv);
    }
    return failed;
}

void compareGolden(const QByteArray& bytes, const QString& name) {
    const QString path = QStringLiteral(KIVORA_TEST_DATA "/golden/") + name;
    QFile f(path);
    if (qEnvironmentVariableIsSet("KIVORA_WRITE_GOLDEN")) {
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return;
    }
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(bytes, f.readAll());
}

} // namespace kivora::test
