#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <type_traits>
#include <variant>

namespace quilra {

// Background requests: decodes, previews, histograms, exports. Each runs one short job.
QThreadPool& workerPool();

// Row-parallel pixel kernels. Kept apart from the worker pool so that a request waiting
// for its rows can never starve the threads that compute them.
QThreadPool& kernelPool();

// Runs body(begin, end) over [0, rows) in chunks of at least minRows rows, on the kernel
// pool and the calling thread, and returns when every row is done. From a kernel-pool
// thread it runs serially. The first exception a chunk throws is rethrown here.
void parallelRows(int rows, const std::function<void(int begin, int end)>& body, int minRows = 8);

// Starts `task` on the kernel pool as one of its kernels: parallelRows inside it runs serially.
// Tasks of a higher priority are taken first.
void startKernelTask(std::function<void()> task, int priority = 0);

// Runs worker(next) on the kernel pool and the calling thread, where next() hands out the
// items [0, count) in order, one at a time, and -1 once none is left: every thread takes the
// next item from the top, and what a worker sets up serves all the items it takes.
void parallelInTurn(int count, const std::function<void(const std::function<int()>& next)>& worker);

// Runs fn on `pool` and resumes the awaiting coroutine on its own thread's event loop
// with fn's result; an exception thrown by fn is rethrown there as it was.
template<typename F>
auto runOnPool(QThreadPool& pool, F fn) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    struct Outcome {
        std::variant<std::monostate, Stored, std::exception_ptr> value;
    };
    QFuture<Outcome> future = QtConcurrent::run(&pool, [fn = std::move(fn)]() mutable {
        Outcome out;
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                out.value.template emplace<1>();
            } else {
                out.value.template emplace<1>(fn());
            }
        } catch (...) {
            out.value.template emplace<2>(std::current_exception());
        }
        return out;
    });
    Outcome out = co_await future;
    if (auto* e = std::get_if<2>(&out.value))
        std::rethrow_exception(*e);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(std::get<1>(out.value));
}

template<typename F>
auto runOnWorker(F fn)
{
    return runOnPool(workerPool(), std::move(fn));
}

} // namespace quilra
