#include "support/run_task.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Ends after `delay` with `value`, and marks `ended` on its way out.
QCoro::Task<int> lateAnswer(std::chrono::milliseconds delay, int value, std::shared_ptr<bool> ended)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    *ended = true;
    co_return value;
}

} // namespace

// A suite's set-up gives up on a slow start, and the start ends while a later
// run is waiting: the late end must land in what the first run left behind,
// not in its long-gone stack, and must not end the later run early.
TEST(RunTask, ATaskThatOutlivesItsLimitEndsHarmlesslyDuringALaterRun)
{
    auto slowEnded = std::make_shared<bool>(false);
    EXPECT_THROW(tovrin::test::runTask(lateAnswer(150ms, 1, slowEnded), 20ms), tovrin::test::TaskTimeout);
    EXPECT_FALSE(*slowEnded);

    auto laterEnded = std::make_shared<bool>(false);
    EXPECT_EQ(tovrin::test::runTask(lateAnswer(400ms, 2, laterEnded), 5s), 2);
    EXPECT_TRUE(*slowEnded);
    EXPECT_TRUE(*laterEnded);
}
