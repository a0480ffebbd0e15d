#pragma once

#include "state/async_value.h"
#include "state/provider.h"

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
#include <queue>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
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

class ProviderContainer;
class Ref;
class NotifierBase;
template <typename N> class NotifierProvider;

/// Options of ProviderContainer::listen and Ref::listen.
struct ListenOptions {
    /// Call the listener at once with the current value (previous: none).
    bool fireImmediately = false;
    /// Told when the provider fails to build; without it failures are logged.
    std::function<void(std::exception_ptr)> onError;
};

namespace detail {

template <typename T> bool sameValue(const T &a, const T &b)
{
    if constexpr (std::equality_comparable<T>) {
        return a == b;
    } else {
        return false; // without an equality every new value is a change
    }
}

class ElementBase;
class ContainerCore;

void logListenerFailure(const QString &provider, std::exception_ptr error);
[[noreturn]] void throwCycle(const QString &watcher, const QString &watched);

/// @brief The part of a subscription that does not depend on the value type.
class SubscriptionHandle {
public:
    SubscriptionHandle() = default;
    SubscriptionHandle(std::weak_ptr<ContainerCore> core, ElementBase *element, std::uint64_t id)
        : core_(std::move(core))
        , element_(element)
        , id_(id)
    {
    }
    SubscriptionHandle(SubscriptionHandle &&other) noexcept { *this = std::move(other); }
    SubscriptionHandle &operator=(SubscriptionHandle &&other) noexcept;
    SubscriptionHandle(const SubscriptionHandle &) = delete;
    SubscriptionHandle &operator=(const SubscriptionHandle &) = delete;
    ~SubscriptionHandle() { close(); }

    void close();
    [[nodiscard]] bool active() const { return element_ != nullptr && !core_.expired(); }

private:
    std::weak_ptr<ContainerCore> core_;
    ElementBase *element_ = nullptr;
    std::uint64_t id_ = 0;
};

/// @brief The container's state for one provider: its value, its place in
/// the dependency graph and its listeners.
class ElementBase {
public:
    ElementBase(ContainerCore &core, ProviderKey key);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    [[nodiscard]] const ProviderKey &key() const { return key_; }
    [[nodiscard]] ContainerCore &core() const { return core_; }
    [[nodiscard]] bool isAutoDispose() const { return key_.identity().lifetime == ProviderLifetime::autoDispose; }
    [[nodiscard]] bool building() const { return building_; }
    [[nodiscard]] bool disposed() const { return disposed_; }
    [[nodiscard]] int depth() const { return depth_; }
    /// Watched by another element or listened to: kept up to date eagerly.
    [[nodiscard]] bool observed() const { return activeListeners_ > 0 || !dependents_.empty(); }

    /// Runs the build step again. Returns whether the value changed (never
    /// for the first build, which is no change).
    bool rebuild();

    /// Records that the element being built watched `dep` and returns the edge.
    struct Edge {
        ElementBase *dep = nullptr;
        bool whole = false;
        /// One check per selection watched: true when the projection changed.
        std::vector<std::function<bool()>> selections;
    };
    Edge &addDependency(ElementBase *dep);
    /// Whether a change of `dep` must rebuild this element.
    bool edgeTriggered(ElementBase *dep);

    void addDisposeCallback(std::function<void()> callback) { disposeCallbacks_.push_back(std::move(callback)); }
    void addOwnedSubscription(SubscriptionHandle handle) { ownedSubscriptions_.push_back(std::move(handle)); }

    virtual void removeListener(std::uint64_t id) = 0;
    virtual void notifyListeners() = 0;

protected:
    /// Computes the value and stores it with assign() or assignError().
    virtual void performBuild() = 0;
    /// Forgets the "previous value" captured by the first build.
    virtual void clearPendingChange() = 0;
    /// Called once when the element leaves the container.
    virtual void onDisposed() { }

    std::uint64_t version_ = 0;
    int activeListeners_ = 0;

private:
    friend class ContainerCore;

    void runDisposeCallbacks();
    void closeOwnedSubscriptions();
    void updateDepth();
    [[nodiscard]] bool dependsOn(const ElementBase *target) const;

    ContainerCore &core_;
    ProviderKey key_;
    std::uint64_t id_;
    int depth_ = 0;
    bool built_ = false;
    bool building_ = false;
    bool scheduled_ = false;
    bool stale_ = false;
    bool disposed_ = false;
    bool queuedNotify_ = false;
    bool disposeQueued_ = false;
    std::vector<Edge> dependencies_;
    std::vector<Edge> oldDependencies_;
    std::size_t reuseCursor_ = 0;
    std::uint64_t buildCount_ = 0;
    const ElementBase *markedBy_ = nullptr;
    std::uint64_t markedBuild_ = 0;
    std::unordered_set<ElementBase *> dependents_;
    std::vector<std::function<void()>> disposeCallbacks_;
    std::vector<SubscriptionHandle> ownedSubscriptions_;
};

/// @brief The container's machinery, shared with subscriptions so that they
/// can tell whether the container still exists.
class ContainerCore : public std::enable_shared_from_this<ContainerCore> {
public:
    ContainerCore(ProviderContainer &owner, const std::vector<ProviderOverride> &overrides);
    ~ContainerCore();

    [[nodiscard]] ProviderContainer &owner() const { return owner_; }

    /// The element of `provider`, made and built when missing, rebuilt when
    /// out of date.
    ElementBase *obtain(const ProviderBase &provider);
    [[nodiscard]] ElementBase *find(const ProviderKey &key) const;

    /// A notifier replaced its state outside of a build.
    void markChanged(ElementBase *element);
    void invalidate(const ProviderKey &key);
    void maybeScheduleDispose(ElementBase *element);
    std::uint64_t nextId() { return ++lastId_; }
    std::uint64_t nextListenerId() { return ++lastListenerId_; }

private:
    friend class ElementBase;

    struct Scheduled {
        int depth;
        std::uint64_t id;
        ElementBase *element;
        bool operator>(const Scheduled &other) const
        {
            return depth != other.depth ? depth > other.depth : id > other.id;
        }
    };

    void refreshNow(ElementBase *element);
    void queueNotify(ElementBase *element);
    void scheduleDependents(ElementBase *element);
    void flush();
    void scheduleSweep();
    void sweep();
    void dispose(ElementBase *element);
    [[nodiscard]] bool busy() const { return flushing_ || buildDepth_ > 0; }
    void leaveBusy();

    ProviderContainer &owner_;
    std::unordered_map<ProviderKey, std::shared_ptr<const void>, ProviderKeyHash> overrides_;
    std::unordered_map<ProviderKey, std::unique_ptr<ElementBase>, ProviderKeyHash> elements_;
    std::priority_queue<Scheduled, std::vector<Scheduled>, std::greater<>> scheduled_;
    std::vector<ElementBase *> notifyQueue_;
    std::vector<ElementBase *> disposeQueue_;
    std::vector<std::unique_ptr<ElementBase>> graveyard_;
    QObject timerContext_;
    std::uint64_t lastId_ = 0;
    std::uint64_t lastListenerId_ = 0;
    int buildDepth_ = 0;
    bool flushing_ = false;
    bool sweepScheduled_ = false;
    bool sweepDeferred_ = false;
};

/// @brief An element holding a value of type T.
template <typename T> class ValueElement : public ElementBase {
public:
    using ValueCallback = std::function<void(const std::optional<T> &previous, const T &next)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    using ElementBase::ElementBase;

    [[nodiscard]] bool hasError() const { return error_ != nullptr; }
    [[nodiscard]] std::exception_ptr error() const { return error_; }

    /// The value, or the build's failure rethrown.
    [[nodiscard]] const T &value() const
    {
        if (error_) {
            std::rethrow_exception(error_);
        }
        if (!value_) {
            throw std::logic_error("provider " + key().toString().toStdString() + " has no value yet");
        }
        return *value_;
    }

    /// Stores a value; returns false (and keeps the old one) when equal.
    bool assign(T next)
    {
        if (value_ && !error_ && sameValue(*value_, next)) {
            return false;
        }
        capturePrevious();
        value_ = std::move(next);
        error_ = nullptr;
        ++version_;
        return true;
    }

    bool assignError(std::exception_ptr error)
    {
        if (error_ == error) {
            return false;
        }
        capturePrevious();
        error_ = std::move(error);
        ++version_;
        return true;
    }

    /// A notifier's own write: stored, and propagated unless the element is
    /// being built right now (then the build reports the change).
    void assignFromNotifier(T next)
    {
        if (disposed()) {
            return;
        }
        if (assign(std::move(next)) && !building()) {
            core().markChanged(this);
        }
    }

    std::uint64_t addListener(ValueCallback onValue, ErrorCallback onError)
    {
        const auto id = core().nextListenerId();
        listeners_.emplace(id, Listener{std::move(onValue), std::move(onError), true});
        ++activeListeners_;
        return id;
    }

    void removeListener(std::uint64_t id) override
    {
        auto it = listeners_.find(id);
        if (it == listeners_.end() || !it->second.active) {
            return;
        }
        it->second.active = false;
        --activeListeners_;
        if (notifying_ == 0) {
            listeners_.erase(it);
        } else {
            eraseAfterNotify_ = true;
        }
    }

    void notifyListeners() override
    {
        if (!capturedPrevious_) {
            return;
        }
        capturedPrevious_ = false;
        std::optional<T> previous = std::move(previous_);
        previous_.reset();
        const std::exception_ptr previousError = std::move(previousError_);
        previousError_ = nullptr;
        // A state that went away and came back within one update is no change.
        const bool unchanged = previousError == error_
            && (error_ || (previous.has_value() == value_.has_value() && (!previous || sameValue(*previous, *value_))));
        if (unchanged || listeners_.empty()) {
            return;
        }
        // Listeners added while notifying hear only of later changes.
        const std::uint64_t lastId = listeners_.rbegin()->first;
        ++notifying_;
        for (auto it = listeners_.begin(); it != listeners_.end() && it->first <= lastId; ++it) {
            if (!it->second.active) {
                continue;
            }
            try {
                if (error_) {
                    if (it->second.onError) {
                        it->second.onError(error_);
                    } else {
                        logListenerFailure(key().toString(), error_);
                    }
                } else {
                    it->second.onValue(previous, *value_);
                }
            } catch (...) {
                logListenerFailure(key().toString(), std::current_exception());
            }
        }
        --notifying_;
        if (notifying_ == 0 && eraseAfterNotify_) {
            eraseAfterNotify_ = false;
            std::erase_if(listeners_, [](const auto &entry) { return !entry.second.active; });
        }
    }

protected:
    void clearPendingChange() override
    {
        capturedPrevious_ = false;
        previous_.reset();
        previousError_ = nullptr;
    }

    std::optional<T> value_;
    std::exception_ptr error_;

private:
    struct Listener {
        ValueCallback onValue;
        ErrorCallback onError;
        bool active = true;
    };

    void capturePrevious()
    {
        if (!capturedPrevious_) {
            previous_ = value_;
            previousError_ = error_;
            capturedPrevious_ = true;
        }
    }

    std::optional<T> previous_;
    std::exception_ptr previousError_;
    bool capturedPrevious_ = false;
    std::map<std::uint64_t, Listener> listeners_;
    int notifying_ = 0;
    bool eraseAfterNotify_ = false;
};

template <typename P> using ValueOf = typename P::Value;

template <typename P> ValueElement<ValueOf<P>> *typedElement(ElementBase *element)
{
    return static_cast<ValueElement<ValueOf<P>> *>(element);
}

} // namespace detail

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

namespace detail {

template <typename T> class FunctionalElement final : public ValueElement<T> {
public:
    using BuildFunction = std::function<T(Ref &)>;

    FunctionalElement(ContainerCore &core, ProviderKey key, std::shared_ptr<const BuildFunction> build, const T *seed)
        : ValueElement<T>(core, std::move(key))
        , build_(std::move(build))
    {
        if (seed) {
            seed_.emplace(*seed);
        }
    }

protected:
    void performBuild() override
    {
        if (seed_) {
            this->assign(*seed_);
            return;
        }
        Ref ref(this);
        try {
            this->assign((*build_)(ref));
        } catch (...) {
            this->assignError(std::current_exception());
        }
    }

private:
    std::shared_ptr<const BuildFunction> build_;
    std::optional<T> seed_;
};

template <typename N> class NotifierElement final : public ValueElement<typename N::State> {
public:
    using State = typename N::State;

    NotifierElement(ContainerCore &core, ProviderKey key, std::shared_ptr<N> notifier, const State *seed)
        : ValueElement<State>(core, std::move(key))
        , notifier_(std::move(notifier))
    {
        if (seed) {
            seed_.emplace(*seed);
        }
        NotifierAttach::attach(*notifier_, this);
    }
    ~NotifierElement() override { NotifierAttach::attach(*notifier_, nullptr); }

    [[nodiscard]] N &notifier() const { return *notifier_; }

protected:
    void performBuild() override
    {
        if (seed_) {
            this->assign(*seed_);
            return;
        }
        try {
            this->assign(notifier_->build());
        } catch (...) {
            this->assignError(std::current_exception());
        }
    }
    void onDisposed() override { NotifierAttach::attach(*notifier_, nullptr); }

private:
    std::shared_ptr<N> notifier_;
    std::optional<State> seed_;
};

template <typename N> class AsyncNotifierElement final : public ValueElement<typename N::State> {
public:
    using State = typename N::State;
    using Data = typename N::Data;

    AsyncNotifierElement(ContainerCore &core, ProviderKey key, std::shared_ptr<N> notifier, const Data *seed)
        : ValueElement<State>(core, std::move(key))
        , notifier_(std::move(notifier))
        , alive_(std::make_shared<char>())
    {
        if (seed) {
            seed_.emplace(*seed);
        }
        NotifierAttach::attach(*notifier_, this);
    }
    ~AsyncNotifierElement() override { NotifierAttach::attach(*notifier_, nullptr); }

    [[nodiscard]] N &notifier() const { return *notifier_; }

protected:
    void performBuild() override
    {
        const auto generation = ++generation_;
        if (seed_) {
            this->assign(State::data(*seed_));
            return;
        }
        auto previous = lastData();
        this->assign(State::loading(previous));
        QCoro::Task<Data> task;
        try {
            task = notifier_->build();
        } catch (...) {
            this->assign(State::error(std::current_exception(), std::move(previous)));
            return;
        }
        // Detached on purpose: the runner keeps the notifier alive until the
        // build ends, and drops the result when the element has gone or a
        // newer build started.
        finish(std::move(task), notifier_, std::weak_ptr<char>(alive_), this, generation);
    }
    void onDisposed() override
    {
        alive_.reset();
        NotifierAttach::attach(*notifier_, nullptr);
    }

private:
    std::optional<Data> lastData() const { return this->value_ ? this->value_->value() : std::nullopt; }

    static QCoro::Task<> finish(QCoro::Task<Data> task, std::shared_ptr<N> keep, std::weak_ptr<char> alive,
        AsyncNotifierElement *self, std::uint64_t generation)
    {
        std::optional<Data> result;
        std::exception_ptr error;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        (void)keep;
        if (alive.expired() || self->generation_ != generation) {
            co_return;
        }
        if (error) {
            self->assignFromNotifier(State::error(error, self->lastData()));
        } else {
            self->assignFromNotifier(State::data(std::move(*result)));
        }
    }

    std::shared_ptr<N> notifier_;
    std::shared_ptr<char> alive_;
    std::optional<Data> seed_;
    std::uint64_t generation_ = 0;
};

} // namespace detail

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
    [[nodiscard]] ProviderOverride overrideWithBuild(T seed) const
    {
        return ProviderOverride(key(), std::make_shared<const T>(std::move(seed)));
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
    template <typename S> [[nodiscard]] ProviderOverride overrideWithBuild(S &&seed) const
    {
        if constexpr (N::isAsync) {
            return ProviderOverride(key(), std::make_shared<const typename N::Data>(std::forward<S>(seed)));
        } else {
            return ProviderOverride(key(), std::make_shared<const Value>(std::forward<S>(seed)));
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

/// @brief The one container of the application's shared state.
class ProviderContainer {
public:
    /// Overrides replace build steps of the providers they name.
    explicit ProviderContainer(const std::vector<ProviderOverride> &overrides = {});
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
