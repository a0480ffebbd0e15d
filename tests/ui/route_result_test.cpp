#include "ui/navigator/route_result.h"

#include "support/run_task.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::runTask;

// Copies share one result: each waiter, before or after it completed, and
// each callback, however many came before, reads the value it completed with.
TEST(RouteResultWaiters, EveryWaiterAndCallbackReadsTheValue)
{
    RouteResult result;
    RouteResult copy = result;
    QCoro::Task<QVariant> first = result.wait();
    QCoro::Task<QVariant> second = copy.wait();
    QStringList seen;
    copy.whenComplete([&seen](const QVariant &value) { seen.append(value.toString()); });
    ASSERT_TRUE(result.complete(QStringLiteral("chosen")));
    EXPECT_FALSE(copy.complete(QStringLiteral("later")));

    EXPECT_EQ(runTask(std::move(first)).toString(), QStringLiteral("chosen"));
    EXPECT_EQ(runTask(std::move(second)).toString(), QStringLiteral("chosen"));
    EXPECT_EQ(runTask(copy.wait()).toString(), QStringLiteral("chosen"));
    result.whenComplete([&seen](const QVariant &value) { seen.append(value.toString()); });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("chosen"), QStringLiteral("chosen")}));
    EXPECT_EQ(result.value().toString(), QStringLiteral("chosen"));
}

} // namespace
} // namespace tovrin
