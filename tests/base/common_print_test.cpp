/*
 * Exercises the commonPrint logger and the helpers that turn a caught error into text. The first
 * two logging tests collect output through a LogCapture and check the prefix and the order per
 * thread. The slow-sink test installs its own callback instead and has to take it off before its
 * locals go out of scope. The error test feeds one exception with two texts through both helpers,
 * as an object and as an exception_ptr.
 */
#include "base/common_print.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QSet>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tovrin;

TEST(CommonPrint, PrefixesEveryEntryAndOnlyTheFirstLine)
{
    test::LogCapture capture;
    commonPrint.log(QString());
    commonPrint.log(QStringLiteral("hello"));
    commonPrint.log(QStringLiteral("first\nsecond"));
    // Three calls give four lines: the empty text still yields a bare prefix, and the line break
    // in the third text starts a line without one.
    EXPECT_EQ(capture.lines(),
        (QStringList{QStringLiteral("[APP] "), QStringLiteral("[APP] hello"), QStringLiteral("[APP] first"),
            QStringLiteral("second")}));
}

TEST(CommonPrint, KeepsEachCallersOrderUnderConcurrentCallers)
{
    test::LogCapture capture;
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                commonPrint.log(QStringLiteral("%1:%2").arg(t).arg(i));
            }
        });
    }
    for (auto &worker : workers) {
        worker.join();
    }
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), threads * perThread);
    // next[t] is the number expected next from thread t. Lines of different threads may mix
    // freely; within one thread the numbers must rise by one.
    std::vector<int> next(threads, 0);
    for (const QString &line : lines) {
        ASSERT_TRUE(line.startsWith(QLatin1String("[APP] ")));
        // The prefix is six characters long, so "[APP] 3:17" leaves "3:17", which splits into
        // thread 3 and number 17.
        const QStringList parts = line.mid(6).split(QLatin1Char(':'));
        const int t = parts[0].toInt();
        EXPECT_EQ(parts[1].toInt(), next[t]) << "thread " << t << " out of order";
        // Continuing from the number just seen keeps one gap from failing every later line of that
        // thread.
        next[t] = parts[1].toInt() + 1;
    }
}

TEST(CommonPrint, NeverWaitsForASlowSink)
{
    // The sink stays stuck inside its first line until the caller has logged
    // everything: a log() that waited for the sink would never return.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    QStringList lines;
    commonPrint.setSink([&](const QString &line) {
        released.wait();
        std::lock_guard lock(mutex);
        lines.append(line);
    });
    constexpr int count = 500;
    for (int i = 0; i < count; ++i) {
        commonPrint.log(QString::number(i));
    }
    release.set_value();
    // The sink captures locals by reference, so it must be gone before they are. The count below
    // also relies on the queued lines having reached the old sink by the time this returns.
    commonPrint.setSink({});
    std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), count);
    EXPECT_EQ(lines.front(), QStringLiteral("[APP] 0"));
    EXPECT_EQ(lines.back(), QStringLiteral("[APP] 499"));
}

namespace {
struct FakeHttpFailure : std::runtime_error, CompactDescribedError {
    FakeHttpFailure()
        : std::runtime_error("long text with every detail")
    {
    }
    QString compactText() const override { return QStringLiteral("HttpFailure(badResponse, HTTP 404)"); }
};
} // namespace

TEST(CompactError, UsesTheShortFormWhenTheErrorHasOneElseItsText)
{
    EXPECT_EQ(compactError(FakeHttpFailure()), QStringLiteral("HttpFailure(badResponse, HTTP 404)"));
    EXPECT_EQ(compactError(std::runtime_error("plain failure")), QStringLiteral("plain failure"));
    EXPECT_EQ(
        compactError(std::make_exception_ptr(FakeHttpFailure())), QStringLiteral("HttpFailure(badResponse, HTTP 404)"));
    // errorText gives the what() text even though this error has a short form.
    EXPECT_EQ(errorText(std::make_exception_ptr(FakeHttpFailure())), QStringLiteral("long text with every detail"));
    // An int is no std::exception and carries no text, hence the fixed wording.
    EXPECT_EQ(compactError(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
}
