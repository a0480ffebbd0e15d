#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovrin {

/// @brief A value computed asynchronously at most once.
///
/// Concurrent first reads share the one computation. A failed computation is
/// kept: every later read fails with the same error and nothing retries, so a
/// broken platform directory fails the same way for the rest of the process.
/// Use on one thread only (the UI thread).
template <typename T> class ResolveOnce {
public:
    using Resolver = std::function<QCoro::Task<T>()>;

    explicit ResolveOnce(Resolver resolver)
        : resolver_(std::move(resolver))
    {
    }

    ResolveOnce(const ResolveOnce &) = delete;
    ResolveOnce &operator=(const ResolveOnce &) = delete;

    /// The value, computed on the first read.
    QCoro::Task<T> value()
    {
        if (resolved_) {
            // A copy: the task library moves from a non-const lvalue handed to co_return.
            co_return std::as_const(*resolved_);
        }
        if (!pending_) {
            start();
        }
        // Copy the future so that this frame does not depend on members while
        // it waits; the holder may be replaced in the meantime.
        QFuture<T> pending = *pending_;
        T result = co_await pending;
        if (!resolved_) {
            resolved_.emplace(result);
        }
        co_return result;
    }

    /// True once a read has completed successfully.
    [[nodiscard]] bool isResolved() const { return resolved_.has_value(); }

private:
    void start()
    {
        auto promise = std::make_shared<QPromise<T>>();
        pending_ = promise->future();
        promise->start();
        // Runs on its own; the promise outlives this holder if need be.
        run(resolver_, std::move(promise));
    }

    static QCoro::Task<> run(Resolver resolver, std::shared_ptr<QPromise<T>> promise)
    {
        try {
            T result = co_await resolver();
            promise->addResult(std::move(result));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    }

    Resolver resolver_;
    std::optional<QFuture<T>> pending_;
    std::optional<T> resolved_;
};

} // namespace tovrin
