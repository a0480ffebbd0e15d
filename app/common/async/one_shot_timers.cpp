#include "common/async/one_shot_timers.h"

#include <QTimer>

namespace tovrin {

namespace {

// A timer that knows whether its timeout is running: its owner may drop it
// from inside that timeout, and then it must go from the event loop.
class OneShotTimer final : public QTimer {
public:
    bool firing = false;
};

class QtOneShotTimers final : public OneShotTimers {
public:
    std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        std::shared_ptr<OneShotTimer> timer(new OneShotTimer, [](OneShotTimer *doomed) {
            if (doomed->firing) {
                doomed->stop();
                doomed->deleteLater();
            } else {
                delete doomed;
            }
        });
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        OneShotTimer *const raw = timer.get();
        QObject::connect(raw, &QTimer::timeout, raw, [raw, fire = std::move(fire)] {
            raw->firing = true;
            fire();
            raw->firing = false;
        });
        timer->start(delay);
        return timer;
    }
};

} // namespace

std::shared_ptr<OneShotTimers> qtOneShotTimers()
{
    return std::make_shared<QtOneShotTimers>();
}

} // namespace tovrin
