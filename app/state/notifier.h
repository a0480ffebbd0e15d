#pragma once

// Notifiers and what build steps see: Ref, subscriptions and selections. Part
// of the provider container's public API; include state/provider_container.h
// to declare providers.

#include "state/async_value.h"
#include "state/detail/element.h"
#include "state/provider.h"

#include <QCoroTask>

#include <concepts>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

namespace tovrin {

class ProviderContainer;
template <typename N> class NotifierProvider;

/// Options of ProviderContainer::listen and Ref::listen.
struct ListenOptions {
    /// Call the listener at once with the current value (previous: none).
    bool fireImmediately = false;
    /// Told when the provider fails to build; without it failures are logged.
    std::function<void(std::exception_ptr)> onError;
};

/// @brief A subscription returned by listen(); closing it (or destroying it)
/// stops the listener. Safe to outlive the container.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(detail::SubscriptionHandle handle)
        : handle_(std::move(handle))
    {
    }
    void close() { handle_.close(); }
    [[nodiscard]] bool active() const { return handle_.active(); }
    /// Hands the subscription over (to an element that owns it).
    [[nodiscard]] detail::SubscriptionHandle release() && { return std::move(handle_); }

private:
    detail::SubscriptionHandle handle_;
};

/// @brief A projection of a provider's value: watchers and listeners of a
/// selection are told only when the projection changes.
template <typename P, typename S> class ProviderSelection {
public:
    using Value = S;
    using Source = P;
    using Selector = std::function<S(const typename P::Value &)>;

    ProviderSelection(P provider, Selector selector)
        : provider_(std::move(provider))
        , selector_(std::move(selector))
    {
    }
    [[nodiscard]] const P &provider() const { return provider_; }
    [[nodiscard]] const Selector &selector() const { return selector_; }
    [[nodiscard]] S project(const typename P::Value &value) const { return selector_(value); }

private:
    P provider_;
    Selector selector_;
};

/// @brief What a build step (or a notifier) uses to reach other providers.
///
/// watch() makes the element depend on what it reads, so it is rebuilt when
/// that changes; read() takes the current value without depending on it.
class Ref {
public:
    explicit Ref(detail::ElementBase *element)
        : element_(element)
    {
    }

    template <typename P>
    requires std::derived_from<P, ProviderBase>
    typename P::Value watch(const P &provider) const
    {
        auto *dep = element_->core().obtain(provider);
        element_->addDependency(dep).whole = true;
        return detail::typedElement<P>(dep)->value();
    }

    template <typename P, typename S> S watch(const ProviderSelection<P, S> &selection) const
    {
        auto *dep = detail::typedElement<P>(element_->core().obtain(selection.provider()));
        S projected = selection.project(dep->value());
        element_->addDependency(dep).selections.push_back(
            [dep, selector = selection.selector(), cached = projected]() mutable {
                if (dep->hasError()) {
                    return true;
                }
                S next = selector(dep->value());
                if (detail::sameValue(next, cached)) {
                    return false;
                }
                cached = std::move(next);
                return true;
            });
        return projected;
    }

    template <typename P>
    requires std::derived_from<P, ProviderBase>
    typename P::Value read(const P &provider) const
    {
        auto *dep = element_->core().obtain(provider);
        auto value = detail::typedElement<P>(dep)->value();
        element_->core().maybeScheduleDispose(dep);
        return value;
    }

    template <typename N> N &notifier(const NotifierProvider<N> &provider) const;

    /// Listens for as long as this element lives (until it is rebuilt or disposed).
    template <typename P, typename F> void listen(const P &provider, F &&callback, ListenOptions options = {}) const;

    /// Runs when the element is rebuilt or leaves the container.
    void onDispose(std::function<void()> callback) const { element_->addDisposeCallback(std::move(callback)); }

    [[nodiscard]] ProviderContainer &container() const { return element_->core().owner(); }

private:
    detail::ElementBase *element_;
};

/// @brief What every notifier shares: its place in the container.
class NotifierBase {
public:
    virtual ~NotifierBase() = default;
    NotifierBase() = default;
    NotifierBase(const NotifierBase &) = delete;
    NotifierBase &operator=(const NotifierBase &) = delete;

    /// False once the notifier's element has left the container; writes are
    /// then ignored.
    [[nodiscard]] bool mounted() const { return element_ != nullptr; }

protected:
    /// The notifier's Ref; only valid while mounted.
    [[nodiscard]] Ref ref() const
    {
        if (!element_) {
            throw std::logic_error("notifier used after it left the container");
        }
        return Ref(element_);
    }
    [[nodiscard]] detail::ElementBase *element() const { return element_; }

private:
    friend struct NotifierAttach;
    detail::ElementBase *element_ = nullptr;
};

/// Attaches and detaches notifiers; kept apart so notifiers cannot do it.
struct NotifierAttach {
    static void attach(NotifierBase &notifier, detail::ElementBase *element) { notifier.element_ = element; }
};

/// @brief A notifier with a synchronous build step.
///
/// Subclasses give build() (the initial state; it may watch other providers)
/// and methods that replace the state with setState() or update().
template <typename T> class Notifier : public NotifierBase {
public:
    using State = T;
    static constexpr bool isAsync = false;

    [[nodiscard]] virtual T build() = 0;

    /// The current state.
    [[nodiscard]] const T &state() const { return typed()->value(); }

    /// Replaces the state; an equal state notifies nobody, and an unmounted
    /// notifier ignores the write.
    void setState(T next)
    {
        if (auto *element = typed()) {
            element->assignFromNotifier(std::move(next));
        }
    }

    /// Applies `change` to the current state and keeps the result when it
    /// differs from the current state.
    template <typename F> void update(F &&change)
    {
        if (!mounted()) {
            return;
        }
        setState(std::invoke(std::forward<F>(change), state()));
    }

private:
    [[nodiscard]] detail::ValueElement<T> *typed() const { return static_cast<detail::ValueElement<T> *>(element()); }
};

/// @brief A notifier whose build step is asynchronous. Its state is an
/// AsyncValue: loading while the build runs (keeping the previous value when
/// it runs again), then data or error.
///
/// A build outlives its element: when the element is rebuilt or leaves the
/// container (the container's end too), the build runs on to the end of its
/// wait, holding the notifier, and its result is dropped. A wait that only
/// the notifier or the container itself would end (a completer the notifier
/// owns, an event of the element) must therefore be ended by the build's
/// Ref::onDispose, or the build, the notifier and all they hold are never
/// freed; runningAsyncBuilds() counts the builds still running. Waits on the
/// container's other providers (futureOf) fail when it drops them.
template <typename T> class AsyncNotifier : public NotifierBase {
public:
    using Data = T;
    using State = AsyncValue<T>;
    static constexpr bool isAsync = true;

    [[nodiscard]] virtual QCoro::Task<T> build() = 0;

    [[nodiscard]] const State &state() const { return typed()->value(); }

    void setState(State next)
    {
        if (auto *element = typed()) {
            element->assignFromNotifier(std::move(next));
        }
    }

    /// Stores a loaded value.
    void setValue(T value) { setState(State::data(std::move(value))); }

private:
    [[nodiscard]] detail::ValueElement<State> *typed() const
    {
        return static_cast<detail::ValueElement<State> *>(element());
    }
};

} // namespace tovrin
