#include "test_env.h"

#include <QDir>
#include <cstdlib>

namespace kivora::test {

void isolateEnvironment() {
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

int runTests(int argc, char** argv, std::initializer_list<QObject* (*)()> factories) {
    isolateEnvironment();
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    for (auto make : factories) {
        std::unique_ptr<QObject> t(make());
        failed += QTest::qExec(t.get(), argc, argv);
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
