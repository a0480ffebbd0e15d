#include "common/net/http_overrides.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

class FakeReader : public ProxyLookupReader {
public:
    bool running = false;
    QStringList credentials;
    int port = 7890;
    bool isProxyRunning() const override { return running; }
    QStringList inboundCredentials() const override { return credentials; }
    int mixedPort() const override { return port; }
};

QProcessEnvironment environment(std::initializer_list<std::pair<const char *, const char *>> values)
{
    QProcessEnvironment env;
    for (const auto &[name, value] : values) {
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    return env;
}

TEST(FindProxyForReader, ChoosesByHostAndProxyState)
{
    FakeReader reader;
    const QUrl remote(QStringLiteral("https://sub.example.com/x"));
    const QUrl loopback(QStringLiteral("http://127.0.0.1:9090/x"));
    const auto env = environment({{"https_proxy", "http://corp:3128/"}});

    EXPECT_EQ(PondrelHttpOverrides::findProxyForReader(reader, remote, env), QStringLiteral("PROXY corp:3128"));
    EXPECT_EQ(
        PondrelHttpOverrides::findProxyForReader(reader, remote, QProcessEnvironment()), QStringLiteral("DIRECT"));

    reader.running = true;
    EXPECT_EQ(PondrelHttpOverrides::findProxyForReader(reader, remote, env), QStringLiteral("PROXY localhost:7890"));
    EXPECT_EQ(PondrelHttpOverrides::findProxyForReader(reader, loopback, env), QStringLiteral("DIRECT"));

    reader.credentials = {QStringLiteral("u:p"), QStringLiteral("v:q")};
    EXPECT_EQ(
        PondrelHttpOverrides::findProxyForReader(reader, remote, env), QStringLiteral("PROXY u:p@localhost:7890"));
}

TEST(FindProxyFromEnvironment, ReadsTheUsualVariables)
{
    struct Case {
        const char *url;
        QProcessEnvironment env;
        const char *rule;
    };
    const Case cases[] = {
        {"http://a.example/", environment({{"http_proxy", "proxy:8080"}}), "PROXY proxy:8080"},
        {"http://a.example/", environment({{"HTTP_PROXY", "http://proxy"}}), "PROXY proxy:1080"},
        {"http://a.example/", environment({{"http_proxy", "low:1"}, {"HTTP_PROXY", "up:2"}}), "PROXY low:1"},
        {"https://a.example/", environment({{"http_proxy", "proxy:8080"}}), "DIRECT"},
        {"https://a.example/", environment({{"https_proxy", "[::1]"}}), "PROXY [::1]:1080"},
        {"https://a.example/", environment({{"https_proxy", "p:1"}, {"no_proxy", "other, example"}}), "DIRECT"},
        {"https://a.example/", environment({{"https_proxy", "p:1"}, {"no_proxy", "other"}}), "PROXY p:1"},
        {"https://a.example/", environment({{"https_proxy", "  "}}), "DIRECT"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PondrelHttpOverrides::findProxyFromEnvironment(QUrl(QString::fromLatin1(c.url)), c.env),
            QString::fromLatin1(c.rule))
            << c.url;
    }
}

TEST(ProxyForRule, ReadsTheFirstEntry)
{
    const QNetworkProxy withUser = PondrelHttpOverrides::proxyForRule(QStringLiteral("PROXY u:p@localhost:7890"));
    EXPECT_EQ(withUser.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(withUser.hostName(), QStringLiteral("localhost"));
    EXPECT_EQ(withUser.port(), 7890);
    EXPECT_EQ(withUser.user(), QStringLiteral("u"));
    EXPECT_EQ(withUser.password(), QStringLiteral("p"));

    const QNetworkProxy v6 = PondrelHttpOverrides::proxyForRule(QStringLiteral("PROXY [::1]:1080; DIRECT"));
    EXPECT_EQ(v6.hostName(), QStringLiteral("::1"));
    EXPECT_EQ(v6.port(), 1080);

    for (const char *rule : {"DIRECT", "", "PROXY nohost", "PROXY host:0", "PROXY host:99999"}) {
        EXPECT_EQ(PondrelHttpOverrides::proxyForRule(QString::fromLatin1(rule)).type(), QNetworkProxy::NoProxy) << rule;
    }
}

} // namespace
} // namespace tovrin
