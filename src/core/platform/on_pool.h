#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <type_traits>

namespace kivora {

// Runs `work` on the global thread pool and resumes the caller on its own thread with the
// result: for CPU work that would stall the UI thread. `work` must own what it reads.
template <typename F> QCoro::Task<std::invoke_result_t<F>> onPool(F work) {
    using T = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    co_return co_await done;
}

} // namespace kivora
