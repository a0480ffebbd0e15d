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
    const auto base = static_cast<std::size_t>(function) * 0x9e3779b97f4a7c15ULL;
    return hasDetail ? base ^ static_cast<std::size_t>(qHash(detail)) : base;
}

namespace detail {

void logScheduledFailure(const TaskTag &tag, std::exception_ptr error)
{
    commonPrint.log(QStringLiteral("Scheduled task %1 failed: %2").arg(tag.toString(), compactError(error)));
}

} // namespace detail

// ---------------------------------------------------------------------------

namespace {

// A timer that is deleted from the event loop: it may be the one whose
// timeout is running right now.
void discard(std::unique_ptr<QTimer> timer)
{
    if (timer) {
        timer->stop();
        timer.release()->deleteLater();
    }
}

} // namespace

Debouncer::~Debouncer()
{
    for (auto &[tag, pending] : pending_) {
        pending.timer->stop();
    }
}

void Debouncer::schedule(const TaskTag &tag, std::function<void()> call, std::chrono::milliseconds duration)
{
    auto &pending = pending_[tag];
    if (!pending.timer) {
        pending.timer = std::make_unique<QTimer>();
        pending.timer->setSingleShot(true);
        pending.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(pending.timer.get(), &QTimer::timeout, pending.timer.get(), [this, tag] { fire(tag); });
    }
    pending.call = std::move(call);
    // Restarting the timer is "cancel the old one, start a new one".
    pending.timer->start(duration);
}

void Debouncer::cancel(const TaskTag &tag)
{
    auto it = pending_.find(tag);
    if (it == pending_.end()) {
        return;
    }
    discard(std::move(it->second.timer));
    pending_.erase(it);
}

void Debouncer::fire(const TaskTag &tag)
{
    auto it = pending_.find(tag);
    if (it == pending_.end()) {
        return;
    }
    auto call = std::move(it->second.call);
    discard(std::move(it->second.timer));
    pending_.erase(it);
    if (call) {
        call();
    }
}

Throttler::~Throttler()
{
    for (auto &[tag, timer] : windows_) {
        timer->stop();
    }
}

void Throttler::openWindow(const TaskTag &tag, std::chrono::milliseconds duration)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, tag] {
        auto it = windows_.find(tag);
        if (it != windows_.end()) {
            discard(std::move(it->second));
            windows_.erase(it);
        }
    });
    timer->start(duration);
    windows_[tag] = std::move(timer);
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
