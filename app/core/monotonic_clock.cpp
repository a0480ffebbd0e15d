#include "core/monotonic_clock.h"

#include <QTimer>

namespace tovrin {

SteadyClock::SteadyClock()
{
    elapsed_.start();
}

MonotonicClock::Duration SteadyClock::now() const
{
    return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(elapsed_.nsecsElapsed()));
}

MonotonicClock::TimerHandle SteadyClock::schedule(Duration delay, std::function<void()> fire)
{
    auto timer = std::shared_ptr<QTimer>(new QTimer(), [](QTimer *t) {
        t->stop();
        t->deleteLater();
    });
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
    // Round up: a timer that fires a little early would see time remaining
    // and wait again for nothing.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    timer->start(std::max<std::chrono::milliseconds>(ms, std::chrono::milliseconds(0)));
    return timer;
}

std::shared_ptr<MonotonicClock> SteadyClock::shared()
{
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

} // namespace tovrin
