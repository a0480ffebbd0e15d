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
    // Most timers are dropped before they fire (a call answered in time):
    // those go at once. Only one dropped from inside its own timeout waits
    // for the event loop.
    auto firing = std::make_shared<bool>(false);
    auto timer = std::shared_ptr<QTimer>(new QTimer(), [firing](QTimer *t) {
        t->stop();
        if (*firing) {
            t->deleteLater();
        } else {
            delete t;
        }
    });
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [firing, fire = std::move(fire)] {
        *firing = true;
        fire();
        *firing = false;
    });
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
