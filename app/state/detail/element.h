#pragma once

// The container's machinery behind provider_container.h: elements (one per
// provider in a container: value, dependencies, listeners), the core that
// schedules rebuilds and disposal, and subscription handles. Nothing outside
// app/state uses these names.

#include "state/async_value.h"
#include "state/provider.h"
#include "state/retry_policy.h"

#include <QObject>
#include <QString>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tovrin {

class ProviderContainer;

namespace detail {

template <typename T> struct IsAsyncValue : std::false_type {
};
template <typename T> struct IsAsyncValue<AsyncValue<T>> : std::true_type {
};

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
    /// How often the build step has run.
    [[nodiscard]] std::uint64_t buildCount() const { return buildCount_; }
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
    /// The failure the element holds now: its build's error, or the error
    /// state of an asynchronous value; null otherwise.
    [[nodiscard]] virtual std::exception_ptr failure() const = 0;

    /// A build of this element ended with `error` (at once or, for an
    /// asynchronous build, later): the container may retry it.
    void buildFailed(std::exception_ptr error);
    /// Whether `error` is the failure of an element this one watched in its
    /// last build (then the failure is not this element's own).
    [[nodiscard]] bool isDependencyFailure(std::exception_ptr error) const;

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
    /// Retries run since the last build that was not a retry.
    int retryCount_ = 0;
    bool retrying_ = false;
    /// The pending retry's timer; dropping it cancels the retry.
    std::shared_ptr<void> retryTimer_;
};

/// @brief The container's machinery, shared with subscriptions so that they
/// can tell whether the container still exists.
class ContainerCore : public std::enable_shared_from_this<ContainerCore> {
public:
    ContainerCore(ProviderContainer &owner, const std::vector<BuildOverride> &overrides, ContainerOptions options = {});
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
    /// Starts the retry the policy asks for after a failed build.
    void scheduleRetry(ElementBase *element, std::exception_ptr error);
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
    RetryPolicy retryPolicy_;
    std::shared_ptr<RetryTimers> retryTimers_;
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

    [[nodiscard]] std::exception_ptr failure() const override
    {
        if (error_) {
            return error_;
        }
        if constexpr (IsAsyncValue<T>::value) {
            if (value_ && value_->hasError()) {
                return value_->errorPointer();
            }
        }
        return nullptr;
    }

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

} // namespace tovrin
