/*
 * Starts a coroutine that fails after a short timer wait and is awaited by nobody, then pumps the
 * event loop until the failure turns up in the log or ten seconds pass.
 */
#include "common/async/detached.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace tovrin {
namespace {

QCoro::Task<> detachedFailing()
{
    QTimer tick;
    tick.start(std::chrono::milliseconds(1));
    // Suspends first, so the throw comes when the event loop resumes the coroutine.
    co_await tick;
    throw std::runtime_error("boom");
}

// A task nobody awaits still has its failure written down, in one line.
TEST(DetachedTask, AFailureNobodyAwaitsReachesTheLog)
{
    test::LogCapture log;
    runDetached(detachedFailing());
    const QDeadlineTimer deadline(10000);
    while (!log.contains(QStringLiteral("exception: boom stack: ")) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("exception: boom stack: ")));
}

} // namespace
} // namespace tovrin
