// The host's clock from the process's start, read from /proc.

#include "host/host_main.h"

#include <QThread>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(HostProcessClock, CountsFromTheProcessStartAndGrows)
{
    const std::optional<qint64> first = millisSinceProcessStart();
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(*first, 0);
    // A test program runs for seconds, not hours: a misread field (the boot
    // time, another counter) would be far off.
    EXPECT_LT(*first, 3'600'000);
    QThread::msleep(30);
    const std::optional<qint64> later = millisSinceProcessStart();
    ASSERT_TRUE(later.has_value());
    EXPECT_GE(*later, *first + 10) << "the clock has a tick of 10 ms";
}

} // namespace
} // namespace tovrin
