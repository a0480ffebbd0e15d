/*
 * Tests a chain that queues coroutine jobs and runs them one after another. Each enqueue returns a
 * task with that job's own outcome, while tail() gives a task to wait for the end of what is
 * queued. The jobs write to one shared record, whose order shows whether two of them overlapped.
 */
#include "common/async/serial_chain.h"

#include "support/run_task.h"

#include <QCoroTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// A job that records its start and end around a short wait, so two jobs
// that overlapped would interleave in the record.
std::function<QCoro::Task<>()> recordingJob(QStringList &record, QString name, bool fail = false)
{
    // The name and flag are copied because the job runs after this function has returned; the
    // record is a reference and must outlive the job.
    return [&record, name, fail]() -> QCoro::Task<> {
        record << name + QStringLiteral(" start");
        co_await QCoro::sleepFor(5ms);
        record << name + QStringLiteral(" end");
        if (fail) {
            throw std::runtime_error("job failed");
        }
    };
}

} // namespace

TEST(SerialChain, JobsRunOneAtATimeInCallOrderAndNeverInsideTheCall)
{
    QStringList record;
    SerialChain chain;
    auto first = chain.enqueue(recordingJob(record, QStringLiteral("a")));
    auto second = chain.enqueue(recordingJob(record, QStringLiteral("b")));
    EXPECT_TRUE(record.isEmpty());
    auto last = chain.tail();
    test::runTask(std::move(last));
    EXPECT_EQ(record,
        (QStringList{
            QStringLiteral("a start"), QStringLiteral("a end"), QStringLiteral("b start"), QStringLiteral("b end")}));
}

TEST(SerialChain, AFailingJobFailsItsOwnCallOnlyAndTheChainGoesOn)
{
    QStringList record;
    SerialChain chain;
    auto failing = chain.enqueue(recordingJob(record, QStringLiteral("a"), true));
    auto next = chain.enqueue(recordingJob(record, QStringLiteral("b")));
    EXPECT_THROW(test::runTask(std::move(failing)), std::runtime_error);
    test::runTask(std::move(next));
    EXPECT_EQ(record.last(), QStringLiteral("b end"));
    auto last = chain.tail();
    // Waiting for the tail raises nothing, although job a threw.
    test::runTask(std::move(last));
}
