/*
 * Runs a real TovrinCore process against the application's own transport and RPC client, and
 * checks its answers, its events, its switches and its work as a proxy. The fixture opens a socket
 * first, then starts the process with the socket's path as its argument and its switches in
 * TOVRIN_STAND_IN, admits its process id and sends initClash. Requests go through call(), which
 * turns a missing answer into a marker value and lets a core error out as CoreMethodException.
 * Events come separately, through listeners on the shared coreEventManager(), so tests wait for
 * them. Tests that need the common proxies and groups call setUpProfile() after connectCore(), and
 * startListener must follow before traffic is sent through the mixed port.
 */
#include "base/common_print.h"
#include "core/core_event_manager.h"
#include "core/core_rpc_client.h"
#include "core/native_bridge.h"
#include "core/records/change_proxy.h"
#include "core/records/core_method_exception.h"
#include "core/records/delay.h"
#include "core/records/external_provider.h"
#include "core/records/init_params.h"
#include "core/records/outbound_ip.h"
#include "core/records/profile_base.h"
#include "core/records/proxies_data.h"
#include "core/records/route_snapshot.h"
#include "core/records/setup_params.h"
#include "core/records/update_params.h"
#include "models/traffic.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/run_task.h"

#include "../common/local_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <map>
#include <memory>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

/// True once the process has ended (it may have ended while the event loop
/// ran, when waitForFinished would report false).
bool ended(QProcess &process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(5000);
}

QString coreProgram()
{
    // The core is looked up beside the test executable, so the build has to put both in one
    // directory.
    return QDir(QCoreApplication::applicationDirPath()).filePath("TovrinCore");
}

// The %1 is filled with the mixed port by QString::arg, so no other percent sign followed by a
// digit may appear here. Tests rely on the contents: two proxies, one group starting with a, one
// http provider, and two rules of which MATCH leads to DIRECT.
const char *kProfile = R"(mixed-port: %1
mode: rule
log-level: info
proxies:
  - {name: a, type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: x}
  - {name: b, type: trojan, server: 127.0.0.1, port: 9, password: y}
proxy-groups:
  - {name: G, type: select, proxies: [a, b, DIRECT]}
proxy-providers:
  remote: {type: http, url: "http://127.0.0.1:1/p", path: ./p.yaml}
rules:
  - DOMAIN-SUFFIX,example.com,G
  - MATCH,DIRECT
)";

/// A stand-in core process connected through the real library, transport
/// and RPC client.
class StandInCoreTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the process goes first, then the client, then the
    // binding it was given by reference. The temporary directories go last, after everything that
    // uses files or sockets in them.
    QTemporaryDir home;
    QTemporaryDir socketDir;
    std::shared_ptr<IpcCoreTransport> transport;
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
    QProcess core;
    // One port for the whole test: the profile, the updates and the proxy clients must all use the
    // same number.
    quint16 mixedPort = test::freeLoopbackPort();

    void SetUp() override
    {
        // The bridge is a single instance shared by the tests of this executable, so only the
        // first set-up initialises it.
        if (!NativeBridge::instance().isInitialised()) {
            test::runTask(NativeBridge::instance().init());
        }
        transport
            = std::make_shared<IpcCoreTransport>(socketDir.filePath("core.sock"), NativeBridge::instance().binder());
        binding = std::make_unique<DesktopCoreTransportBinding>(transport);
        // The client asks for this directory later through the coroutine below. The path is
        // captured by value because this local is gone once SetUp returns.
        const QString spill = QDir(home.path()).filePath("responses");
        client = std::make_unique<CoreRpcClient>(
            *binding, SteadyClock::shared(), [spill]() -> QCoro::Task<QString> { co_return QString(spill); });
        // Opening comes before any launch, because the core is told this socket's path and
        // connects to it.
        test::runTask(binding->open());
        // The core's error output goes straight to the test's own, so its messages show up beside
        // a failure.
        core.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    void TearDown() override
    {
        // The process is stopped before the client and binding close. SIGTERM gets five seconds,
        // and kill covers a core that does not react to it.
        if (core.state() != QProcess::NotRunning) {
            core.terminate();
            if (!ended(core)) {
                core.kill();
                core.waitForFinished(5000);
            }
        }
        test::runTask(client->close());
        test::runTask(binding->close());
        // A few turns of the event loop run work queued by the two closes while the fixture's
        // objects still exist.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // A failed ASSERT returns from this helper only; the calling test goes on, and its later
    // checks fail too.
    void launch(const QString &switches = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variable is set even when there are no switches, which replaces a value inherited
        // from the shell that started the tests.
        environment.insert("TOVRIN_STAND_IN", switches);
        core.setProcessEnvironment(environment);
        core.start(coreProgram(), {transport->unixSocketPath()});
        ASSERT_TRUE(core.waitForStarted(5000));
        // The process id is known only after the start has succeeded, so the peer is admitted here
        // and not in SetUp.
        binding->allowPeer(core.processId());
    }

    // Takes the core to the point where other methods can be called: started, connected within ten
    // seconds and initialised with the temporary home. Tests about the time before that use
    // launch() alone.
    void connectCore(const QString &switches = {})
    {
        launch(switches);
        test::runTask(binding->waitUntilConnected(10s));
        ASSERT_EQ(call(CoreMethod::initClash, InitParams{home.path(), 12}.toJson()), Json(true));
    }

    // The inner timeout belongs to the request, and the outer 30 seconds limits the whole task. A
    // timeout passed here should stay below 30 seconds, or the outer limit comes first.
    Json call(CoreMethod method, std::optional<Json> arguments = std::nullopt, std::chrono::milliseconds timeout = 20s)
    {
        const std::optional<Json> result = test::runTask(client->invoke(method, std::move(arguments), timeout), 30s);
        // An empty result becomes a text that differs from the answers the tests expect, so a
        // comparison fails readably and the drop test can check for it.
        return result.value_or(Json("<no answer>"));
    }

    // Replaces a file of the same name under home. The file object is closed on return, so the
    // full text is written before the caller hands the path to the core.
    QString writeProfile(const QString &name, const QByteArray &text)
    {
        const QString path = QDir(home.path()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }

    // Writes config.yaml and has the core load it. The request carries no path, so the file's name
    // and place under home matter. It also picks b in group G, which is not the first member, so
    // tests can tell a restored choice from a default.
    void setUpProfile(const QStringList &authentication = {})
    {
        QByteArray text = QString::fromUtf8(kProfile).arg(mixedPort).toUtf8();
        // For {"user:pass"} this appends a top-level "authentication:" list with the quoted entry
        // "user:pass". Entries are not escaped, so they must not contain quotes or backslashes.
        // With no entries the section is left out.
        if (!authentication.isEmpty()) {
            text += "authentication:\n";
            for (const QString &entry : authentication) {
                text += "  - \"" + entry.toUtf8() + "\"\n";
            }
        }
        writeProfile("config.yaml", text);
        // An empty string means success; a refused configuration answers with its problem as text.
        ASSERT_EQ(call(CoreMethod::setupConfig, SetupParams{{{"G", "b"}}, "http://t", false, std::nullopt}.toJson()),
            Json(""));
    }
};

TEST_F(StandInCoreTest, EveryMethodAnswersInAShapeItsReaderAccepts)
{
    connectCore();
    EXPECT_EQ(call(CoreMethod::getIsInit), Json(true));
    setUpProfile();
    const QString profile = writeProfile("profile.yaml", QString::fromUtf8(kProfile).arg(mixedPort).toUtf8());
    EXPECT_EQ(call(CoreMethod::validateConfig, Json(profile.toStdString())), Json(""));

    const Json config = call(CoreMethod::getConfig, Json(profile.toStdString()));
    ASSERT_TRUE(config.is_object());
    // The answer holds the rules under "rule", although the profile writes "rules"; a reader
    // looking for the profile's key would find nothing.
    EXPECT_TRUE(config.contains("rule"));
    EXPECT_FALSE(config.contains("rules"));

    const ProfileBase base = ProfileBase::fromJson(call(CoreMethod::getProfileBase, Json(profile.toStdString())));
    // The counts follow from kProfile: a and b are the proxies, G is the only group, and of the
    // two rules only the last is a MATCH rule.
    EXPECT_EQ(base.proxies, 2);
    EXPECT_EQ(base.proxyGroups, 1);
    EXPECT_EQ(base.rules, 2);
    EXPECT_EQ(base.matchRules, QStringList{"MATCH,DIRECT"});
    EXPECT_EQ(base.digest.size(), 32);

    const ProxiesData proxies = ProxiesData::fromJson(call(CoreMethod::getProxies));
    // GLOBAL is not in the profile; the core adds it and lists it first.
    EXPECT_EQ(proxies.all.first(), "GLOBAL");
    ASSERT_NE(proxies.proxy("G"), nullptr);
    // The choice b comes from the set-up request. Without it this would not show that the
    // requested pick was applied.
    EXPECT_EQ(proxies.proxy("G")->at("now"), "b");
    EXPECT_EQ(proxies.proxy("G")->at("type"), "Selector");

    const ChangeProxyResult changed
        = ChangeProxyResult::fromJson(call(CoreMethod::changeProxy, ChangeProxyParams{"G", "a"}.toJson()));
    EXPECT_TRUE(changed.changed);
    // A name that is not a member of the group is reported as unchanged, not as an error.
    EXPECT_FALSE(
        ChangeProxyResult::fromJson(call(CoreMethod::changeProxy, ChangeProxyParams{"G", "zz"}.toJson())).changed);

    // Only the shape matters here; the amounts are checked where real traffic flows through the
    // mixed port.
    EXPECT_NO_THROW((void)Traffic::fromJson(call(CoreMethod::getTraffic, Json(false))));
    EXPECT_NO_THROW((void)Traffic::fromJson(call(CoreMethod::getTotalTraffic, Json(true))));
    EXPECT_EQ(call(CoreMethod::resetTraffic), Json(true));

    const Json providers = call(CoreMethod::getExternalProviders);
    ASSERT_TRUE(providers.is_array());
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(ExternalProvider::fromJson(providers[0]).name, "remote");
    EXPECT_EQ(ExternalProvider::fromJson(call(CoreMethod::getExternalProvider, Json("remote"))).vehicleType, "HTTP");
    // An unknown provider answers null, so a reader must allow for that before parsing a record.
    EXPECT_TRUE(call(CoreMethod::getExternalProvider, Json("missing")).is_null());

    // The test's own port: the default one is the app's, taken wherever the app runs.
    UpdateParams update;
    update.mixedPort = mixedPort;
    EXPECT_EQ(call(CoreMethod::updateConfig, update.toJson()), Json(""));
    EXPECT_EQ(call(CoreMethod::clearEffect, Json(3)), Json(""));
    EXPECT_EQ(call(CoreMethod::startListener), Json(true));
    EXPECT_EQ(call(CoreMethod::closeConnections), Json(true));
    EXPECT_EQ(call(CoreMethod::resetConnections), Json(true));
    EXPECT_EQ(call(CoreMethod::stopListener), Json(true));

    // One case per scheme: server, port and "#name" read; unreadable links give [].
    const Json decoded = call(CoreMethod::decodeShareLinks,
        Json::array({"trojan://secret@203.0.113.1:443?sni=x#Node%20T", "ss://YWVzLTEyOC1nY206cGFzcw@203.0.113.2:8388#S",
            "vmess://"
            "eyJ2IjogIjIiLCAicHMiOiAiVk0iLCAiYWRkIjogIjIwMy4wLjExMy4zIiwgInBvcnQiOiAiNDQzIiwgImlkIjogIjExMTExMTExLT"
            "IyMjItMzMzMy00NDQ0LTU1NTU1NTU1NTU1NSJ9",
            "vless://11111111-2222-3333-4444-555555555555@203.0.113.4:8443?security=tls#VL", "nonsense",
            "vmess://bm90IGpzb24", "trojan://@203.0.113.1:443#NoPassword"}));
    // There is one result per link, in the order sent, so an unreadable link keeps its place as an
    // empty list. The name is percent-decoded: "Node%20T" is read as "Node T".
    ASSERT_EQ(decoded.size(), 7u);
    EXPECT_EQ(decoded[0][0]["name"], "Node T");
    EXPECT_EQ(decoded[0][0]["port"], 443);
    EXPECT_EQ(decoded[1][0]["cipher"], "aes-128-gcm");
    EXPECT_EQ(decoded[1][0]["server"], "203.0.113.2");
    EXPECT_EQ(decoded[2][0]["name"], "VM");
    EXPECT_EQ(decoded[2][0]["server"], "203.0.113.3");
    EXPECT_EQ(decoded[2][0]["port"], 443);
    EXPECT_EQ(decoded[3][0]["type"], "vless");
    EXPECT_EQ(decoded[3][0]["port"], 8443);
    EXPECT_EQ(decoded[3][0]["name"], "VL");
    // Indexes 4 to 6 are the plain word, the vmess link with an unusable body and the trojan link
    // without a password.
    for (std::size_t i = 4; i < 7; ++i) {
        EXPECT_TRUE(decoded[i].empty()) << i;
    }

    const QString links = writeProfile(
        "links.txt", "trojan://p@203.0.113.1:443#One\nss://YWVzLTEyOC1nY206cGFzcw@203.0.113.2:8388#Two\n");
    // This method takes a file path and gives one flat list, so two lines make two entries, unlike
    // decodeShareLinks with its list per link.
    EXPECT_EQ(call(CoreMethod::convertProxies, Json(links.toStdString())).size(), 2u);

    test::LocalHttpServer server(
        [](const test::SeenRequest &) { return test::CannedReply{test::httpResponse(204, "")}; });
    const Delay delay = Delay::fromJson(call(CoreMethod::asyncTestDelay,
        Json{{"proxy-name", "a"}, {"timeout", 5000},
            {"test-url", "http://127.0.0.1:" + std::to_string(server.port()) + "/"}}));
    ASSERT_TRUE(delay.value.has_value());
    // Zero is allowed because an answer over loopback can take less than one unit of the clock.
    EXPECT_GE(*delay.value, 0);
    const Delay refused = Delay::fromJson(call(CoreMethod::asyncTestDelay,
        Json{{"proxy-name", "a"}, {"timeout", 5000},
            {"test-url", "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/"}}));
    // With nothing listening on the port the test still answers, and -2 stands for the failure. It
    // is a value, not a missing one.
    EXPECT_EQ(refused.value, std::optional<std::int64_t>(-2));

    // Errors from the core are thrown by call(), so reaching FAIL() means that an answer came back
    // for a method that should be refused.
    try {
        (void)call(CoreMethod::dumpRuleSet);
        FAIL();
    } catch (const CoreMethodException &error) {
        EXPECT_EQ(error.code(), "unknown_method");
    }
}

TEST_F(StandInCoreTest, AnEmptyConfigurationRunsOnTheDefaults)
{
    connectCore();
    // All three texts hold no YAML value. One core loads them in turn, so each pass also replaces
    // a running configuration, and the trace tells which text failed.
    for (const QByteArray &text : {QByteArray(), QByteArray("\n"), QByteArray("# nothing yet\n")}) {
        SCOPED_TRACE(text.toStdString());
        writeProfile("config.yaml", text);
        EXPECT_EQ(call(CoreMethod::setupConfig, SetupParams{{}, "http://t", false, std::nullopt}.toJson()), Json(""));
        const Json groups = call(CoreMethod::getProxies);
        ASSERT_TRUE(groups.is_object());
        EXPECT_TRUE(groups["proxies"].contains("GLOBAL"));
    }
    // This is valid YAML, but its root is a list. It must be refused with a message and not
    // treated like an empty file.
    writeProfile("config.yaml", "- a list\n");
    EXPECT_EQ(call(CoreMethod::setupConfig, SetupParams{{}, "http://t", false, std::nullopt}.toJson()),
        Json("configuration is not a map"));
}

TEST_F(StandInCoreTest, BrokenProfilesFailValidationWithTheirProblem)
{
    connectCore();
    // The brace opened for proxy a is never closed. Only the word "line" is checked, so the
    // parser's exact wording may change as long as it says where the problem is.
    const QString broken = writeProfile("broken.yaml", "mixed-port: 1\nproxies:\n  - {name: a\n");
    const QString message
        = QString::fromStdString(call(CoreMethod::validateConfig, Json(broken.toStdString())).get<std::string>());
    EXPECT_TRUE(message.contains("line")) << message.toStdString();
    // This file parses, but its rule points to a name that is neither a proxy nor a group. Rules
    // are counted from 1 in the message.
    const QString unknown = writeProfile("unknown.yaml", "rules:\n  - MATCH,Nowhere\n");
    EXPECT_EQ(call(CoreMethod::validateConfig, Json(unknown.toStdString())), Json("rule 1: unknown target Nowhere"));
}

QString fixture(const QString &name)
{
    // TOVRIN_TEST_DATA is joined to the text beside it at compile time, so the build must define
    // it as a string literal and not as a variable.
    return QDir(QStringLiteral(TOVRIN_TEST_DATA "/fixtures")).filePath(name);
}

// Trimming removes the final newline, so a key file can be passed on as a bare key.
QString fixtureText(const QString &name)
{
    QFile file(fixture(name));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll()).trimmed();
}

TEST_F(StandInCoreTest, TheAgeFixtureDecryptsAndOtherKeysErr)
{
    connectCore();
    const Json arguments{{"path", fixture("profile.age").toStdString()},
        {"age-secret-key", fixtureText("test_identity.txt").toStdString()}};
    QFile plain(fixture("profile.yaml"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    // The decrypted text must equal the plain fixture byte for byte, so profile.age has to be made
    // again whenever profile.yaml changes.
    EXPECT_EQ(call(CoreMethod::decryptConfig, std::optional<Json>(arguments)), Json(plain.readAll().toStdString()));

    // The keys fail at different stages: a well-formed key for someone else, a text that is too
    // short to be a key, and the right key with one character changed. The last keeps its length,
    // so the checksum has to catch it; the fixture must not already have a Q at index 20.
    const std::vector<std::pair<std::string, std::string>> refusals{
        {fixtureText("other_identity.txt").toStdString(), "no identity matched"},
        {"AGE-SECRET-KEY-1QQQQ", "not an age secret key"},
        {fixtureText("test_identity.txt").replace(20, 1, "Q").toStdString(), "checksum"},
    };
    for (const auto &[key, part] : refusals) {
        try {
            (void)call(CoreMethod::decryptConfig,
                Json{{"path", fixture("profile.age").toStdString()}, {"age-secret-key", key}});
            FAIL() << key;
        } catch (const CoreMethodException &error) {
            // The code is the same for all three, so only the message tells the causes apart.
            EXPECT_EQ(error.code(), "decrypt_error");
            EXPECT_TRUE(error.message().contains(QString::fromStdString(part))) << error.message().toStdString();
        }
    }
    // Here the key is right and the input is plain YAML, so the refusal must name the file and not
    // the key.
    try {
        (void)call(CoreMethod::decryptConfig,
            Json{{"path", fixture("profile.yaml").toStdString()},
                {"age-secret-key", fixtureText("test_identity.txt").toStdString()}});
        FAIL();
    } catch (const CoreMethodException &error) {
        EXPECT_EQ(error.message(), "not an age file");
    }
}

// One row of the rule set table. A row expects either a behaviour with a format, or an error code;
// the fields of the other outcome are empty strings.
struct RuleSetCase {
    const char *name;
    QByteArray content;
    const char *behavior; // empty: an error code instead
    const char *format;
    const char *errorCode;
};

TEST_F(StandInCoreTest, RuleSetsAreCompiledByTheirBehaviour)
{
    connectCore();
    // The rows show what decides the behaviour: domains only, address ranges only (IPv4 and IPv6
    // may be mixed), or lines that name their own rule type. Comment lines do not count, so a file
    // with nothing else is empty, and a domain beside a range is refused as mixed.
    const std::vector<RuleSetCase> cases{
        {"domains", "payload:\n  - '+.example.com'\n  - example.org\n", "domain", "yaml", ""},
        {"cidrs", "10.0.0.0/8\n# comment\n2001:db8::/32\n", "ipcidr", "text", ""},
        {"classical", "DOMAIN-SUFFIX,example.com\nIP-CIDR,10.0.0.0/8\n", "classical", "text", ""},
        {"empty", "# nothing\n", "", "", "rule_set_empty"},
        {"mixed", "example.com\n10.0.0.0/8\n", "", "", "rule_set_mixed"},
        {"invalid", "exa mple!\n", "", "", "rule_set_invalid"},
    };
    // With an empty url the core reads a file that is already in this directory under the rule
    // set's name, so the test puts it there first.
    const QString rules = QDir(home.path()).filePath("providers/rules");
    QDir().mkpath(rules);
    for (const RuleSetCase &c : cases) {
        QFile file(QDir(rules).filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // Closing writes out the buffered bytes before the core, a separate process, reads the
        // file.
        file.close();
        // Neither outcome needs a FAIL(): an unexpected answer is compared with empty fields, and
        // an unexpected error with an empty code, so both mismatch.
        try {
            const Json answer = call(CoreMethod::compileRuleSet, Json{{"name", c.name}, {"url", ""}});
            EXPECT_EQ(answer, Json({{"behavior", c.behavior}, {"format", c.format}})) << c.name;
            // Domain and address sets leave a compiled .mrs file beside the source; classical sets
            // must not.
            EXPECT_EQ(QFile::exists(QDir(rules).filePath(QString::fromLatin1(c.name) + ".mrs")),
                std::string(c.behavior) != "classical")
                << c.name;
        } catch (const CoreMethodException &error) {
            EXPECT_EQ(error.code(), c.errorCode) << c.name << ": " << error.message().toStdString();
        }
    }
    test::LocalHttpServer server([](const test::SeenRequest &request) {
        return request.target == "/missing" ? test::CannedReply{test::httpResponse(404, "")}
                                            : test::CannedReply{test::httpResponse(200, "example.net\n")};
    });
    // With a url the core downloads the list first. The body is a bare domain without a "payload:"
    // key, so the format is text.
    EXPECT_EQ(call(CoreMethod::compileRuleSet, Json{{"name", "fetched"}, {"url", server.url("/set").toStdString()}}),
        Json({{"behavior", "domain"}, {"format", "text"}}));
    try {
        (void)call(CoreMethod::compileRuleSet, Json{{"name", "gone"}, {"url", server.url("/missing").toStdString()}});
        FAIL();
    } catch (const CoreMethodException &error) {
        EXPECT_EQ(error.code(), "request_bad_response");
        // The HTTP status travels in the details, so the application can show it without parsing
        // the message.
        EXPECT_EQ(error.details(), std::optional<Json>(Json{{"statusCode", 404}}));
    }
}

TEST_F(StandInCoreTest, WithSpillOverZeroEveryAnswerArrivesAsAFile)
{
    connectCore("spill-over=0");
    setUpProfile();
    const ProxiesData proxies = ProxiesData::fromJson(call(CoreMethod::getProxies));
    EXPECT_TRUE(proxies.proxy("a") != nullptr);
    EXPECT_EQ(call(CoreMethod::getIsInit), Json(true));
    // The answer files vanish after use, possibly a little later than call() returns, hence the
    // wait.
    ASSERT_TRUE(test::waitUntil([&] { return QDir(QDir(home.path()).filePath("responses")).isEmpty(); }));
    // A directory that does not exist also counts as empty, so this check proves that answers
    // really went through files.
    EXPECT_TRUE(QDir(QDir(home.path()).filePath("responses")).exists());
}

/// GETs "/" of the server through the mixed port with a raw socket whose
/// proxy is set (HTTP CONNECT or SOCKS5); the answer's bytes.
QByteArray throughTunnel(QNetworkProxy proxy, quint16 serverPort)
{
    QTcpSocket socket;
    socket.setProxy(proxy);
    socket.connectToHost(QHostAddress::LocalHost, serverPort);
    QByteArray received;
    bool ended = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { ended = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { ended = true; });
    // Qt reports the connected state only after the proxy has accepted the tunnel. A refusal ends
    // in errorOccurred, and the flag stops the wait at once, so the caller gets an empty result.
    if (!test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || ended; })) {
        return {};
    }
    if (socket.state() == QAbstractSocket::ConnectedState) {
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // No length is parsed, so reading goes on until the connection ends and the server must
        // close after its reply. If the wait times out, the bytes received so far are returned.
        test::waitUntil([&] { return ended; });
    }
    return received;
}

TEST_F(StandInCoreTest, TheMixedPortProxiesForReal)
{
    connectCore();
    setUpProfile();
    ASSERT_EQ(call(CoreMethod::startListener), Json(true));
    // Collects the core's request events. The listener lives on this test's stack, so it is
    // removed from the shared manager at the end.
    struct Requests : CoreEventListener {
        QList<TrackerInfo> seen;
        void onRequest(const TrackerInfo &info) override { seen.append(info); }
    } requests;
    coreEventManager().addListener(&requests);

    const QByteArray body(20000, 'z');
    test::LocalHttpServer server(
        [&](const test::SeenRequest &) { return test::CannedReply{test::httpResponse(200, body)}; });
    const QByteArray viaConnect
        = throughTunnel(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort), server.port());
    EXPECT_TRUE(viaConnect.endsWith(body)) << viaConnect.left(200).toStdString();
    const QByteArray viaSocks
        = throughTunnel(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", mixedPort), server.port());
    EXPECT_TRUE(viaSocks.endsWith(body)) << viaSocks.left(200).toStdString();

    // For a plain http address Qt sends the proxy a GET with the full URL and no CONNECT, so this
    // covers a third way into the mixed port.
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort));
    QNetworkReply *reply
        = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/plain").arg(server.port()))));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), body);
    delete reply;

    const Traffic total = Traffic::fromJson(call(CoreMethod::getTotalTraffic, Json(false)));
    // Three transfers of 20000 bytes give at least 60000; headers may add more, so this is a lower
    // bound.
    EXPECT_GE(total.down, 3.0 * body.size());
    EXPECT_GT(total.up, 0);
    // The same transfers count as nothing when the argument is true; they all left through DIRECT.
    EXPECT_EQ(Traffic::fromJson(call(CoreMethod::getTotalTraffic, Json(true))).down, 0);
    // Events are not tied to the answers above and may still be on their way, so the test waits
    // for one per transfer. The address matches no domain rule, so MATCH sends it to DIRECT.
    ASSERT_TRUE(test::waitUntil([&] { return requests.seen.size() >= 3; }));
    EXPECT_EQ(requests.seen.front().chains, QStringList{"DIRECT"});
    coreEventManager().removeListener(&requests);
}

/// Sends raw bytes to a loopback port and returns everything it answers
/// until it closes.
QByteArray rawExchange(quint16 port, const QByteArray &request)
{
    // The socket has no proxy set and talks to the port itself. That keeps the proxy's own status
    // line and headers visible, which Qt's proxy support would handle internally.
    QTcpSocket socket;
    QByteArray received;
    bool ended = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { ended = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { ended = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The second check also covers a peer that connects and closes straight away: nothing is
    // written, and what arrived is returned.
    if (!test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || ended; }) || ended) {
        return received;
    }
    socket.write(request);
    test::waitUntil([&] { return ended; });
    return received;
}

TEST_F(StandInCoreTest, WithAuthenticationTheMixedPortRefusesStrangers)
{
    connectCore();
    setUpProfile({"user:pass"});
    ASSERT_EQ(call(CoreMethod::startListener), Json(true));
    test::LocalHttpServer server(
        [](const test::SeenRequest &) { return test::CannedReply{test::httpResponse(200, "ok")}; });

    // Without credentials neither kind of tunnel opens, so not even the server's "ok" comes back.
    // The same SOCKS5 request with the right pair then gets through, which shows that the refusals
    // come from the missing login.
    EXPECT_TRUE(
        throughTunnel(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", mixedPort), server.port()).isEmpty());
    EXPECT_TRUE(
        throughTunnel(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort), server.port()).isEmpty());
    EXPECT_TRUE(
        throughTunnel(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", mixedPort, "user", "pass"), server.port())
            .endsWith("ok"));

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()));
    const QByteArray refused
        = rawExchange(mixedPort, "GET " + url.toEncoded() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The request line carries the full URL, the form a proxy expects for plain HTTP. The refusal
    // must also name the Basic scheme, or a client would not know how to log in.
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 407")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("Proxy-Authenticate: Basic")) << refused.toStdString();
    const QByteArray wrong = rawExchange(mixedPort,
        "GET " + url.toEncoded() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nProxy-Authorization: Basic "
            + QByteArray("user:nope").toBase64() + "\r\n\r\n");
    // A known user with a wrong password gets the same status as no credentials at all.
    EXPECT_TRUE(wrong.startsWith("HTTP/1.1 407")) << wrong.toStdString();
    // Qt does not answer a 407 for plain HTTP, so the credentials go up front.
    QNetworkRequest withCredentials(url);
    withCredentials.setRawHeader("Proxy-Authorization", "Basic " + QByteArray("user:pass").toBase64());
    QNetworkReply *accepted = network.get(withCredentials);
    ASSERT_TRUE(test::waitUntil([&] { return accepted->isFinished(); }));
    EXPECT_EQ(accepted->readAll(), "ok");
    delete accepted;
}

TEST_F(StandInCoreTest, SigtermEndsItWithStatusZeroBeforeAndAfterConnecting)
{
    launch("never-connect");
    // A SIGTERM that comes before the handler is installed would kill the process by the default
    // action and not give status zero. The wait ends when the process's caught-signal mask
    // includes SIGTERM.
    ASSERT_TRUE(test::waitUntil([&] { return test::signalSetUp(core.processId(), "SigCgt", SIGTERM); }));
    core.terminate();
    ASSERT_TRUE(ended(core));
    EXPECT_EQ(core.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(core.exitCode(), 0);
    // The first process never connected, so the transport is still waiting and the second launch
    // can use the same socket.
    EXPECT_EQ(transport->state(), DesktopTransportState::ready);

    connectCore();
    core.terminate();
    ASSERT_TRUE(ended(core));
    EXPECT_EQ(core.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(core.exitCode(), 0);
}

TEST_F(StandInCoreTest, IgnoreSigtermKeepsItRunning)
{
    connectCore("ignore-sigterm");
    core.terminate();
    // Here false is the wanted result: the process is still running half a second after the
    // signal.
    EXPECT_FALSE(core.waitForFinished(500));
    // An answer shows that the core still works and is not merely alive.
    EXPECT_EQ(call(CoreMethod::getIsInit), Json(true));
    // SIGKILL cannot be ignored. Ending the process here spares TearDown its five-second wait for
    // a SIGTERM that has no effect.
    core.kill();
    core.waitForFinished(5000);
}

TEST_F(StandInCoreTest, TheConnectionsEndEndsIt)
{
    connectCore();
    // Replacing the transport ends the connection the core is using. No signal is sent, so its
    // exit with status zero must come from noticing that.
    test::runTask(binding->replace(
        std::make_shared<IpcCoreTransport>(socketDir.filePath("other.sock"), NativeBridge::instance().binder())));
    ASSERT_TRUE(ended(core));
    EXPECT_EQ(core.exitCode(), 0);
}

TEST_F(StandInCoreTest, WatchRouteAnswersSnapshotsAndPushesSelectionChangesWhileEnabled)
{
    connectCore();
    setUpProfile();
    struct Routes : CoreEventListener {
        QList<RouteSnapshot> seen;
        void onRouteChanged(const RouteSnapshot &snapshot) override { seen.append(snapshot); }
    } routes;
    coreEventManager().addListener(&routes);

    const RouteSnapshot first = RouteSnapshot::fromJson(call(CoreMethod::watchRoute, Json(true)));
    // The profile has been set up once, so the epoch is 1.
    EXPECT_EQ(first.coreEpoch, 1);
    // Both groups appear with their current member. The lists are compared in order, so G has to
    // come before GLOBAL.
    const QList<std::pair<QString, QString>> picks{{"G", "b"}, {"GLOBAL", "DIRECT"}};
    EXPECT_EQ(first.picks, picks);

    (void)call(CoreMethod::changeProxy, ChangeProxyParams{"G", "b"}.toJson());
    (void)call(CoreMethod::changeProxy, ChangeProxyParams{"G", "a"}.toJson());
    // G already stands on b, so the first change is no change; only the move to a may produce an
    // event.
    ASSERT_TRUE(test::waitUntil([&] { return !routes.seen.isEmpty(); }));
    EXPECT_EQ(routes.seen.size(), 1) << "an unchanged pick moves nothing";
    EXPECT_EQ(routes.seen.front().coreEpoch, 1);
    // A new pick raises the version but keeps the epoch, so both numbers are needed to tell which
    // snapshot is newer.
    EXPECT_GT(routes.seen.front().picksVersion, first.picksVersion);
    const QList<std::pair<QString, QString>> moved{{"G", "a"}, {"GLOBAL", "DIRECT"}};
    EXPECT_EQ(routes.seen.front().picks, moved);

    // A new configuration is a new epoch.
    setUpProfile();
    ASSERT_TRUE(test::waitUntil([&] { return routes.seen.size() == 2; }));
    EXPECT_EQ(routes.seen.back().coreEpoch, 2);

    (void)call(CoreMethod::watchRoute, Json(false));
    (void)call(CoreMethod::changeProxy, ChangeProxyParams{"G", "DIRECT"}.toJson());
    (void)call(CoreMethod::getIsInit);
    // The getIsInit round trip gives an event wrongly sent for the last change time to arrive, and
    // this turn of the loop delivers what is queued. Without them the size check could pass too
    // early.
    QCoreApplication::processEvents();
    EXPECT_EQ(routes.seen.size(), 2) << "no events once released";
    coreEventManager().removeListener(&routes);
}

TEST_F(StandInCoreTest, OutboundIpAnswersTheFirstCannedSourceThatSucceeds)
{
    // Canned replies by address, so no network is needed. An object gives status and body, a plain
    // string gives just the body, and an address that is not listed, such as two.invalid, fails.
    const QString bodies = writeProfile("ip-bodies.json", R"({
        "http://one.invalid/": {"status": 503, "body": "busy"},
        "http://three.invalid/": "{\"ip\":\"203.0.113.3\"}",
        "http://four.invalid/": "late"
    })");
    connectCore("ip-bodies=" + bodies);
    setUpProfile();
    const auto lookup = [&](const QString &proxy, QStringList urls) {
        return OutboundIpResult::fromJson(
            call(CoreMethod::outboundIp, OutboundIpParams{proxy, std::move(urls), 500}.toJson()));
    };
    const QStringList urls{
        "http://one.invalid/", "http://two.invalid/", "http://three.invalid/", "http://four.invalid/"};

    // The first source answers 503, the second has no entry and the third succeeds, so the fourth
    // is not used although it has a body.
    const OutboundIpResult viaGroup = lookup("G", urls);
    EXPECT_EQ(viaGroup.error, std::nullopt);
    EXPECT_EQ(viaGroup.url, "http://three.invalid/");
    EXPECT_EQ(viaGroup.body, R"({"ip":"203.0.113.3"})");
    // The chain starts with the proxy that carries the traffic and ends with the group asked for;
    // b is G's pick from the set-up.
    EXPECT_EQ(viaGroup.chains, (QStringList{"b", "G"}));
    EXPECT_EQ(viaGroup.coreEpoch, 1);

    // The current route follows the MATCH rule's target.
    EXPECT_EQ(lookup("", urls).chains, QStringList{"DIRECT"});
    EXPECT_EQ(lookup("DIRECT", urls).chains, QStringList{"DIRECT"});

    // When every source fails the call still answers normally: the problem is in the error text,
    // and no url is named as the winner.
    const OutboundIpResult nothing = lookup("G", {"http://one.invalid/", "http://two.invalid/"});
    ASSERT_TRUE(nothing.error);
    EXPECT_FALSE(nothing.error->isEmpty());
    EXPECT_TRUE(nothing.url.isEmpty());
}

// A url-test group follows its members' tests as a real core's does: to
// one that answered from one never tested, away from one that failed, and
// it stays on a tie.
TEST_F(StandInCoreTest, AUrlTestGroupMovesToItsFastestAnsweringMember)
{
    connectCore();
    writeProfile("config.yaml",
        "mixed-port: " + QByteArray::number(mixedPort)
            + "\nproxies:\n"
              "  - {name: a, type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: x}\n"
              "  - {name: b, type: trojan, server: 127.0.0.1, port: 9, password: y}\n"
              "proxy-groups:\n"
              "  - {name: Auto, type: url-test, proxies: [a, b]}\n");
    // No picks are sent, so the group starts on its first member, a, as checked before the steps
    // begin.
    ASSERT_EQ(call(CoreMethod::setupConfig, SetupParams{{}, "http://t", false, std::nullopt}.toJson()), Json(""));
    test::LocalHttpServer server(
        [](const test::SeenRequest &) { return test::CannedReply{test::httpResponse(204, "")}; });
    const std::string answering = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    // Nothing is expected to listen on this port, so a test against it fails at once and not by
    // timeout.
    const std::string refusing = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/";
    // A missing group gives an empty string, so the comparison fails and no null pointer is
    // followed.
    const auto now = [&] {
        const ProxiesData proxies = ProxiesData::fromJson(call(CoreMethod::getProxies));
        return proxies.proxy("Auto") != nullptr ? proxies.proxy("Auto")->at("now").get<std::string>() : std::string();
    };
    // The steps build on each other and must keep this order. First b answers while a is untested,
    // so the group moves to b. Then a fails, and b stays. Then b fails too, which is a tie, so b
    // stays. Last, a answers while b has failed, and the group moves to a.
    const struct {
        const char *member;
        const std::string &url;
        const char *now;
    } steps[] = {
        {"b", answering, "b"},
        {"a", refusing, "b"},
        {"b", refusing, "b"},
        {"a", answering, "a"},
    };
    ASSERT_EQ(now(), "a");
    for (const auto &step : steps) {
        (void)call(
            CoreMethod::asyncTestDelay, Json{{"proxy-name", step.member}, {"timeout", 5000}, {"test-url", step.url}});
        EXPECT_EQ(now(), step.now) << step.member << " " << step.url;
    }
}

TEST_F(StandInCoreTest, DelayDropAndCrashSwitches)
{
    connectCore("delay-ms=300,drop=getProxies,crash-on=getConfig");
    QElapsedTimer timer;
    // The timer starts after connecting, so the 300 ms below are measured on this one request
    // alone.
    timer.start();
    EXPECT_EQ(call(CoreMethod::getIsInit), Json(true));
    EXPECT_GE(timer.elapsed(), 300);
    // The limit of 700 ms is longer than the 300 ms delay, so a missing answer is due to the drop
    // switch and not to slowness.
    EXPECT_EQ(call(CoreMethod::getProxies, std::nullopt, 700ms), Json("<no answer>"));
    // The lost connection must fail the waiting request at once as an error, not leave it to run
    // into its 20-second timeout.
    try {
        (void)call(CoreMethod::getConfig, Json("/nonexistent"));
        FAIL() << "answered after crashing";
    } catch (const CoreMethodException &error) {
        EXPECT_EQ(error.code(), "transport_disconnected");
    }
    ASSERT_TRUE(ended(core));
    EXPECT_NE(core.exitCode(), 0);
}

TEST_F(StandInCoreTest, CrashAfterEndsItAbnormally)
{
    // Only launch() is used, because the process may end before a connection and initClash are
    // finished.
    launch("crash-after-ms=100");
    ASSERT_TRUE(ended(core));
    EXPECT_EQ(core.exitCode(), 3);
}

TEST_F(StandInCoreTest, LogRequestsWritesArgvThenRequestsWithSecretsBlanked)
{
    const QString logFile = QDir(home.path()).filePath("requests.log");
    connectCore("log-requests=" + logFile);
    UpdateParams update;
    update.mixedPort = mixedPort;
    // Both the secret and the password in the authentication entry are words that occur nowhere
    // else, so a search of the whole log line finds a leak in either place.
    update.secret = "topsecret";
    update.authentication = {"user:hunter2"};
    (void)call(CoreMethod::updateConfig, update.toJson());
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // One line for the arguments, one for initClash and one for updateConfig. Another request
    // before this point would change the count. The core is still running, so each line must be
    // written by the time its request is answered.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("argv: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(transport->unixSocketPath().toUtf8()));
    EXPECT_EQ(Json::parse(lines[1].toStdString())["method"], "initClash");
    EXPECT_FALSE(lines[2].contains("topsecret"));
    EXPECT_FALSE(lines[2].contains("hunter2"));
    // The value is replaced and not left out, so the log still shows that a secret was sent.
    EXPECT_EQ(Json::parse(lines[2].toStdString())["arguments"]["secret"], "***");
}

TEST_F(StandInCoreTest, TheBusySwitchSendsEveryKindAndCountsWhatItSent)
{
    const QString counts = QDir(home.path()).filePath("sent");
    ASSERT_TRUE(QDir().mkpath(counts));
    // Counts events under the same names as the core's counts file, so the two can be compared key
    // by key. A kind that was never seen reads as zero.
    struct Busy : CoreEventListener {
        std::map<std::string, std::int64_t> seen;
        QStringList delayNames;
        void onLog(const Log &) override { ++seen["log"]; }
        void onRequest(const TrackerInfo &) override { ++seen["request"]; }
        void onRequestTraffic(const RequestTraffic &) override { ++seen["requestTraffic"]; }
        void onDelay(const Delay &delay) override
        {
            ++seen["delay"];
            delayNames.append(delay.name);
        }
        void onRouteChanged(const RouteSnapshot &) override { ++seen["routeChanged"]; }
    } busy;
    // Listening before the core connects: every event it sends is seen.
    coreEventManager().addListener(&busy);
    // The deleter runs even though the pointer is null, and on every way out, including a failed
    // ASSERT. Declared after the listener, this is destroyed first, so the manager lets go of it
    // while it still exists.
    const std::shared_ptr<void> unlisten(nullptr, [&busy](void *) { coreEventManager().removeListener(&busy); });
    connectCore("busy,sent-counts=" + counts);
    setUpProfile();
    (void)call(CoreMethod::watchRoute, Json(true));
    // Two traffic reports (two seconds of events) counted from the set-up's
    // answer on, not from the connection: a set-up slowed by a loaded machine
    // would otherwise leave too few delays that name the profile's proxies.
    const std::int64_t trafficBefore = busy.seen["requestTraffic"];
    ASSERT_TRUE(test::waitUntil([&] { return busy.seen["requestTraffic"] >= trafficBefore + 2; }, 10s));
    // What the core has sent so far; the application's side then catches up
    // with every event of it while the core goes on. (A core held still
    // with SIGSTOP would keep what the socket had no room for in its own
    // queue, counted as sent but never delivered.)
    QFile file(QDir(counts).filePath(QStringLiteral("sent-%1.json").arg(core.processId())));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json sent = Json::parse(file.readAll().toStdString());
    const std::array<const char *, 5> kinds{"log", "request", "requestTraffic", "delay", "routeChanged"};
    // The counts read above stay fixed while the core goes on sending, so the test asks for at
    // least that many and not for equality.
    const bool caughtUp = test::waitUntil([&] {
        return std::all_of(kinds.begin(), kinds.end(),
            [&](const char *kind) { return busy.seen[kind] >= sent.value(kind, std::int64_t{0}); });
    });
    std::string seenText;
    for (const auto &[kind, count] : busy.seen) {
        seenText += kind + ":" + std::to_string(count) + " ";
    }
    EXPECT_TRUE(caughtUp) << "sent " << sent.dump() << ", seen " << seenText;
    for (const char *kind : kinds) {
        // A kind missing from the file counts as zero and would make the comparison above pass for
        // nothing, so each kind must have been sent.
        EXPECT_GT(sent.value(kind, std::int64_t{0}), 0) << kind;
    }
    // Once the profile is set up, delays name its proxies, so a long run
    // reports on a bounded set.
    ASSERT_GE(busy.delayNames.size(), 10);
    for (const QString &name : busy.delayNames.mid(busy.delayNames.size() - 10)) {
        EXPECT_TRUE(name == u"a" || name == u"b") << name.toStdString();
    }
    // The traffic it reports grows with its connections.
    const Json total = call(CoreMethod::getTotalTraffic, Json(false));
    EXPECT_GT(total.value("down", std::int64_t{0}), 0) << total.dump();
}

// Needs no fixture: the core must refuse the switch and exit by itself, so nothing listens on the
// path it is given.
TEST(StandInCoreSwitchesTest, AnUnknownSwitchIsRefused)
{
    QProcess core;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOVRIN_STAND_IN", "no-such-switch");
    core.setProcessEnvironment(environment);
    core.start(coreProgram(), {"/tmp/unused.sock"});
    ASSERT_TRUE(ended(core));
    EXPECT_EQ(core.exitCode(), 2);
    // Unlike in the fixture, the error output is not forwarded here, so the test can read it. The
    // message must repeat the unknown name.
    EXPECT_TRUE(core.readAllStandardError().contains("no-such-switch"));
}

} // namespace
