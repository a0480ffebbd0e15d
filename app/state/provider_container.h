#pragma once

#include "state/async_value.h"
#include "state/detail/element.h"
#include "state/detail/notifier_elements.h"
#include "state/notifier.h"
#include "state/provider.h"
#include "state/retry_policy.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

/// @brief The application's reactive state container.
///
/// Providers (see provider.h) name pieces of state; a ProviderContainer builds
/// them lazily, tracks which derived provider watched what, and recomputes
/// exactly what changed. A change propagates in topological order (lowest
/// depth first), so a derived provider is rebuilt once per upstream change
/// and never sees half-updated inputs, even where the graph is diamond-shaped.
/// Listeners hear about a change only when the new value differs from the old
/// one, and only after the whole graph has settled.
///
/// Everything runs on one thread: no locks.

namespace tovrin {

/// @brief A functional (derived) provider: its value is computed from the
/// providers its build step watches, and recomputed whenever one changes.
template <typename T> class Provider final : public ProviderBase {
public:
    using Value = T;
    using BuildFunction = std::function<T(Ref &)>;

    Provider(QString name, BuildFunction build, ProviderLifetime lifetime = ProviderLifetime::keepAlive)
        : ProviderBase(newKey(std::move(name), lifetime))
        , build_(std::make_shared<const BuildFunction>(std::move(build)))
    {
    }
    /// A family member.
    Provider(ProviderKey key, std::shared_ptr<const BuildFunction> build)
        : ProviderBase(std::move(key))
        , build_(std::move(build))
    {
    }

    /// Replaces the build step by one that gives `seed`.
    [[nodiscard]] BuildOverride overrideWithBuild(T seed) const
    {
        return BuildOverride(key(), std::make_shared<const T>(std::move(seed)));
    }

    template <typename F> [[nodiscard]] auto select(F selector) const
    {
        using S = std::decay_t<std::invoke_result_t<F, const T &>>;
        return ProviderSelection<Provider, S>(*this, std::move(selector));
    }

    std::unique_ptr<detail::ElementBase> createElement(detail::ContainerCore &core, const void *seed) const override
    {
        return std::make_unique<detail::FunctionalElement<T>>(core, key(), build_, static_cast<const T *>(seed));
    }

private:
    std::shared_ptr<const BuildFunction> build_;
};

/// @brief A provider whose value follows a stream: its build step subscribes
/// (delivering through the sink) and registers the unsubscribe with
/// Ref::onDispose. The value is an AsyncValue: loading until the first item,
/// data for each item, and an error that keeps the last item. When the
/// element goes (auto-dispose with nobody watching, or the container's end)
/// the subscription closes.
template <typename T> class StreamProvider final : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using BuildFunction = typename detail::StreamElement<T>::BuildFunction;

    StreamProvider(QString name, BuildFunction build, ProviderLifetime lifetime = ProviderLifetime::autoDispose)
        : ProviderBase(newKey(std::move(name), lifetime))
        , build_(std::make_shared<const BuildFunction>(std::move(build)))
    {
    }

    /// Replaces the subscription by one item, `seed`.
    [[nodiscard]] BuildOverride overrideWithBuild(T seed) const
    {
        return BuildOverride(key(), std::make_shared<const T>(std::move(seed)));
    }

    template <typename F> [[nodiscard]] auto select(F selector) const
    {
        using S = std::decay_t<std::invoke_result_t<F, const Value &>>;
        return ProviderSelection<StreamProvider, S>(*this, std::move(selector));
    }

    std::unique_ptr<detail::ElementBase> createElement(detail::ContainerCore &core, const void *seed) const override
    {
        return std::make_unique<detail::StreamElement<T>>(core, key(), build_, static_cast<const T *>(seed));
    }

private:
    std::shared_ptr<const BuildFunction> build_;
};

/// @brief A provider that holds a notifier of class N (a Notifier<T> or an
/// AsyncNotifier<T>); its value is the notifier's state.
template <typename N> class NotifierProvider final : public ProviderBase {
public:
    using NotifierType = N;
    using Value = typename N::State;
    using Create = std::function<std::shared_ptr<N>()>;
    using Element = std::conditional_t<N::isAsync, detail::AsyncNotifierElement<N>, detail::NotifierElement<N>>;

    explicit NotifierProvider(
        QString name, ProviderLifetime lifetime = ProviderLifetime::keepAlive, Create create = defaultCreate())
        : ProviderBase(newKey(std::move(name), lifetime))
        , create_(std::make_shared<const Create>(std::move(create)))
    {
    }
    /// A family member.
    NotifierProvider(ProviderKey key, std::shared_ptr<const Create> create)
        : ProviderBase(std::move(key))
        , create_(std::move(create))
    {
    }

    /// Replaces the build step by one that gives `seed` (for an async
    /// notifier: a loaded state holding `seed`).
    template <typename S> [[nodiscard]] BuildOverride overrideWithBuild(S &&seed) const
    {
        if constexpr (N::isAsync) {
            return BuildOverride(key(), std::make_shared<const typename N::Data>(std::forward<S>(seed)));
        } else {
            return BuildOverride(key(), std::make_shared<const Value>(std::forward<S>(seed)));
        }
    }

    template <typename F> [[nodiscard]] auto select(F selector) const
    {
        using S = std::decay_t<std::invoke_result_t<F, const Value &>>;
        return ProviderSelection<NotifierProvider, S>(*this, std::move(selector));
    }

    std::unique_ptr<detail::ElementBase> createElement(detail::ContainerCore &core, const void *seed) const override
    {
        if constexpr (N::isAsync) {
            return std::make_unique<Element>(core, key(), (*create_)(), static_cast<const typename N::Data *>(seed));
        } else {
            return std::make_unique<Element>(core, key(), (*create_)(), static_cast<const Value *>(seed));
        }
    }

private:
    static Create defaultCreate()
    {
        if constexpr (std::is_default_constructible_v<N>) {
            return [] { return std::make_shared<N>(); };
        } else {
            return {};
        }
    }

    std::shared_ptr<const Create> create_;
};

/// A provider holding an AsyncNotifier.
template <typename N> using AsyncNotifierProvider = NotifierProvider<N>;

/// @brief A family of functional providers keyed by a hashable argument.
/// Calling it gives the member provider for that argument; members made with
/// equal arguments name the same state.
template <typename Arg, typename T> class ProviderFamily {
public:
    using BuildFunction = std::function<T(Ref &, const Arg &)>;
    using TextFunction = QString (*)(const Arg &);

    ProviderFamily(QString name, BuildFunction build, ProviderLifetime lifetime = ProviderLifetime::keepAlive,
        FamilyPrint print = FamilyPrint::parenthesised, TextFunction text = &detail::argumentText<Arg>)
        : identity_(std::make_shared<const ProviderIdentity>(ProviderIdentity{std::move(name), lifetime, print}))
        , build_(std::make_shared<const BuildFunction>(std::move(build)))
        , text_(text)
    {
    }

    [[nodiscard]] Provider<T> operator()(Arg arg) const
    {
        auto build = std::make_shared<const typename Provider<T>::BuildFunction>(
            [family = build_, arg](Ref &ref) { return (*family)(ref, arg); });
        return Provider<T>(
            ProviderKey(identity_, std::make_shared<const TypedFamilyArgument<Arg>>(arg, text_)), std::move(build));
    }

    [[nodiscard]] const QString &name() const { return identity_->name; }
    [[nodiscard]] QString toString() const { return identity_->name; }

private:
    std::shared_ptr<const ProviderIdentity> identity_;
    std::shared_ptr<const BuildFunction> build_;
    TextFunction text_;
};

/// @brief A family of notifier providers keyed by a hashable argument. Each
/// member gets its own notifier, made from the argument when N can take it.
template <typename Arg, typename N> class NotifierProviderFamily {
public:
    using Create = std::function<std::shared_ptr<N>(const Arg &)>;
    using TextFunction = QString (*)(const Arg &);

    explicit NotifierProviderFamily(QString name, ProviderLifetime lifetime = ProviderLifetime::keepAlive,
        FamilyPrint print = FamilyPrint::parenthesised, TextFunction text = &detail::argumentText<Arg>,
        Create create = defaultCreate())
        : identity_(std::make_shared<const ProviderIdentity>(ProviderIdentity{std::move(name), lifetime, print}))
        , create_(std::make_shared<const Create>(std::move(create)))
        , text_(text)
    {
    }

    [[nodiscard]] NotifierProvider<N> operator()(Arg arg) const
    {
        auto create = std::make_shared<const typename NotifierProvider<N>::Create>(
            [family = create_, arg]() { return (*family)(arg); });
        return NotifierProvider<N>(
            ProviderKey(identity_, std::make_shared<const TypedFamilyArgument<Arg>>(arg, text_)), std::move(create));
    }

    [[nodiscard]] const QString &name() const { return identity_->name; }
    [[nodiscard]] QString toString() const { return identity_->name; }

private:
    static Create defaultCreate()
    {
        if constexpr (std::is_constructible_v<N, const Arg &>) {
            return [](const Arg &arg) { return std::make_shared<N>(arg); };
        } else {
            return [](const Arg &) { return std::make_shared<N>(); };
        }
    }

    std::shared_ptr<const ProviderIdentity> identity_;
    std::shared_ptr<const Create> create_;
    TextFunction text_;
};

/// Builds of asynchronous notifiers on this thread that have not ended,
/// counting those whose element or container has gone (see AsyncNotifier).
[[nodiscard]] inline int runningAsyncBuilds()
{
    return detail::runningAsyncBuildCount();
}

/// @brief The one container of the application's shared state.
class ProviderContainer {
public:
    /// Overrides replace build steps of the providers they name. A provider
    /// whose build fails is built again as the options' retry policy says
    /// (by default defaultRetryPolicy on the event loop's timers).
    explicit ProviderContainer(const std::vector<BuildOverride> &overrides = {}, ContainerOptions options = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    /// The provider's current value (built when needed); rethrows a failed build.
    template <typename P>
    requires std::derived_from<P, ProviderBase>
    typename P::Value read(const P &provider)
    {
        auto *element = core_->obtain(provider);
        auto value = detail::typedElement<P>(element)->value();
        core_->maybeScheduleDispose(element);
        return value;
    }

    template <typename P, typename S> S read(const ProviderSelection<P, S> &selection)
    {
        return selection.project(read(selection.provider()));
    }

    /// The notifier behind a notifier provider (built when needed).
    template <typename N> N &notifier(const NotifierProvider<N> &provider)
    {
        auto *element = core_->obtain(provider);
        core_->maybeScheduleDispose(element);
        return static_cast<typename NotifierProvider<N>::Element *>(element)->notifier();
    }

    /// Calls `callback(previous, next)` (or `callback(next)`) whenever the
    /// provider's value changes to an unequal one.
    template <typename P, typename F>
    requires std::derived_from<P, ProviderBase>
    [[nodiscard]] ProviderSubscription listen(const P &provider, F &&callback, ListenOptions options = {})
    {
        using V = typename P::Value;
        auto *element = detail::typedElement<P>(core_->obtain(provider));
        return subscribe<V>(element, normalise<V>(std::forward<F>(callback)), std::move(options));
    }

    /// Listens to a projection: told only when the projection changes.
    template <typename P, typename S, typename F>
    [[nodiscard]] ProviderSubscription listen(
        const ProviderSelection<P, S> &selection, F &&callback, ListenOptions options = {})
    {
        using V = typename P::Value;
        auto *element = detail::typedElement<P>(core_->obtain(selection.provider()));
        auto last = std::make_shared<std::optional<S>>();
        if (!element->hasError()) {
            last->emplace(selection.project(element->value()));
        }
        auto selected = normalise<S>(std::forward<F>(callback));
        auto onValue = [last, selector = selection.selector(), selected](const std::optional<V> &, const V &next) {
            S projected = selector(next);
            if (*last && detail::sameValue(**last, projected)) {
                return;
            }
            std::optional<S> previous = std::exchange(*last, projected);
            selected(previous, projected);
        };
        const bool fire = options.fireImmediately;
        options.fireImmediately = false;
        auto subscription = subscribe<V>(element, std::move(onValue), options);
        if (fire) {
            if (*last) {
                selected(std::nullopt, **last);
            } else if (options.onError) {
                options.onError(element->error());
            }
        }
        return subscription;
    }

    /// Builds the provider again: at once when something observes it,
    /// otherwise on its next read.
    void invalidate(const ProviderBase &provider) { core_->invalidate(provider.key()); }

    /// Whether the container holds state for the provider right now.
    [[nodiscard]] bool exists(const ProviderBase &provider) const { return core_->find(provider.key()) != nullptr; }

    /// How often the provider's build step ran since the container last
    /// made its state (0 when it holds none): shows a recompute that gave an
    /// equal value, which listeners never hear of.
    [[nodiscard]] std::uint64_t buildCount(const ProviderBase &provider) const
    {
        const detail::ElementBase *element = core_->find(provider.key());
        return element == nullptr ? 0 : element->buildCount();
    }

private:
    friend class Ref;

    template <typename V, typename F> static typename detail::ValueElement<V>::ValueCallback normalise(F &&callback)
    {
        if constexpr (std::is_invocable_v<F, const std::optional<V> &, const V &>) {
            return std::forward<F>(callback);
        } else {
            return [callback = std::forward<F>(callback)](const std::optional<V> &, const V &next) { callback(next); };
        }
    }

    template <typename V>
    ProviderSubscription subscribe(detail::ValueElement<V> *element,
        typename detail::ValueElement<V>::ValueCallback onValue, ListenOptions options)
    {
        auto fireValue = options.fireImmediately ? onValue : nullptr;
        const auto id = element->addListener(std::move(onValue), options.onError);
        ProviderSubscription subscription(detail::SubscriptionHandle(core_, element, id));
        if (options.fireImmediately) {
            if (element->hasError()) {
                if (options.onError) {
                    options.onError(element->error());
                } else {
                    detail::logListenerFailure(element->key().toString(), element->error());
                }
            } else {
                fireValue(std::nullopt, element->value());
            }
        }
        return subscription;
    }

    std::shared_ptr<detail::ContainerCore> core_;
};

template <typename N> N &Ref::notifier(const NotifierProvider<N> &provider) const
{
    auto *element = element_->core().obtain(provider);
    element_->core().maybeScheduleDispose(element);
    return static_cast<typename NotifierProvider<N>::Element *>(element)->notifier();
}

template <typename P, typename F> void Ref::listen(const P &provider, F &&callback, ListenOptions options) const
{
    auto subscription = container().listen(provider, std::forward<F>(callback), std::move(options));
    element_->addOwnedSubscription(std::move(subscription).release());
}

} // namespace tovrin
