#include "models/proxy_state.h"
#include "models/selected_proxy_state.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(ProxyState, TextFormNamesTheBypassListBassDomain)
{
    const ProxyState state{true, false, {QStringLiteral("localhost"), QStringLiteral("*.lan")}, 7890};
    EXPECT_EQ(state.toString(),
        QStringLiteral("ProxyState(isStart: true, systemProxy: false, bassDomain: [localhost, *.lan], port: 7890)"));
}

TEST(ProxyState, EqualityAndHashFollowEveryFieldInOrder)
{
    const ProxyState a{true, true, {QStringLiteral("a"), QStringLiteral("b")}, 1};
    ProxyState b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.bassDomain = {QStringLiteral("b"), QStringLiteral("a")};
    EXPECT_NE(a, b);
    EXPECT_NE((SystemProxySelectorState{true, {}}), (SystemProxySelectorState{false, {}}));
}

TEST(SelectedProxyState, MadeWithOnlyANameIsNoGroupAndHasNoTestUrl)
{
    const SelectedProxyState state{QStringLiteral("HK 01")};
    EXPECT_FALSE(state.group);
    EXPECT_EQ(state.testUrl, std::nullopt);
    EXPECT_EQ(state.toString(), QStringLiteral("SelectedProxyState(proxyName: HK 01, group: false, testUrl: null)"));
}
