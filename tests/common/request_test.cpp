/*
 * Runs real downloads through the HTTP client, mostly against small servers on the loopback
 * address, and checks both what the caller gets back and what the server saw. A test gives a
 * server a handler that turns a request into a canned reply, asks a Request for an address, and
 * lets runTask wait for the coroutine to end. Where a download has to fail, failureOf turns the
 * thrown HttpFailure into a value whose kind, status and detail can be compared. The redirect and
 * user agent rules are also checked as plain functions, with no network involved.
 */
#include "base/app_version.h"
#include "base/url_ext.h"
#include "common/net/request.h"

#include "common/local_http_server.h"
#include "support/endless_body_server.h"
#include "support/gzip_bodies.h"
#include "support/log_capture.h"
#include "support/peak_memory.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <memory>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::CannedReply;
using test::httpResponse;
using test::LocalHttpServer;
using test::runTask;
using test::SeenRequest;

// Fills only the reply bytes, so the other fields of CannedReply keep their defaults. Tests that
// need a late answer spell the reply out, as in {httpResponse(200, "late"), 3000}.
CannedReply ok(const QByteArray &body = "ok")
{
    return {httpResponse(200, body)};
}

// Answers with the same text on each call, so a test can tell a header that comes from this source
// from the client's own default.
class FixedUa : public GlobalStateUa {
public:
    explicit FixedUa(QString ua)
        : ua_(std::move(ua))
    {
    }
    QString ua() const override { return ua_; }

private:
    QString ua_;
};

// Keeps its answers in public fields that a test sets through its own shared pointer, while the
// client reads them through the three overrides.
class RunningProxyReader : public ProxyLookupReader {
public:
    bool running = true;
    // Entries have the form "name:password"; "alice:wonder" is expected to arrive at the proxy as
    // the Base64 text of that whole string.
    QStringList credentials;
    // The tests that use this reader replace the default, either with the port of a local server
    // or with one where a connection has to fail.
    int port = 7890;
    bool isProxyRunning() const override { return running; }
    QStringList inboundCredentials() const override { return credentials; }
    int mixedPort() const override { return port; }
};

// Catches HttpFailure alone. Another exception, such as UrlFormatError or the TaskTimeout of
// runTask, passes through and fails the calling test by itself.
HttpFailure failureOf(Request &client, const QString &url)
{
    try {
        runTask(client.getFileResponseForUrl(url));
    } catch (const HttpFailure &failure) {
        return failure;
    }
    // The fatal assertions of GoogleTest work only in functions that return void, so this records
    // a failure and goes on. The value returned below merely satisfies the signature: a caller
    // that expects the kind unknown still fails because of this record.
    ADD_FAILURE() << "download of " << url.toStdString() << " did not fail with HttpFailure";
    return HttpFailure(HttpFailureKind::unknown);
}

// User information must be cut out of the address, percent-decoded and sent as a Basic header. For
// "user:p%40ss" the header holds the Base64 form of "user:p@ss", while the path and query reach
// the server unchanged.
TEST(Request, UserInformationBecomesBasicHeaderAndLeavesTheUrl)
{
    struct Case {
        const char *userInfo;
        const char *credentials;
    };
    const Case cases[] = {
        {"user:p%40ss", "user:p@ss"}, // encoded "@" in the password
        {"me@mail.com:pw", "me@mail.com:pw"}, // bare "@" in the user name
        {"us%zzer:pw", "us%zzer:pw"}, // bad escape stays as it is
        {"user%3Aname:pa%3Ass", "user:name:pa:ss"}, // split at ":" before decoding
        {"%E4%B8%AD:x", "\xE4\xB8\xAD:x"},
    };
    // Each case gets a fresh server, so the request count and first() below speak of that case
    // alone.
    for (const Case &c : cases) {
        LocalHttpServer server([](const SeenRequest &) { return ok(); });
        Request client;
        // The second arg() replaces the lowest numbered marker left, which is %2 here, since "%40"
        // and "%3A" in the user information count as markers 40 and 3. An escape such as "%2F" in
        // a new case would count as marker 2 and be replaced by the port too.
        const QString url = QStringLiteral("http://%1@127.0.0.1:%2/sub?token=1")
                                .arg(QString::fromUtf8(c.userInfo))
                                .arg(server.port());
        const HttpResponse response = runTask(client.getFileResponseForUrl(url));
        // The server never asks for credentials, so a single request proves that the header goes
        // out with the first attempt and not as the reply to a 401.
        ASSERT_EQ(server.requests().size(), 1) << c.userInfo;
        const SeenRequest &seen = server.requests().first();
        EXPECT_EQ(seen.headers.value("authorization"), "Basic " + QByteArray(c.credentials).toBase64()) << c.userInfo;
        EXPECT_EQ(seen.target, "/sub?token=1") << c.userInfo;
        EXPECT_FALSE(seen.headers.value("host").contains('@')) << c.userInfo;
        // The address reported back to the caller is held to the same rule, so credentials cannot
        // travel on through the response.
        EXPECT_FALSE(response.url.contains(u'@')) << c.userInfo;
    }
}

TEST(Request, UrlWithoutUserInformationSendsNoAuthorization)
{
    LocalHttpServer server([](const SeenRequest &) { return ok("body"); });
    Request client;
    const HttpResponse response = runTask(client.getFileResponseForUrl(server.url(QStringLiteral("/a"))));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "body");
    EXPECT_FALSE(server.requests().first().headers.contains("authorization"));
}

TEST(Request, StatusOutsideSuccessIsBadResponseWithStatus)
{
    // Has to exist before the download starts, as the checks at the end look for the line written
    // when it fails.
    test::LogCapture log;
    LocalHttpServer server(
        [](const SeenRequest &) { return CannedReply{httpResponse(404, "missing", {"X-Reason: gone"})}; });
    Request client;
    const HttpFailure failure = failureOf(client, server.url(QStringLiteral("/sub?token=secret")));
    EXPECT_EQ(failure.kind(), HttpFailureKind::badResponse);
    EXPECT_EQ(failure.statusCode(), 404);
    // A bad status still carries the whole answer, so callers can read its headers and body. The
    // header was sent as "X-Reason" and is found as "x-reason".
    ASSERT_TRUE(failure.response().has_value());
    EXPECT_EQ(failure.response()->header("x-reason"), "gone");
    EXPECT_EQ(failure.response()->body, "missing");
    // The short form names the kind and the status but no address, which keeps the token in the
    // query out of the log line checked next.
    EXPECT_EQ(compactError(failure), QStringLiteral("HttpFailure(badResponse, HTTP 404)"));
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("[APP] getFileResponseForUrl error HttpFailure(badResponse, HTTP 404)")))
        << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
}

// Both download methods fail in the same way, but the log line must start with the method that the
// caller used.
TEST(Request, TextDownloadLogsUnderItsOwnName)
{
    test::LogCapture log;
    LocalHttpServer server([](const SeenRequest &) { return CannedReply{httpResponse(500, "")}; });
    Request client;
    EXPECT_THROW(runTask(client.getTextResponseForUrl(server.url(QStringLiteral("/")))), HttpFailure);
    EXPECT_TRUE(log.contains(QStringLiteral("getTextResponseForUrl error HttpFailure(badResponse, HTTP 500)")));
}

// The reply is held back for 3000 ms and the limit is 300 ms. Staying under 2500 ms shows that the
// limit ended the wait and not the reply, with room left for a slow machine.
TEST(Request, SlowResponseTimesOutAtTheLimit)
{
    LocalHttpServer server([](const SeenRequest &) { return CannedReply{httpResponse(200, "late"), 3000}; });
    Request client;
    // Checks the default before it is replaced, so a changed default shows up here.
    EXPECT_EQ(client.timeLimit(), std::chrono::seconds(20));
    client.setTimeLimit(std::chrono::milliseconds(300));
    QElapsedTimer clock;
    clock.start();
    const HttpFailure failure = failureOf(client, server.url(QStringLiteral("/slow")));
    EXPECT_EQ(failure.kind(), HttpFailureKind::timeout);
    EXPECT_EQ(compactError(failure), QStringLiteral("HttpFailure(timeout)"));
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST(Request, AClientThatGoesWhileADownloadWaitsEndsItAsCancelled)
{
    // Its network manager takes the running reply with it, and Qt signals no
    // end then: the download still ends, or its frame and its caller's stay.
    LocalHttpServer server([](const SeenRequest &) { return CannedReply{httpResponse(200, "late"), 5000}; });
    auto client = std::make_unique<Request>();
    // A QCoro task runs as soon as it is called, so the request is already under way before
    // anything waits for the task.
    QCoro::Task<HttpResponse> download = client->getFileResponseForUrl(server.url(QStringLiteral("/slow")));
    // The client may go only after the server has seen the request; otherwise the test would cover
    // a download that had not yet reached the server.
    ASSERT_TRUE(test::waitUntil([&] { return !server.requests().isEmpty(); }));
    client.reset();
    // The wait of two seconds is shorter than the reply's delay of five. A download that never
    // ended would therefore surface as a TaskTimeout, which this handler does not catch.
    try {
        (void)runTask(std::move(download), std::chrono::seconds(2));
        ADD_FAILURE() << "answered";
    } catch (const HttpFailure &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::cancelled);
    }
}

TEST(Request, RefusedConnectionIsConnectionFailure)
{
    quint16 port = 0;
    {
        // Listening on port 0 lets the system choose a free port. The probe closes at the end of
        // this block, so nothing accepts connections on that port when the client tries it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    Request client;
    const HttpFailure failure = failureOf(client, QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    EXPECT_EQ(failure.kind(), HttpFailureKind::connection);
}

TEST(Request, GlobalUserAgentIsSentWhenSet)
{
    LocalHttpServer server([](const SeenRequest &) { return ok(); });
    Request client;
    // No source is set yet, so this request shows the default header, built from the application's
    // version.
    runTask(client.getFileResponseForUrl(server.url(QStringLiteral("/"))));
    // The version is the build's, never empty.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(appVersion()).hasMatch())
        << appVersion().toStdString();
    EXPECT_EQ(server.requests().last().headers.value("user-agent"),
        QStringLiteral("TovrinVPN/v%1 clash-verge Platform/macos").arg(appVersion()).toUtf8());

    // The source is replaced on a client that has already been used, and the next request must
    // follow it. The server has seen two requests by then, hence last() and not first().
    client.setUserAgentSource(std::make_shared<FixedUa>(QStringLiteral("clash.meta/1.18")));
    runTask(client.getFileResponseForUrl(server.url(QStringLiteral("/"))));
    EXPECT_EQ(server.requests().last().headers.value("user-agent"), "clash.meta/1.18");
}

// The first argument wins once surrounding spaces are removed: "  custom/1 " gives "custom/1".
// Blank or null text falls back to the second argument.
TEST(Request, UserAgentRule)
{
    EXPECT_EQ(globalStateUa(QStringLiteral("  custom/1 "), QStringLiteral("own")), QStringLiteral("custom/1"));
    EXPECT_EQ(globalStateUa(QStringLiteral("   "), QStringLiteral("own")), QStringLiteral("own"));
    EXPECT_EQ(globalStateUa(QString(), QStringLiteral("own")), QStringLiteral("own"));
}

TEST(Request, RunningProxyCarriesRemoteRequestsWithItsCredentials)
{
    // The local server plays the core's mixed port: it demands credentials first.
    LocalHttpServer proxy([](const SeenRequest &seen) {
        if (!seen.headers.contains("proxy-authorization")) {
            return CannedReply{httpResponse(407, "", {"Proxy-Authenticate: Basic realm=\"core\""}, true), 0, true};
        }
        return ok("through proxy");
    });
    auto reader = std::make_shared<RunningProxyReader>();
    reader->port = proxy.port();
    reader->credentials = {QStringLiteral("alice:wonder")};
    Request client;
    client.setReader(reader);
    // Names under .test are reserved and belong to no real host, so the answer can only have come
    // through the proxy.
    const HttpResponse response = runTask(client.getFileResponseForUrl(QStringLiteral("http://subscription.test/sub")));
    EXPECT_EQ(response.body, "through proxy");
    // The proxy may see an attempt without credentials first, so the last request is the one to
    // look at.
    const SeenRequest &last = proxy.requests().last();
    // A plain HTTP request sent to a proxy carries the full address as its target, where a direct
    // one would carry just "/sub".
    EXPECT_EQ(last.target, "http://subscription.test/sub");
    EXPECT_EQ(last.headers.value("proxy-authorization"), "Basic " + QByteArray("alice:wonder").toBase64());
}

TEST(Request, SecureRequestsTunnelThroughTheRunningProxyWithItsCredentials)
{
    // The tunnel is refused after the credentials were checked: what matters
    // here is the CONNECT the proxy saw.
    LocalHttpServer proxy([](const SeenRequest &seen) {
        if (!seen.headers.contains("proxy-authorization")) {
            return CannedReply{httpResponse(407, "", {"Proxy-Authenticate: Basic realm=\"core\""})};
        }
        return CannedReply{httpResponse(403, "")};
    });
    auto reader = std::make_shared<RunningProxyReader>();
    reader->port = proxy.port();
    reader->credentials = {QStringLiteral("alice:wonder")};
    Request client;
    client.setReader(reader);
    // With https the client first asks the proxy for a tunnel. The 403 denies it, so the download
    // fails before any TLS traffic starts.
    EXPECT_THROW(runTask(client.getFileResponseForUrl(QStringLiteral("https://subscription.test/sub"))), HttpFailure);
    ASSERT_FALSE(proxy.requests().isEmpty());
    const SeenRequest &last = proxy.requests().last();
    EXPECT_EQ(last.method, "CONNECT");
    // The address names no port, so the tunnel is requested for 443, the default of https.
    EXPECT_EQ(last.target, "subscription.test:443");
    EXPECT_EQ(last.headers.value("proxy-authorization"), "Basic " + QByteArray("alice:wonder").toBase64());
}

TEST(Request, LoopbackAddressGoesDirectEvenWhileTheProxyRuns)
{
    LocalHttpServer server([](const SeenRequest &) { return ok("direct"); });
    auto reader = std::make_shared<RunningProxyReader>();
    reader->port = 1; // nothing listens there: using the proxy would fail
    Request client;
    client.setReader(reader);
    EXPECT_EQ(runTask(client.getFileResponseForUrl(server.url(QStringLiteral("/")))).body, "direct");
    // A bare path as the target confirms the direct route, since a proxied request would show the
    // whole address.
    EXPECT_EQ(server.requests().first().target, "/");
}

// The chain is /start to /same on the first server, then to /final on the other one. The first
// server thus sees two requests and the other sees one.
TEST(Request, RedirectToAnotherServerDropsTheCredentials)
{
    LocalHttpServer other([](const SeenRequest &) { return ok("elsewhere"); });
    const QByteArray location = other.url(QStringLiteral("/final")).toUtf8();
    LocalHttpServer first([location](const SeenRequest &seen) {
        if (seen.target == "/start") {
            return CannedReply{httpResponse(302, "", {"Location: /same"})};
        }
        return CannedReply{httpResponse(301, "", {"Location: " + location})};
    });
    Request client;
    const HttpResponse response
        = runTask(client.getFileResponseForUrl(QStringLiteral("http://u:p@127.0.0.1:%1/start").arg(first.port())));
    EXPECT_EQ(response.body, "elsewhere");
    ASSERT_EQ(first.requests().size(), 2);
    EXPECT_TRUE(first.requests()[1].headers.contains("authorization")); // same server keeps them
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests()[0].headers.contains("authorization"));
}

// The first request is no redirect, so the server sees one request more than the limit. The 302
// that arrives once the limit is used up becomes the failure, with its status kept.
TEST(Request, EndlessRedirectsEndAsBadResponse)
{
    LocalHttpServer server(
        [](const SeenRequest &) { return CannedReply{httpResponse(302, "", {"Location: /again"})}; });
    Request client;
    const HttpFailure failure = failureOf(client, server.url(QStringLiteral("/")));
    EXPECT_EQ(failure.kind(), HttpFailureKind::badResponse);
    EXPECT_EQ(failure.statusCode(), 302);
    EXPECT_EQ(server.requests().size(), Request::kMaxRedirects + 1);
}

// Checks the decision about a single redirect without a server. The expected value holds the
// address to go to and whether authorization must be dropped; an empty one means that the redirect
// is not followed.
TEST(RedirectStep, FollowsOnlySafeRedirects)
{
    const QUrl https(QStringLiteral("https://a.example/sub"));
    const QUrl http(QStringLiteral("http://a.example/sub"));
    // Spares the table the conversion from a literal to the optional address that RedirectStep
    // holds.
    const auto to = [](const char *url) { return std::optional<QUrl>(QUrl(QString::fromLatin1(url))); };
    const struct {
        const char *name;
        QUrl current;
        int status;
        // Optional, so that a missing header and an empty one are separate cases; neither is
        // followed.
        std::optional<QByteArray> location;
        // Counts the redirects already followed. One below kMaxRedirects still allows this one,
        // while kMaxRedirects itself refuses it.
        int followed;
        RedirectStep expected;
    } cases[] = {
        {"same host keeps authorization", https, 302, "/next", 0, {to("https://a.example/next"), false}},
        {"other host drops authorization", https, 301, "https://b.example/x", 0, {to("https://b.example/x"), true}},
        {"other port drops authorization", https, 307, "https://a.example:8443/x", 0,
            {to("https://a.example:8443/x"), true}},
        {"upgrade to https is another origin", http, 308, "https://a.example/x", 0, {to("https://a.example/x"), true}},
        {"user information is removed", https, 303, "https://u:p@a.example/x", 0, {to("https://a.example/x"), false}},
        {"fifth redirect followed", https, 302, "/x", Request::kMaxRedirects - 1, {to("https://a.example/x"), false}},
        {"sixth redirect refused", https, 302, "/x", Request::kMaxRedirects, {}},
        {"https to http refused", https, 302, "http://a.example/x", 0, {}},
        {"file scheme refused", https, 302, "file:///etc/passwd", 0, {}},
        {"javascript scheme refused", http, 302, "javascript:alert(1)", 0, {}},
        {"ftp scheme refused", http, 302, "ftp://a.example/x", 0, {}},
        {"no host refused", http, 302, "http:///x", 0, {}},
        {"missing location", https, 302, std::nullopt, 0, {}},
        {"empty location", https, 302, "", 0, {}},
        {"not a redirect status", https, 200, "/x", 0, {}},
        {"not modified is no redirect", https, 304, "/x", 0, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(redirectStep(c.current, c.status, c.location, c.followed), c.expected) << c.name;
    }
}

TEST(Request, ABodyPastTheLimitFailsTheDownload)
{
    test::LogCapture log;
    LocalHttpServer server([](const SeenRequest &) { return ok(QByteArray(4096, 'x')); });
    Request client;
    EXPECT_EQ(client.bodyLimit(), 64 * 1024 * 1024);
    // A quarter of the 4096 bytes that the server sends, so the download has to fail.
    client.setBodyLimit(1024);
    const HttpFailure failure = failureOf(client, server.url(QStringLiteral("/big")));
    EXPECT_EQ(failure.kind(), HttpFailureKind::unknown);
    EXPECT_EQ(failure.detail(), QStringLiteral("the answer is larger than the limit of 1024 bytes"));

    // The limit is inclusive: a body of exactly 4096 bytes passes, as only a larger one is
    // refused.
    client.setBodyLimit(4096);
    EXPECT_EQ(runTask(client.getFileResponseForUrl(server.url(QStringLiteral("/big")))).body.size(), 4096);
}

// The server never finishes its body, so the client has to stop by itself, and it must do so
// without piling up data. Each coding runs with the default limit and with 4 MiB, where memory may
// grow by less than 8 MiB.
TEST(Request, AnEndlessBodyStopsAtTheLimitHoldingLessThanTwiceIt)
{
    test::LogCapture log;
    using Coding = test::EndlessBodyServer::Coding;
    for (const Coding coding : {Coding::plain, Coding::gzip}) {
        for (const qint64 limit : {Request::kDefaultBodyLimit, qint64{4 * 1024 * 1024}}) {
            // Serves both as the trace label and as part of the property name, so the four
            // measurements stay apart in the test report.
            const std::string name = (coding == Coding::gzip ? "gzip_" : "plain_") + std::to_string(limit);
            SCOPED_TRACE(name);
            test::EndlessBodyServer server(coding);
            Request client;
            // The client's time limit lies below the 90 seconds given to runTask, so a stalled
            // download would end as a timeout failure and be caught by the kind check below.
            client.setTimeLimit(std::chrono::seconds(60));
            client.setBodyLimit(limit);
            // Measuring starts after the server and the client exist, so that the growth covers
            // the download and not their creation.
            test::PeakMemory memory;
            if (!memory.start()) {
                GTEST_SKIP() << "this system offers no measure of peak memory";
            }
            // failureOf is no help here, because it waits with the default limit of runTask and
            // this download is given longer.
            try {
                runTask(client.getFileResponseForUrl(server.url()), std::chrono::seconds(90));
                ADD_FAILURE() << "answered";
            } catch (const HttpFailure &failure) {
                // The cap, not the time limit, ended it.
                EXPECT_EQ(failure.kind(), HttpFailureKind::unknown);
                EXPECT_EQ(
                    failure.detail(), QStringLiteral("the answer is larger than the limit of %1 bytes").arg(limit));
            }
            // Compressed, the cap counts what the bytes on the wire decode to.
            EXPECT_GT(server.decodedSent(), limit);
            const long long growth = memory.growth();
            EXPECT_LT(growth, 2 * limit) << "sent " << server.sent() << ", decoded " << server.decodedSent();
            ::testing::Test::RecordProperty("growth_" + name, std::to_string(growth));
        }
    }
}

// The caller must get the original bytes whichever coding the server used, and coding names match
// without regard to case, as "X-Gzip" shows.
TEST(Request, CompressedBodiesArriveDecoded)
{
    test::LogCapture log;
    // Twelve bytes repeated a thousand times give 12000. The case with two gzip members splits
    // them at 5000, in the middle of a line, so the decoder has to carry on after the first member
    // and join both parts exactly.
    const QByteArray profile = QByteArray("proxies: []\n").repeated(1000);
    const struct {
        const char *name;
        QList<QByteArray> headers;
        QByteArray body;
    } cases[] = {
        {"gzip", {"Content-Encoding: gzip"}, test::gzipped(profile)},
        {"x-gzip", {"Content-Encoding: X-Gzip"}, test::gzipped(profile)},
        {"deflate", {"Content-Encoding: deflate"}, test::zlibbed(profile)},
        {"two gzip members", {"Content-Encoding: gzip"},
            test::gzipped(profile.left(5000)) + test::gzipped(profile.mid(5000))},
        {"identity", {"Content-Encoding: identity"}, profile},
        {"no coding", {}, profile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to the loop variable, which is fine because the server is destroyed
        // at the end of the same round.
        LocalHttpServer server([&c](const SeenRequest &) { return CannedReply{httpResponse(200, c.body, c.headers)}; });
        Request client;
        EXPECT_EQ(runTask(client.getFileResponseForUrl(server.url(QStringLiteral("/p")))).body, profile);
        ASSERT_EQ(server.requests().size(), 1);
        // Only these two codings are offered to the server; the next test shows that an answer in
        // another one fails.
        EXPECT_EQ(server.requests().front().headers.value("accept-encoding"), "gzip, deflate");
    }
}

TEST(Request, ABodyPastTheLimitOnceDecodedOrUndecodableFailsTheDownload)
{
    test::LogCapture log;
    // Sixteen times the limit of 4096 bytes set below. Compressed, it fits under that limit, so
    // only a count of the decoded bytes can catch it.
    const QByteArray zeros(64 * 1024, '\0');
    const struct {
        const char *name;
        QList<QByteArray> headers;
        QByteArray body;
        // The kind separates the two reasons: a body that is too large gives unknown, while one
        // that cannot be decoded gives connection. Two stacked codings belong to the second group
        // even though the body was really compressed twice.
        HttpFailureKind kind;
        const char *detail;
    } cases[] = {
        // A few hundred bytes on the wire, 64 KiB once decoded.
        {"gzip past the limit", {"Content-Encoding: gzip"}, test::gzipped(zeros), HttpFailureKind::unknown,
            "the answer is larger than the limit of 4096 bytes"},
        {"deflate past the limit", {"Content-Encoding: deflate"}, test::zlibbed(zeros), HttpFailureKind::unknown,
            "the answer is larger than the limit of 4096 bytes"},
        {"broken gzip", {"Content-Encoding: gzip"}, QByteArray("\x1f\x8bnot gzip at all", 17),
            HttpFailureKind::connection, "the answer's content encoding is unknown or broken"},
        {"unknown coding", {"Content-Encoding: br"}, QByteArray("\x0b\x02\x80hello\x03"), HttpFailureKind::connection,
            "the answer's content encoding is unknown or broken"},
        {"two codings", {"Content-Encoding: gzip, gzip"}, test::gzipped(test::gzipped("x")),
            HttpFailureKind::connection, "the answer's content encoding is unknown or broken"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server([&c](const SeenRequest &) { return CannedReply{httpResponse(200, c.body, c.headers)}; });
        Request client;
        client.setBodyLimit(4096);
        const HttpFailure failure = failureOf(client, server.url(QStringLiteral("/p")));
        EXPECT_EQ(failure.kind(), c.kind);
        EXPECT_EQ(failure.detail(), QString::fromUtf8(c.detail));
    }
}

// A connection closed before the body it announced ends is no answer, even
// where the network layer takes the close for the body's end and reports
// nothing: a body without a length that closes inside its compressed stream.
TEST(Request, ABodyCutShortFailsTheDownloadInsteadOfArrivingAsWhole)
{
    test::LogCapture log;
    const QByteArray profile = QByteArray("proxies: []\n").repeated(1000);
    const QByteArray gzip = test::gzipped(profile);
    const QByteArray zlib = test::zlibbed(profile);
    // Ends after a header line and without the blank line, so that each case can add its
    // Content-Encoding and close the headers itself. With no Content-Length, only the closing of
    // the connection marks the end of the body.
    const QByteArray closeDelimited = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    const struct {
        const char *name;
        QByteArray raw;
        // The whole case is the counterpart of the others: it shows that a body ended by the close
        // is accepted, so the cut ones fail for being incomplete and not for lacking a length.
        bool whole;
    } cases[] = {
        {"whole gzip up to the close", closeDelimited + "Content-Encoding: gzip\r\n\r\n" + gzip, true},
        {"gzip cut short at the close", closeDelimited + "Content-Encoding: gzip\r\n\r\n" + gzip.left(gzip.size() / 2),
            false},
        {"deflate cut short at the close",
            closeDelimited + "Content-Encoding: deflate\r\n\r\n" + zlib.left(zlib.size() / 2), false},
        {"fewer bytes than announced",
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(profile.size()) + "\r\n\r\n" + profile.left(100),
            false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes go out as written in the table, without httpResponse, since the headers are
        // part of what is tested. The last case announces 12000 bytes and sends 100.
        LocalHttpServer server([&c](const SeenRequest &) { return CannedReply{c.raw}; });
        Request client;
        if (c.whole) {
            EXPECT_EQ(runTask(client.getFileResponseForUrl(server.url(QStringLiteral("/p")))).body, profile);
            continue;
        }
        const HttpFailure failure = failureOf(client, server.url(QStringLiteral("/p")));
        EXPECT_EQ(failure.kind(), HttpFailureKind::connection);
    }
}

// Addresses with another scheme, a malformed host or no scheme at all are turned down with
// UrlFormatError, a different type from the HttpFailure of a download that was tried. No server is
// needed for that.
TEST(Request, OnlyWebAddressesAreRequested)
{
    test::LogCapture log;
    Request client;
    for (const char *url : {"file:///etc/passwd", "data:text/plain,hello", "http://[bad", "relative/path"}) {
        EXPECT_THROW(runTask(client.getFileResponseForUrl(QString::fromLatin1(url))), UrlFormatError) << url;
    }
    // The refused address must not reach the log either.
    EXPECT_FALSE(log.contains(QStringLiteral("passwd")));
}

} // namespace
} // namespace tovrin
