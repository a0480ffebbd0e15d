#pragma once

#include "base/common_print.h"
#include "common/async/one_shot_timers.h"
#include "enum/enum.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace tovrin {

/// @brief What a debounced or throttled call is keyed by: a FunctionTag, or a
/// FunctionTag with a text (a proxy change debounces per group name).
struct TaskTag {
    FunctionTag function = FunctionTag::applyProfile;
    bool hasDetail = false;
    QString detail;

    TaskTag() = default;
    TaskTag(FunctionTag tag) // NOLINT(google-explicit-constructor): a bare tag is the common case
        : function(tag)
    {
    }
    TaskTag(FunctionTag tag, QString text)
        : function(tag)
        , hasDetail(true)
        , detail(std::move(text))
    {
    }

    bool operator==(const TaskTag &) const = default;
    /// "FunctionTag.applyProfile", or "(FunctionTag.changeProxy, Group)".
    [[nodiscard]] QString toString() const;
    [[nodiscard]] std::size_t hash() const;
};

struct TaskTagHash {
    std::size_t operator()(const TaskTag &tag) const { return tag.hash(); }
};

namespace detail {

template <typename T> struct IsTask : std::false_type {
};
template <typename T> struct IsTask<QCoro::Task<T>> : std::true_type {
};

void logScheduledFailure(const TaskTag &tag, std::exception_ptr error);

template <typename T> QCoro::Task<> reportLater(TaskTag tag, QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logScheduledFailure(tag, std::current_exception());
    }
}

} // namespace detail

/// Calls `function` and logs its failure as "Scheduled task <tag> failed:
/// <short error>", whether it throws at once or returns a task that fails
/// later. A result is dropped; this never fails.
template <typename F> void applyAndReport(const TaskTag &tag, F &&function)
{
    try {
        using Result = std::invoke_result_t<F>;
        if constexpr (detail::IsTask<Result>::value) {
            detail::reportLater(tag, std::invoke(std::forward<F>(function)));
        } else {
            std::invoke(std::forward<F>(function));
        }
    } catch (...) {
        detail::logScheduledFailure(tag, std::current_exception());
    }
}

/// @brief Runs only the last call of a tag within a quiet gap, once, after
/// the gap (600 ms unless the caller gives another).
class Debouncer {
public:
    static constexpr std::chrono::milliseconds defaultDuration{600};

    explicit Debouncer(std::shared_ptr<OneShotTimers> timers = qtOneShotTimers());
    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;

    /// Schedules `function` (a callable taking no arguments; bind arguments
    /// into it) as the tag's pending call, replacing any earlier one.
    template <typename F>
    void call(const TaskTag &tag, F function, std::optional<std::chrono::milliseconds> duration = std::nullopt)
    {
        schedule(
            tag, [tag, function = std::move(function)]() mutable { applyAndReport(tag, function); },
            duration.value_or(defaultDuration));
    }

    /// Drops the tag's pending call.
    void cancel(const TaskTag &tag);

    [[nodiscard]] bool isPending(const TaskTag &tag) const { return pending_.contains(tag); }

    /// The timers of the calls scheduled from now on (tests fire them by
    /// hand).
    void setTimers(std::shared_ptr<OneShotTimers> timers) { timers_ = std::move(timers); }

private:
    struct Pending {
        std::shared_ptr<void> timer;
        std::function<void()> call;
    };

    void schedule(const TaskTag &tag, std::function<void()> call, std::chrono::milliseconds duration);
    void fire(const TaskTag &tag);

    std::shared_ptr<OneShotTimers> timers_;
    std::unordered_map<TaskTag, Pending, TaskTagHash> pending_;
};

/// @brief Runs the first call of a tag at once and drops (does not defer)
/// further calls of that tag for a window (3 s unless given).
class Throttler {
public:
    static constexpr std::chrono::milliseconds defaultDuration{3000};

    explicit Throttler(std::shared_ptr<OneShotTimers> timers = qtOneShotTimers());
    Throttler(const Throttler &) = delete;
    Throttler &operator=(const Throttler &) = delete;

    /// Returns true when the call was skipped.
    template <typename F>
    bool call(const TaskTag &tag, F &&function, std::chrono::milliseconds duration = defaultDuration)
    {
        if (windows_.contains(tag)) {
            return true;
        }
        applyAndReport(tag, std::forward<F>(function));
        openWindow(tag, duration);
        return false;
    }

    /// The timers of the windows opened from now on (tests fire them by
    /// hand).
    void setTimers(std::shared_ptr<OneShotTimers> timers) { timers_ = std::move(timers); }

private:
    void openWindow(const TaskTag &tag, std::chrono::milliseconds duration);

    std::shared_ptr<OneShotTimers> timers_;
    std::unordered_map<TaskTag, std::shared_ptr<void>, TaskTagHash> windows_;
};

/// The process-wide `debouncer` and `throttler`.
Debouncer &debouncer();
Throttler &throttler();

} // namespace tovrin
