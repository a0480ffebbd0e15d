/*
 * Runs probes for watched keys and publishes one entry per key, tied to the route it was learned
 * under. Watching a key queues a request; a zero-delay timer then starts a run for each eligible
 * queued key, and each run weighs its answer against the route current when it returns. Route
 * changes go through the same queue: entries that no longer hold are set back to probing or, if
 * unwatched, removed. The queue, the in-flight numbers and the published entries must change
 * together, so code that queues requests must also see that a launch is scheduled.
 */
#pragma once

#include "base/common_print.h"
#include "core/route_state.h"
#include "core/routed_probe_records.h"
#include "providers/route_inputs.h"
#include "providers/route_tracker.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief What a routed probe follows: the route tracker and whether the
/// application is visible.
struct RoutedProbeInputs {
    NotifierProvider<RouteTracker> tracker;
    RouteInput<bool> appVisible;
};

/// @brief A notifier that learns something by sending traffic through the
/// core and keeps each answer only while the route it was taken under holds.
///
/// Requests made in one turn are launched together on the next. Every launch
/// gets a new number and a run's result counts only while its key still
/// carries that number, so a superseding launch makes an older run vanish.
/// A key whose answers keep going stale is re-probed once per route state,
/// then marked failed until the route moves again.
template <typename K, typename V> class RoutedProbe : public Notifier<RoutedProbeState<K, V>> {
public:
    using State = RoutedProbeState<K, V>;
    using Answers = QHash<K, ProbeAnswer<V>>;

    explicit RoutedProbe(RoutedProbeInputs inputs)
        : inputs_(std::move(inputs))
    {
    }
    ~RoutedProbe() override { *alive_ = false; }

    State build() override
    {
        const Ref r = this->ref();
        latestRoute_ = r.read(inputs_.tracker);
        r.listen(inputs_.tracker, [this](const std::optional<RouteState> &previous, const RouteState &next) {
            routeChanged(previous, next);
        });
        // Requests that came due while the application was hidden stay queued, and this restarts
        // them.
        inputs_.appVisible.listen(r, [this](const bool &visible) {
            if (visible && !pendingOrder_.isEmpty()) {
                schedule();
            }
        });
        r.onDispose([alive = alive_] { *alive = false; });
        return State{};
    }

    /// One more watcher of `key`.
    void watch(const K &key)
    {
        // The count rises even when unmounted, so each watch still needs its unwatch.
        int &count = watchers_[key];
        ++count;
        if (count > 1 || !this->mounted()) {
            return;
        }
        // The first watched key attaches the tracker; unwatch detaches it when the last key goes.
        if (watchers_.size() == 1) {
            tracker().attach();
        }
        if (this->state().entryOf(key).phase != ProbePhase::fresh && !inFlight_.contains(key)) {
            request(key, false);
            schedule();
        }
    }

    /// One watcher of `key` fewer.
    void unwatch(const K &key)
    {
        const auto found = watchers_.find(key);
        if (found == watchers_.end()) {
            return;
        }
        if (*found > 1) {
            --*found;
            return;
        }
        watchers_.erase(found);
        // A run already in flight is not cancelled here; a fresh answer from it is still stored.
        if (pendingOrder_.contains(key)) {
            dropRequest(key);
            // Removal waits for the next turn and checks everything again, so a key unwatched and
            // watched again at once keeps its probing entry.
            QTimer::singleShot(0, &context_, [this, alive = alive_, key] {
                if (!*alive || !this->mounted() || watchers_.contains(key) || pendingOrder_.contains(key)
                    || inFlight_.contains(key) || this->state().entryOf(key).phase != ProbePhase::probing) {
                    return;
                }
                auto next = this->state();
                next.entries.remove(key);
                this->setState(std::move(next));
            });
        }
        if (watchers_.isEmpty() && this->mounted()) {
            tracker().detach();
        }
    }

protected:
    /// Learns about `key` under `route`; one run may answer for several keys.
    virtual QCoro::Task<Answers> probe(K key, RouteState route) = 0;

private:
    [[nodiscard]] RouteTracker &tracker() const { return this->ref().container().notifier(inputs_.tracker); }

    // A key is queued once and keeps its place. Its flag can only rise: after request(key, true),
    // a later request(key, false) still supersedes.
    void request(const K &key, bool supersede)
    {
        if (!pendingOrder_.contains(key)) {
            pendingOrder_.append(key);
            supersede_.insert(key, supersede);
        } else if (supersede) {
            supersede_.insert(key, true);
        }
    }

    void dropRequest(const K &key)
    {
        pendingOrder_.removeAll(key);
        supersede_.remove(key);
    }

    void schedule()
    {
        if (scheduled_) {
            return;
        }
        scheduled_ = true;
        QTimer::singleShot(0, &context_, [this, alive = alive_] {
            if (*alive) {
                launch();
            }
        });
    }

    void launch()
    {
        // Cleared before the early return, or no later schedule could start a timer. The queue
        // survives that return and waits for a route change or for the application to become
        // visible.
        scheduled_ = false;
        if (!this->mounted() || !latestRoute_.live || !inputs_.appVisible.read(this->ref())) {
            return;
        }
        auto entries = this->state().entries;
        QList<K> launched;
        for (const K &key : pendingOrder_) {
            // An ordinary request gives way to a run in flight; a superseding one replaces it.
            if (!watchers_.contains(key) || (inFlight_.contains(key) && !supersede_.value(key))) {
                continue;
            }
            launched.append(key);
            entries.insert(key, ProbeEntry<V>{ProbePhase::probing, std::nullopt, std::nullopt});
        }
        pendingOrder_.clear();
        supersede_.clear();
        if (launched.isEmpty()) {
            return;
        }
        this->setState(State{entries});
        const std::int64_t number = ++launchCounter_;
        // Numbers are recorded for the whole launch before any run starts, because one run may
        // answer for another key and clear its number.
        for (const K &key : launched) {
            inFlight_.insert(key, number);
        }
        const RouteState route = latestRoute_;
        for (const K &key : launched) {
            run(key, route, number);
        }
    }

    // Versions reported by the answer win over those of the launch route. With a route at core
    // epoch 4 and an answer reporting 5, the stamp says 5; host epoch and proxied come from the
    // route regardless.
    static RouteStamp stampOf(const ProbeAnswer<V> &answer, const RouteState &route)
    {
        return RouteStamp{answer.coreEpoch.value_or(route.coreEpoch), answer.picksVersion.value_or(route.picksVersion),
            route.hostEpoch, route.proxied, answer.chains};
    }

    QCoro::Task<void> run(K key, RouteState route, std::int64_t number)
    {
        // The coroutine keeps its own reference to the flag, since the notifier may be gone when
        // the probe resumes.
        const std::shared_ptr<bool> alive = alive_;
        Answers answers;
        try {
            answers = co_await probe(key, route);
        } catch (const std::exception &error) {
            commonPrint.log(QStringLiteral("probe failed: ") + errorText(error));
        }
        // If launch 3 was superseded by launch 4, run 3 finds 4 here and drops its result. Launch
        // numbers start at 1, so the default -1 matches no run.
        if (!*alive || !this->mounted() || inFlight_.value(key, -1) != number) {
            co_return;
        }
        inFlight_.remove(key);
        const RouteState current = this->ref().read(inputs_.tracker);
        auto entries = this->state().entries;

        // A probe that threw or left out its own key yields an answer without a value, which
        // becomes a failure if the route still holds.
        const ProbeAnswer<V> answer = answers.value(key, ProbeAnswer<V>{});
        const RouteStamp stamp = stampOf(answer, route);
        const bool fresh = current.isFresh(stamp);
        if (fresh) {
            retryMarks_.remove(key);
            entries.insert(key,
                answer.value ? ProbeEntry<V>{ProbePhase::fresh, answer.value, stamp}
                             : ProbeEntry<V>{ProbePhase::failed, std::nullopt, stamp});
        } else if (retryMarks_.contains(key) && retryMarks_.value(key) == current) {
            // This is a repeated stale answer under an unchanged route, so probing stops. The
            // stale stamp stays on the failed entry, which lets the next route change queue it
            // again.
            if (watchers_.contains(key)) {
                entries.insert(key, ProbeEntry<V>{ProbePhase::failed, std::nullopt, stamp});
            } else {
                entries.remove(key);
            }
        } else {
            // The mark is set before the retry, so another stale answer under this same route ends
            // in the branch above.
            retryMarks_.insert(key, current);
            invalidate(key, entries);
        }
        // Answers for other keys are kept only when fresh and with a value. Clearing their
        // requests and numbers makes their own runs drop out on return.
        for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
            if (it.key() == key || !it->value) {
                continue;
            }
            const RouteStamp otherStamp = stampOf(*it, route);
            if (current.isFresh(otherStamp)) {
                entries.insert(it.key(), ProbeEntry<V>{ProbePhase::fresh, it->value, otherStamp});
                dropRequest(it.key());
                inFlight_.remove(it.key());
            }
        }
        this->setState(State{entries});
        if (!fresh && (stamp.coreEpoch > current.coreEpoch || stamp.picksVersion > current.picksVersion)) {
            // The core is ahead of our picture of it.
            tracker().subscribe();
        }
        if (!pendingOrder_.isEmpty()) {
            schedule();
        }
    }

    // Edits only the caller's copy of the entries; the caller must publish it and schedule. For an
    // unwatched key, removing the number also discards the run in flight.
    void invalidate(const K &key, QHash<K, ProbeEntry<V>> &entries)
    {
        if (watchers_.contains(key)) {
            entries.insert(key, ProbeEntry<V>{ProbePhase::probing, std::nullopt, std::nullopt});
            request(key, true);
        } else {
            inFlight_.remove(key);
            entries.remove(key);
        }
    }

    void routeChanged(const std::optional<RouteState> &previous, const RouteState &next)
    {
        latestRoute_ = next;
        if (!this->mounted()) {
            return;
        }
        // Without a previous state, neither a resume nor a move is assumed.
        const bool resumed = previous && previous->resumes != next.resumes;
        const bool moved = previous
            && (previous->coreEpoch != next.coreEpoch || previous->hostEpoch != next.hostEpoch
                || previous->proxied != next.proxied);
        const auto before = this->state().entries;
        auto entries = before;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const K &key = it.key();
            if (inFlight_.contains(key)) {
                // A change of picks version alone does not replace the run; its answer is checked
                // against the current route on arrival.
                if (moved) {
                    invalidate(key, entries);
                }
                continue;
            }
            // Without a stamp there is no answer to judge, as with a key still waiting to launch.
            if (!it->stamp) {
                continue;
            }
            if (next.isFresh(*it->stamp)) {
                // A resume gives watched failures another try even though their stamp still holds.
                if (resumed && it->phase == ProbePhase::failed && watchers_.contains(key)) {
                    request(key, false);
                }
            } else {
                invalidate(key, entries);
            }
        }
        if (entries != before) {
            this->setState(State{entries});
        }
        if (!pendingOrder_.isEmpty()) {
            schedule();
        }
    }

    RoutedProbeInputs inputs_;
    // Shared with timers and runs so they can tell, without touching the notifier, that it is
    // gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QObject context_;
    QHash<K, int> watchers_;
    /// Pending requests in the order they were made, and whether each
    /// replaces a run in flight.
    QList<K> pendingOrder_;
    // Holds the same keys as pendingOrder_; request, dropRequest and launch change both together.
    QHash<K, bool> supersede_;
    // The launch number whose result still counts for each key; no entry means no result is
    // awaited.
    QHash<K, std::int64_t> inFlight_;
    std::int64_t launchCounter_ = 0;
    /// The route state under which a key was last re-probed after a stale
    /// answer.
    QHash<K, RouteState> retryMarks_;
    bool scheduled_ = false;
    RouteState latestRoute_;
};

} // namespace tovrin
