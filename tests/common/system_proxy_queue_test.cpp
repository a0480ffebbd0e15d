/*
 * Tests a queue that turns proxy states into start and stop calls on the system proxy, one at a
 * time. apply() leads to a start with the state's port and bypass list when both isStart and
 * systemProxy are true, and to a stop when either is false. close() leads to a last stop and makes
 * an apply that has not begun yet do nothing. The fake proxy lists the calls it gets, and the
 * tests compare that list.
 */
#include "common/system/system_proxy_queue.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// Records what the queue asks of the system proxy; each call takes a moment.
class FakeSystemProxy : public SystemProxyFacade {
public:
    // Notes the call before the wait, so the list shows the order in which jobs began, failed ones
    // included. failNext makes one call throw and then clears itself; a port outside 1 to 65535
    // gives false without throwing.
    QCoro::Task<bool> startProxy(int port, QStringList bypassDomain) override
    {
        calls << QStringLiteral("start %1 %2").arg(port).arg(bypassDomain.join(QLatin1Char(',')));
        co_await QCoro::sleepFor(5ms);
        if (failNext) {
            failNext = false;
            throw std::runtime_error("networksetup exited with 1");
        }
        co_return port >= 1 && port <= 65535;
    }
    QCoro::Task<bool> stopProxy() override
    {
        calls << QStringLiteral("stop");
        co_await QCoro::sleepFor(5ms);
        co_return true;
    }

    QStringList calls;
    bool failNext = false;
};

// A running proxy state with the system-proxy setting on, changed by `change`.
template <typename F = void (*)(ProxyState &)> ProxyState State(F change = [](ProxyState &) {})
{
    // Left unchanged, this state shows up in the fake's list as "start 7890 localhost".
    ProxyState state{true, true, {QStringLiteral("localhost")}, 7890};
    change(state);
    return state;
}

} // namespace

TEST(SystemProxyQueue, AnApplyFollowedAtOnceByCloseRunsOnlyTheStop)
{
    FakeSystemProxy proxy;
    SystemProxyQueue queue(proxy);
    auto apply = queue.apply(State());
    auto close = queue.close();
    test::runTask(std::move(close));
    // The skipped apply must still finish its task, so that whoever awaits it is not left waiting.
    test::runTask(std::move(apply));
    EXPECT_EQ(proxy.calls, QStringList{QStringLiteral("stop")});
    EXPECT_TRUE(queue.closed());
}

TEST(SystemProxyQueue, JobsRunOneAfterAnotherInCallOrder)
{
    FakeSystemProxy proxy;
    SystemProxyQueue queue(proxy);
    auto first = queue.apply(State());
    auto second = queue.apply(State([](ProxyState &s) { s.isStart = false; }));
    auto third = queue.apply(State([](ProxyState &s) { s.systemProxy = false; }));
    auto fourth = queue.apply(State([](ProxyState &s) {
        s.port = 7891;
        s.bassDomain = {QStringLiteral("a"), QStringLiteral("b")};
    }));
    // Only the fourth task is awaited: jobs run in call order, so its end means that the three
    // before it have ended too.
    test::runTask(std::move(fourth));
    EXPECT_EQ(proxy.calls,
        (QStringList{QStringLiteral("start 7890 localhost"), QStringLiteral("stop"), QStringLiteral("stop"),
            QStringLiteral("start 7891 a,b")}));
}

TEST(SystemProxyQueue, AFailingJobIsLoggedAndTheChainGoesOn)
{
    test::LogCapture log;
    FakeSystemProxy proxy;
    SystemProxyQueue queue(proxy);
    proxy.failNext = true;
    auto failing = queue.apply(State());
    auto refused = queue.apply(State([](ProxyState &s) { s.port = 0; }));
    auto stop = queue.apply(State([](ProxyState &s) { s.isStart = false; }));
    test::runTask(std::move(stop));
    // Each of the three calls reaches the proxy: neither the exception nor the false result holds
    // up the jobs behind it.
    EXPECT_EQ(proxy.calls.size(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("update system proxy failed: networksetup exited with 1")));
    // The line without a reason comes from the job with port 0, where the fake returned false and
    // there was no exception text to add.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[APP] update system proxy failed")));
}

TEST(SystemProxyQueue, TheEnvironmentCommandNamesTheLocalPort)
{
    EXPECT_EQ(proxyEnvCommand(7890), QStringLiteral("export all_proxy=http://127.0.0.1:7890"));
}
