#pragma once

// Drives Qt's animations by hand: time moves only when a test says so, in
// steps of one frame, so a run can be looked at at any moment.

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QCoreApplication>

#include <algorithm>

namespace tovrin::test {

class ManualAnimationDriver : public QAnimationDriver {
public:
    ManualAnimationDriver()
    {
        install();
        // Taking over from a running wall-clock driver leaves Qt's last tick
        // behind the time it now reads from us; one tick at once settles that
        // gap, or the next run to start would be handed it on its first frame.
        if (isRunning()) {
            advance();
        }
        keepAwake_.start();
    }
    ~ManualAnimationDriver() override
    {
        keepAwake_.stop();
        uninstall();
    }
    ManualAnimationDriver(const ManualAnimationDriver &) = delete;
    ManualAnimationDriver &operator=(const ManualAnimationDriver &) = delete;

    /// Moves time on by `ms`, one 10 ms frame at a time.
    void advanceBy(int ms)
    {
        // Qt starts newly registered animations from the event loop, in two
        // queued steps (the animation, then the timers).
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        for (int left = ms; left > 0; left -= frame) {
            elapsed_ += std::min(left, frame);
            advance();
        }
    }
    /// The time stepped since Qt last started this driver, as Qt reads any driver.
    [[nodiscard]] qint64 elapsed() const override { return elapsed_; }

protected:
    void start() override
    {
        elapsed_ = 0;
        QAnimationDriver::start();
    }

private:
    // Qt stops its driver whenever no animation runs, times a spell of
    // nothing but pauses with a wall-clock timer instead, and starts the
    // driver again from its own wall-clock reading: time would pass without
    // a step from the test. An endless run of our own keeps Qt on this
    // driver's steps alone for as long as it is installed.
    class KeepAwake : public QAbstractAnimation {
    public:
        [[nodiscard]] int duration() const override { return -1; }

    protected:
        void updateCurrentTime(int) override { }
    };

    static constexpr int frame = 10;
    qint64 elapsed_ = 0;
    KeepAwake keepAwake_;
};

} // namespace tovrin::test
