/*
 * Checks how the provider container's state becomes a proxy rule for HTTP requests. The fixture's
 * setters write to the container's notifiers, `ContainerProxyReader` follows them and keeps a
 * snapshot, and `rule` asks `findProxyForReader` for the text that results. A table covers the
 * rules, one test reads snapshots from a worker thread while they are being replaced, and the last
 * follows single changes through to the snapshot.
 */
#include "manager/bootstrap/http_policy_reader.h"
#include "providers/app.h"
#include "providers/config.h"

#include <QProcessEnvironment>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace tovrin {
namespace {

/// The run's state as the HTTP rules read it, changed through its notifiers.
class HttpPolicyFixture : public ::testing::Test {
protected:
    HttpPolicyFixture()
        : container(buildConfigOverrides(Config{}))
        , reader(ContainerProxyReader::follow(container))
    {
    }

    void setRunning(bool running)
    {
        // Running means that a run time is present; the 1 is just some value, and an empty
        // optional means stopped.
        container.notifier(runTimeProvider).set(running ? std::optional<std::int64_t>(1) : std::nullopt);
    }
    void setSuspended(bool suspended)
    {
        // Suspension is a match between the current network and the excluded list. The list is the
        // same in both cases, so the current name alone decides: `Cafe` matches and `Home` does
        // not.
        container.notifier(excludeSSIDsProvider).set(QStringList{QStringLiteral("Cafe")});
        container.notifier(currentSSIDProvider)
            .set(suspended ? std::optional(QStringLiteral("Cafe")) : std::optional(QStringLiteral("Home")));
    }
    void setAuthentication(bool enabled, const QString &user)
    {
        // Changes a copy of the current settings and stores it whole, so the other network
        // settings keep their values.
        NetworkProps network = container.read(networkSettingProvider);
        network.authentication.enable = enabled;
        network.authentication.username = user;
        network.authentication.password = QStringLiteral("pw");
        container.notifier(networkSettingProvider).set(network);
    }
    [[nodiscard]] QString rule(const char *url) const
    {
        // Starts empty instead of copying the system's environment, so proxy variables on the test
        // machine cannot change the expected rule.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("https_proxy"), QStringLiteral("http://envproxy:3128"));
        return PondrelHttpOverrides::findProxyForReader(*reader, QUrl(QString::fromLatin1(url)), environment);
    }

    // Must stay above `reader`, which is built from it in the constructor's initializer list.
    ProviderContainer container;
    std::shared_ptr<ContainerProxyReader> reader;
};

struct HttpPolicyCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    bool running;
    bool suspended;
    bool authentication;
    const char *user;
    const char *url;
    const char *expected;
};

class HttpPolicyRuleTest : public HttpPolicyFixture, public ::testing::WithParamInterface<HttpPolicyCase> { };

TEST_P(HttpPolicyRuleTest, FollowsTheRunningState)
{
    const HttpPolicyCase &row = GetParam();
    // Each row sets all three states, so none of them relies on a provider's default.
    setRunning(row.running);
    setSuspended(row.suspended);
    setAuthentication(row.authentication, QString::fromLatin1(row.user));
    EXPECT_EQ(rule(row.url), QString::fromLatin1(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Rules, HttpPolicyRuleTest,
    ::testing::Values(HttpPolicyCase{"loopbackDirect", true, false, false, "", "https://127.0.0.1:9090/x", "DIRECT"},
        HttpPolicyCase{"localhostProxied", true, false, false, "", "https://localhost/x", "PROXY localhost:7890"},
        HttpPolicyCase{"runningNoAuth", true, false, false, "", "https://example.com/", "PROXY localhost:7890"},
        HttpPolicyCase{"runningAuthNoUser", true, false, true, "", "https://example.com/", "PROXY localhost:7890"},
        HttpPolicyCase{"runningAuth", true, false, true, "me", "https://example.com/", "PROXY me:pw@localhost:7890"},
        HttpPolicyCase{"stoppedEnvironment", false, false, false, "", "https://example.com/", "PROXY envproxy:3128"},
        HttpPolicyCase{"suspendedEnvironment", true, true, false, "", "https://example.com/", "PROXY envproxy:3128"}),
    [](const auto &info) { return std::string(info.param.name); });

// The network layer may ask off the UI thread: while the UI thread flips
// the running state back and forth, every snapshot a worker takes is one
// whole state, never the running flag of one and the port of the other.
TEST_F(HttpPolicyFixture, AWorkerThreadNeverSeesAMixedSnapshot)
{
    // The two states differ in running flag, port and credentials, so a mixture such as running
    // with port 7890 equals neither and is counted.
    HttpPolicySnapshot stopped;
    stopped.mixedPort = 7890;
    HttpPolicySnapshot running;
    running.running = true;
    running.mixedPort = 7891;
    running.credentials = {QStringLiteral("me:pw")};
    std::atomic<bool> done = false;
    std::atomic<int> mixed = 0;
    std::atomic<int> reads = 0;
    // The worker reads through this second owner of the reader, not through the fixture's member.
    const std::shared_ptr<ContainerProxyReader> shared = reader;
    QThread *worker = QThread::create([&] {
        while (!done.load()) {
            const HttpPolicySnapshot seen = shared->snapshot();
            if (!(seen == stopped || seen == running)) {
                ++mixed;
            }
            ++reads;
        }
    });
    // Comes before the worker starts: the snapshot built from the container might equal neither
    // state and would be counted as mixed.
    reader->update(stopped);
    worker->start();
    // At least 20000 flips, and more until the worker has read 1000 times, so a thread that is
    // scheduled late still overlaps with the updates.
    for (int flip = 0; flip < 20000 || reads.load() < 1000; ++flip) {
        reader->update(flip % 2 == 0 ? running : stopped);
    }
    done = true;
    // Waiting first matters twice: a QThread must not be deleted while it runs, and `mixed` is
    // final once the worker has ended.
    worker->wait();
    delete worker;
    EXPECT_EQ(mixed.load(), 0);
}

// The container's changes reach the snapshot as they happen.
TEST_F(HttpPolicyFixture, TheSnapshotFollowsTheContainer)
{
    EXPECT_FALSE(reader->snapshot().running);
    setRunning(true);
    EXPECT_TRUE(reader->isProxyRunning());
    // The run time is still set here, so it is the suspension alone that turns the answer to
    // false.
    setSuspended(true);
    EXPECT_FALSE(reader->isProxyRunning());
    AppSettingProps app = container.read(appSettingProvider);
    app.checkCertificate = false;
    container.notifier(appSettingProvider).set(app);
    EXPECT_FALSE(reader->checkCertificate());
}

} // namespace
} // namespace tovrin
