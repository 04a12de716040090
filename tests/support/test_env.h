#pragma once

#include "platform/clock.h"
#include "platform/paths.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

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

// How long `await` waits for a task before it fails the test: generous, so that only a task
// that will never finish (an unanswered request, a lost signal) reaches it, even on a loaded
// machine.
inline constexpr int kAwaitLimitMs = 120000;

// Thrown by `awaitFor` when the task has not finished in time.
class AwaitTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
// What a waited-for task left behind. Shared with the runner, which may still finish after
// the wait has given up.
template <typename T> struct AwaitState {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};
struct Nothing {};

// A coroutine of its own (not a lambda, whose captures would die with the waiting frame).
template <typename T, typename R>
QCoro::Task<> runInto(std::shared_ptr<AwaitState<R>> state, QCoro::Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->result.emplace();
        } else {
            state->result.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

template <typename T, typename R> R awaitState(QCoro::Task<T> task, int limitMs) {
    auto state = std::make_shared<AwaitState<R>>();
    QEventLoop loop;
    state->loop = &loop;
    auto runner = runInto<T, R>(state, std::move(task));
    if (!state->done) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(limitMs);
        loop.exec();
    }
    state->loop = nullptr;
    if (!state->done)
        throw AwaitTimeout(QStringLiteral("the awaited task did not finish within %1 s")
                               .arg(limitMs / 1000.0)
                               .toStdString());
    if (state->error)
        std::rethrow_exception(state->error);
    return std::move(*state->result);
}

// Fails the running test with the time-out's message, then lets the exception end it.
[[noreturn]] void failTimedOut(const AwaitTimeout& e, const char* file, int line);
} // namespace detail

// Runs a task to completion on a nested event loop; rethrows what it threw. Throws
// AwaitTimeout when it has not finished within `limitMs`.
template <typename T> T awaitFor(QCoro::Task<T> task, int limitMs) {
    return detail::awaitState<T, T>(std::move(task), limitMs);
}
inline void awaitFor(QCoro::Task<> task, int limitMs) {
    detail::awaitState<void, detail::Nothing>(std::move(task), limitMs);
}

// The same within kAwaitLimitMs; a task that does not finish fails the test with a message
// (instead of hanging the run).
template <typename T> T await(QCoro::Task<T> task) {
    try {
        return awaitFor(std::move(task), kAwaitLimitMs);
    } catch (const AwaitTimeout& e) {
        detail::failTimedOut(e, __FILE__, __LINE__);
    }
}
inline void await(QCoro::Task<> task) {
    try {
        awaitFor(std::move(task), kAwaitLimitMs);
    } catch (const AwaitTimeout& e) {
        detail::failTimedOut(e, __FILE__, __LINE__);
    }
}

// Runs one test object. With KIVORA_TEST_LOG_DIR set, its log is also written to a file of its
// own there (<program>.<class>.txt): under Wine the test's standard output does not reach the
// runner, and a program of several objects would otherwise keep only the last object's log.
int execTest(QObject* test, int argc, char** argv);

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
        return kivora::test::execTest(&tc, argc, argv);                                            \
    }
