#include "service_fixture.h"

#include "common/net/http_overrides.h"
#include "common/net/request.h"
#include "tovrin/service_http_client.h"

#include "support/endless_body_server.h"
#include "support/gzip_bodies.h"
#include "support/peak_memory.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <memory>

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

/// @brief A server on 127.0.0.1 that answers every request with a head and
/// then sends its body in pieces, one every `interval`.
class PiecemealServer : public QObject {
public:
    PiecemealServer(QByteArray head, QByteArray piece, int pieces, std::chrono::milliseconds interval)
        : head_(std::move(head))
        , piece_(std::move(piece))
        , pieces_(pieces)
        , interval_(interval)
    {
        // Port 0 lets the system choose a free port, which url() then reads back from the server.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }

    [[nodiscard]] QString url() const { return QStringLiteral("http://127.0.0.1:%1/doc").arg(server_.serverPort()); }

private:
    void answer(QTcpSocket *socket)
    {
        socket->readAll();
        // A request may arrive in several reads, each raising readyRead. The property marks the
        // socket after the first one, so the head is sent once and one timer runs per connection.
        if (socket->property("answered").toBool()) {
            return;
        }
        socket->setProperty("answered", true);
        socket->write(head_);
        // The timer is the socket's child and ends with it, so no piece is written to a deleted
        // socket. The first piece leaves one interval after the head.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
            socket->write(piece_);
            // The count is raised before the test, so one piece means a single tick: write, stop,
            // close. disconnectFromHost() still sends what is waiting in the socket before it
            // closes.
            if (++*sent >= pieces_) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(interval_);
    }

    QByteArray head_;
    QByteArray piece_;
    int pieces_;
    std::chrono::milliseconds interval_;
    QTcpServer server_;
};

class ServiceHttpClientTest : public test::ServiceFixture {
public:
    void TearDown() override
    {
        // Cleared before the base class stops the service, so that no later test is routed through
        // this test's proxy.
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
    // The 200 ms receive limit must end the call long before the 3000 ms answer. The 2 s given to
    // runTask lies between the two, so waiting for the answer itself would not pass.
    ServiceHttpClient client(std::chrono::seconds(5), std::chrono::milliseconds(200), {});
    fault("/bucket-a/config.json", "slow", {{"delay_ms", 3000}});
    try {
        (void)runTask(client.send("GET", origin() + "/bucket-a/config.json"), std::chrono::seconds(2));
        ADD_FAILURE() << "answered";
    } catch (const HttpFailure &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::timeout);
        EXPECT_EQ(failure.detail(), "no answer within the receive limit");
    }
}

TEST_F(ServiceHttpClientTest, AClientThatGoesWhileARequestWaitsEndsItAsCancelled)
{
    // Its network manager takes the running reply with it, and Qt signals no
    // end then: the request still ends, or its frame and its caller's stay.
    fault("/bucket-a/config.json", "slow", {{"delay_ms", 5000}});
    auto client = std::make_unique<ServiceHttpClient>(
        std::chrono::seconds(10), std::chrono::seconds(10), ServiceHttpClient::Headers{});
    QCoro::Task<HttpResponse> sending = client->send("GET", origin() + "/bucket-a/config.json");
    ASSERT_TRUE(test::waitUntil([&] { return !seen().isEmpty(); }));
    client.reset();
    try {
        (void)runTask(std::move(sending), std::chrono::seconds(2));
        // The answer would take 5 s and the client's own limits are 10 s, so an end within 2 s can
        // only come from the client's destruction.
        ADD_FAILURE() << "answered";
    } catch (const HttpFailure &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::cancelled);
    }
}

TEST_F(ServiceHttpClientTest, AnAnswerThatDripsPastTheTotalLimitFails)
{
    // Every byte comes well within the receive limit; the whole never does.
    PiecemealServer server("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "x", 1000, std::chrono::milliseconds(20));
    ServiceHttpClient client(std::chrono::milliseconds(200), std::chrono::milliseconds(300), {});
    EXPECT_EQ(client.totalLimit(), std::chrono::milliseconds(500));
    try {
        (void)runTask(client.send("GET", server.url()), std::chrono::seconds(10));
        ADD_FAILURE() << "answered";
    } catch (const HttpFailure &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::timeout);
        EXPECT_EQ(failure.detail(), "no complete answer within the total limit");
    }
}

TEST_F(ServiceHttpClientTest, TheTotalLimitIsAtMostThirtySeconds)
{
    // The sum would be 25 + 25 = 50 s, so the 30 s ceiling decides.
    const ServiceHttpClient client(std::chrono::seconds(25), std::chrono::seconds(25), {});
    EXPECT_EQ(client.totalLimit(), std::chrono::seconds(30));
}

TEST_F(ServiceHttpClientTest, AnAnswerLargerThanTheBodyCapFails)
{
    // Nine pieces of 1 MiB are 9437184 bytes, one piece more than the cap of 8388608. The
    // announced case states that size in its head; the unannounced one gives no length, so only
    // counting the received bytes can reveal it.
    constexpr int pieces = 9;
    const QByteArray mebibyte(1024 * 1024, 'x');
    const struct {
        const char *name;
        QByteArray head;
    } cases[] = {
        {"announced",
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(pieces * mebibyte.size()) + "\r\n\r\n"},
        {"unannounced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PiecemealServer server(c.head, mebibyte, pieces, std::chrono::milliseconds(1));
        ServiceHttpClient client(std::chrono::seconds(5), std::chrono::seconds(5), {});
        EXPECT_EQ(client.bodyCap(), 8 * 1024 * 1024);
        try {
            (void)runTask(client.send("GET", server.url()), std::chrono::seconds(20));
            ADD_FAILURE() << "answered";
        } catch (const HttpFailure &failure) {
            EXPECT_EQ(failure.kind(), HttpFailureKind::unknown);
            EXPECT_EQ(failure.detail(), "the answer is larger than the body limit");
        }
    }
}

TEST_F(ServiceHttpClientTest, AnEndlessBodyStopsAtTheCapHoldingLessThanTwiceIt)
{
    using Coding = test::EndlessBodyServer::Coding;
    for (const Coding coding : {Coding::plain, Coding::gzip}) {
        SCOPED_TRACE(coding == Coding::gzip ? "gzip" : "plain");
        test::EndlessBodyServer server(coding);
        ServiceHttpClient client(std::chrono::seconds(10), std::chrono::seconds(20), {});
        ASSERT_EQ(client.bodyCap(), 8 * 1024 * 1024);
        // Measuring starts after the server and client are built, so their setup is not part of
        // the growth.
        test::PeakMemory memory;
        if (!memory.start()) {
            // The skip leaves the test at once, so the remaining codings are not tried either.
            GTEST_SKIP() << "this system offers no measure of peak memory";
        }
        try {
            (void)runTask(client.send("GET", server.url()), std::chrono::seconds(40));
            ADD_FAILURE() << "answered";
        } catch (const HttpFailure &failure) {
            // The cap ended it, not a time limit.
            EXPECT_EQ(failure.kind(), HttpFailureKind::unknown);
            EXPECT_EQ(failure.detail(), "the answer is larger than the body limit");
        }
        const long long growth = memory.growth();
        // Compressed, the cap counts what the bytes on the wire decode to.
        EXPECT_GT(server.decodedSent(), client.bodyCap());
        // With a cap of 8388608 bytes the growth must stay under 16777216. The body has no end, so
        // a client that kept reading past the cap would go beyond this.
        EXPECT_LT(growth, 2 * client.bodyCap()) << "sent " << server.sent() << ", decoded " << server.decodedSent();
        RecordProperty(coding == Coding::gzip ? "gzip_growth" : "plain_growth", std::to_string(growth));
    }
}

TEST_F(ServiceHttpClientTest, CompressedAnswersArriveDecoded)
{
    // The text has 12 bytes, so the decoded answer is 6000 bytes of repeats, which gzip makes much
    // shorter. A body passed on undecoded could not equal it.
    const QByteArray answer = QByteArray(R"({"plans":[]})").repeated(500);
    const QByteArray gzip = test::gzipped(answer);
    PiecemealServer server(
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(gzip.size()) + "\r\n\r\n",
        gzip, 1, std::chrono::milliseconds(1));
    ServiceHttpClient client(std::chrono::seconds(10), std::chrono::seconds(20), {});
    EXPECT_EQ(runTask(client.send("GET", server.url())).body, answer);
}

// An answer whose connection closes inside its compressed body, with no
// length to hold it to, is taken by the network layer as whole: the client
// fails it as a lost connection instead of passing on half an answer.
TEST_F(ServiceHttpClientTest, AnAnswerCutShortIsALostConnectionNotAWholeAnswer)
{
    const QByteArray gzip = test::gzipped(QByteArray(R"({"plans":[]})").repeated(500));
    // The head gives no length on purpose: with one, the missing half would show as a shortfall.
    // Here the close is the only sign of the end, and the unfinished gzip data must tell the
    // client that the answer was cut.
    PiecemealServer server("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n",
        gzip.left(gzip.size() / 2), 1, std::chrono::milliseconds(1));
    ServiceHttpClient client(std::chrono::seconds(10), std::chrono::seconds(20), {});
    try {
        (void)runTask(client.send("GET", server.url()));
        ADD_FAILURE() << "half an answer was taken as whole";
    } catch (const HttpFailure &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::connection);
    }
}

} // namespace
} // namespace tovrin
