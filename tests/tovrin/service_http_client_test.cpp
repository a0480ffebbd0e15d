#include "service_fixture.h"

#include "common/net/http_overrides.h"
#include "common/net/request.h"
#include "tovrin/service_http_client.h"

namespace tovrin {
namespace {

using test::runTask;

/// A running proxy whose mixed port is the stand-in service.
class ProxyAtPort final : public ProxyLookupReader {
public:
    explicit ProxyAtPort(int port, bool running)
        : port_(port)
        , running_(running)
    {
    }
    [[nodiscard]] bool isProxyRunning() const override { return running_; }
    [[nodiscard]] QStringList inboundCredentials() const override { return {}; }
    [[nodiscard]] int mixedPort() const override { return port_; }

private:
    int port_;
    bool running_;
};

class ServiceHttpClientTest : public test::ServiceFixture {
public:
    void TearDown() override
    {
        request().setReader(nullptr);
        ServiceFixture::TearDown();
    }
};

TEST_F(ServiceHttpClientTest, FollowsTheDownloadClientsProxyRules)
{
    ServiceHttpClient client(std::chrono::seconds(5), std::chrono::seconds(5), {{"X-Tovrin-Client", "t"}});
    const QString address = QStringLiteral("http://tovrin-service.invalid/edge-a/api/v1/guest/comm/config");

    // While the proxy runs, the service is reached through its mixed port:
    // the stand-in receives the whole address as a proxy does.
    request().setReader(std::make_shared<ProxyAtPort>(service_->port(), true));
    try {
        (void)runTask(client.send("GET", address));
        ADD_FAILURE() << "the stand-in is no proxy and answers 404";
    } catch (const HttpFailure &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::badResponse);
    }
    EXPECT_EQ(seen(), QStringList{"GET " + address});

    // Stopped: straight to the host, which does not exist (unless the
    // environment names a proxy of its own).
    service_->clearRequests();
    if (!qEnvironmentVariableIsEmpty("http_proxy") || !qEnvironmentVariableIsEmpty("HTTP_PROXY")) {
        GTEST_SKIP() << "the environment names a proxy";
    }
    request().setReader(std::make_shared<ProxyAtPort>(service_->port(), false));
    try {
        (void)runTask(client.send("GET", address));
        ADD_FAILURE() << "an invalid host answered";
    } catch (const HttpFailure &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::hostLookup);
    }
    EXPECT_TRUE(seen().isEmpty());

    // 127.0.0.1 always goes direct.
    request().setReader(std::make_shared<ProxyAtPort>(1, true));
    try {
        (void)runTask(client.send("GET", origin() + "/edge-a/api/v1/guest/comm/config"));
        ADD_FAILURE() << "a wrong client token was accepted";
    } catch (const HttpFailure &failure) {
        EXPECT_EQ(failure.statusCode(), 400) << "straight from the stand-in";
    }
}

TEST_F(ServiceHttpClientTest, TheReceiveLimitEndsASilentAnswer)
{
    ServiceHttpClient client(std::chrono::seconds(5), std::chrono::milliseconds(200), {});
    fault("/bucket-a/config.json", "slow", {{"delay_ms", 3000}});
    try {
        (void)runTask(client.send("GET", origin() + "/bucket-a/config.json"), std::chrono::seconds(2));
        ADD_FAILURE() << "answered";
    } catch (const HttpFailure &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::timeout);
        EXPECT_FALSE(failure.detail().contains(u"127.0.0.1"));
    }
}

} // namespace
} // namespace tovrin
