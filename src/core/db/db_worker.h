#pragma once

#include "sqlite.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <functional>
#include <memory>
#include <type_traits>

namespace kivora {

// Owns one SQLite connection on a thread of its own. Jobs run there one at a time, in the order
// they were posted; their results (or exceptions) come back to the awaiting coroutine on the
// thread that awaited, so the UI thread never waits on the disk.
class DbWorker {
public:
    // Runs on the worker thread at the first job (and again after a failed attempt): opens the
    // connection, including any preparation of the file.
    using Opener = std::function<std::unique_ptr<Connection>()>;

    explicit DbWorker(Opener opener);
    DbWorker(const DbWorker&) = delete;
    DbWorker& operator=(const DbWorker&) = delete;
    // Finishes the jobs already posted, closes the connection and stops the thread.
    ~DbWorker();

    template <typename F> auto run(F f) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
        using R = std::invoke_result_t<F&, Connection&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([this, promise, f = std::move(f)]() mutable {
            try {
                Connection& c = connection();
                if constexpr (std::is_void_v<R>) {
                    f(c);
                } else {
                    promise->addResult(f(c));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        co_return co_await future;
    }

    // Closes the connection after the jobs already posted; a later job opens it again.
    QCoro::Task<> close();

private:
    using Job = std::function<void()>;
    void post(Job job);
    // On the worker thread: the open connection, opening it first when needed (throws on
    // failure, to the job that asked).
    Connection& connection();

    class Context;
    Opener m_opener;
    QThread m_thread;
    Context* m_context;                       // lives on m_thread
    std::unique_ptr<Connection> m_connection; // touched only on m_thread
};

} // namespace kivora
