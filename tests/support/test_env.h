#pragma once

#include "platform/clock.h"
#include "platform/paths.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <exception>
#include <optional>

namespace kivora::test {

// Points HOME, the XDG folders and the runtime folder into a throw-away directory, so a test
// never reads or writes the real user's settings, keyring or data.
void isolateEnvironment();

// A clock that stands still until told to move. Safe to read from the database worker.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 ms = 1741939200000 /* 2025-03-14 08:00 UTC */) : m_ms(ms) {}
    qint64 nowMs() const override { return m_ms.load(); }
    void set(qint64 ms) { m_ms.store(ms); }
    void set(const QDateTime& t) { m_ms.store(t.toMSecsSinceEpoch()); }
    void advance(qint64 ms) { m_ms.fetch_add(ms); }

private:
    std::atomic<qint64> m_ms;
};

// A data and a documents folder inside a fresh temporary directory.
class TempPaths final : public Paths {
public:
    TempPaths();
    QString dataDir() const override;
    QString documentsDir() const override;
    QString tempDir() const override;
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Runs a task to completion on a nested event loop; rethrows what it threw.
template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto r = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task) {
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto r = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// Runs several test objects in one program (made by the factories, deleted after their run);
// returns the number of failures.
int runTests(int argc, char** argv, std::initializer_list<QObject* (*)()> factories);

// Compares bytes with a stored golden file under tests/data/golden; with KIVORA_WRITE_GOLDEN=1
// in the environment it rewrites the file instead (after a deliberate change of layout).
void compareGolden(const QByteArray& bytes, const QString& name);

} // namespace kivora::test

// main() for a core test: no GUI application object.
#define KIVORA_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv) {                                                              \
        kivora::test::isolateEnvironment();                                                        \
        QCoreApplication app(argc, argv);                                                          \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
