/*
 * Keeps at most one entry per TaskTag: the waiting call with its timer for Debouncer, the open
 * window's timer for Throttler. Dropping a timer handle cancels it, so replacing or erasing an
 * entry is all that rescheduling and cancelling need. The maps have no lock.
 */
#include "common/async/debouncer.h"

#include "enum/enum_table.h"

#include <QHash>

namespace tovrin {

QString TaskTag::toString() const
{
    const QString tag = enumToString(function);
    if (!hasDetail) {
        return tag;
    }
    return QStringLiteral("(%1, %2)").arg(tag, detail);
}

std::size_t TaskTag::hash() const
{
    // The text is mixed in only when the tag has one; collisions are settled by TaskTag's
    // equality.
    const auto base = static_cast<std::size_t>(function) * 0x9e3779b97f4a7c15ULL;
    return hasDetail ? base ^ static_cast<std::size_t>(qHash(detail)) : base;
}

namespace detail {

void logScheduledFailure(const TaskTag &tag, std::exception_ptr error)
{
    commonPrint.log(QStringLiteral("Scheduled task %1 failed: %2").arg(tag.toString(), compactError(error)));
}

} // namespace detail

Debouncer::Debouncer(std::shared_ptr<OneShotTimers> timers)
    : timers_(std::move(timers))
{
}

void Debouncer::schedule(const TaskTag &tag, std::function<void()> call, std::chrono::milliseconds duration)
{
    auto &pending = pending_[tag];
    pending.call = std::move(call);
    // A new timer drops the old one: "cancel the old one, start a new one".
    pending.timer = timers_->start(duration, [this, tag] { fire(tag); });
}

void Debouncer::cancel(const TaskTag &tag)
{
    pending_.erase(tag);
}

void Debouncer::fire(const TaskTag &tag)
{
    auto it = pending_.find(tag);
    if (it == pending_.end()) {
        return;
    }
    // The call is moved out and its entry erased before it runs, so it may schedule the same tag
    // again without that new entry being erased afterwards.
    auto call = std::move(it->second.call);
    pending_.erase(it);
    if (call) {
        call();
    }
}

Throttler::Throttler(std::shared_ptr<OneShotTimers> timers)
    : timers_(std::move(timers))
{
}

void Throttler::openWindow(const TaskTag &tag, std::chrono::milliseconds duration)
{
    windows_[tag] = timers_->start(duration, [this, tag] { windows_.erase(tag); });
}

Debouncer &debouncer()
{
    static Debouncer instance;
    return instance;
}

Throttler &throttler()
{
    static Throttler instance;
    return instance;
}

} // namespace tovrin
