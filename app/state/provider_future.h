#pragma once

// Awaiting an asynchronous provider: the first state that is not loading.
// Part of the provider container's public API.

#include "state/provider_container.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <stdexcept>
#include <utility>

namespace tovrin {

namespace detail {

/// Completes once with the provider's value or failure; a waiter the
/// container drops unsettled (the provider left it) fails instead of
/// leaving its awaiter hanging.
template <typename Data> struct SettleWaiter {
    QPromise<Data> promise;
    ProviderSubscription subscription;
    bool done = false;

    SettleWaiter() { promise.start(); }
    ~SettleWaiter()
    {
        if (!done) {
            promise.setException(std::make_exception_ptr(std::logic_error("the provider left the container")));
            promise.finish();
        }
    }
    SettleWaiter(const SettleWaiter &) = delete;
    SettleWaiter &operator=(const SettleWaiter &) = delete;

    /// Settles on a state that is not loading; answers whether it did.
    bool offer(const AsyncValue<Data> &state)
    {
        if (done || state.isLoading()) {
            return done;
        }
        if (state.hasError()) {
            fail(state.errorPointer());
        } else {
            done = true;
            promise.addResult(*state.value());
            promise.finish();
        }
        return true;
    }
    void fail(std::exception_ptr error)
    {
        if (done) {
            return;
        }
        done = true;
        // The same exception object, so that a caller can tell it apart as
        // the provider's own failure.
        promise.setException(std::move(error));
        promise.finish();
    }
};

template <typename Data, typename P> QFuture<Data> settledFuture(ProviderContainer &container, const P &provider)
{
    auto waiter = std::make_shared<SettleWaiter<Data>>();
    QFuture<Data> future = waiter->promise.future();
    std::optional<AsyncValue<Data>> now;
    try {
        now.emplace(container.read(provider));
    } catch (...) {
        waiter->fail(std::current_exception());
        return future;
    }
    if (waiter->offer(*now)) {
        return future;
    }
    ListenOptions options;
    options.onError = [waiter](std::exception_ptr error) {
        waiter->fail(std::move(error));
        waiter->subscription.close();
    };
    waiter->subscription = container.listen(
        provider,
        [waiter](const AsyncValue<Data> &next) {
            if (waiter->offer(next)) {
                waiter->subscription.close();
            }
        },
        std::move(options));
    return future;
}

} // namespace detail

/// The provider's value once it has loaded, or its failure rethrown (the
/// same exception object). Does not make anything depend on the provider:
/// watch it first for that (watchFuture).
template <typename N> QCoro::Task<typename N::Data> futureOf(ProviderContainer &container, NotifierProvider<N> provider)
{
    QFuture<typename N::Data> future = detail::settledFuture<typename N::Data>(container, provider);
    co_return co_await future;
}

/// Watches the provider from a build step, so that the build runs again when
/// the provider's state changes, then awaits its settled value. Call it
/// before the build's first suspension: a watch only counts while building.
template <typename N> QCoro::Task<typename N::Data> watchFuture(const Ref &ref, const NotifierProvider<N> &provider)
{
    (void)ref.watch(provider);
    return futureOf(ref.container(), provider);
}

} // namespace tovrin
