/*
 * Checks which commands SystemProxy runs on macOS and on a Linux desktop, using fake tools that
 * record each call as the tool's name and arguments joined by "|". The tests script the fakes'
 * output and exit codes, start or stop the proxy, then compare the recorded calls in order with
 * the expected list. Lower layers are tested alone as well: the command runner's stop and ignore
 * rules, the filter for bypass entries, and how ProcessRunner finds a tool. Recorded calls add up
 * within a test, so loops clear them before each case.
 */
#include "plugins/proxy/proxy.h"

#include "system/fake_tools.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::FakeTools;
using test::runTask;

// One branch of the fake's case statement. It prints the header line, an enabled service, a
// service disabled by its asterisk, and then $SECOND, which leaves a blank line when unset. The
// parser under test has to skip all but the enabled names.
const QString listing
    = QStringLiteral("-listallnetworkservices) printf 'An asterisk (*) denotes that a network service "
                     "is disabled.\\nWi-Fi\\n*Bluetooth PAN\\n%s\\n\\n' \"$SECOND\" ;;\n");

/// networksetup under the tool root, listing Wi-Fi, a disabled service and
/// whatever $SECOND names; `more` adds cases of its own.
void addNetworksetup(FakeTools &tools, const QString &more = {})
{
    // An argument that matches no branch falls out of the case with exit code 0, so set commands
    // succeed unless `more` says otherwise.
    tools.addAt(QStringLiteral("/usr/sbin/networksetup"),
        QStringLiteral("case \"$1\" in\n") + more + listing + QStringLiteral("esac"));
}

// The calls expected for one service, in order: the three servers, the bypass list, and only then
// the three switches. A `bypass` of several entries is already joined by "|", as the recorded call
// would show it.
QStringList startOf(const QString &service, const QString &port, const QString &bypass)
{
    return {
        QStringLiteral("networksetup|-setwebproxy|%1|127.0.0.1|%2").arg(service, port),
        QStringLiteral("networksetup|-setsecurewebproxy|%1|127.0.0.1|%2").arg(service, port),
        QStringLiteral("networksetup|-setsocksfirewallproxy|%1|127.0.0.1|%2").arg(service, port),
        QStringLiteral("networksetup|-setproxybypassdomains|%1|%2").arg(service, bypass),
        QStringLiteral("networksetup|-setwebproxystate|%1|on").arg(service),
        QStringLiteral("networksetup|-setsecurewebproxystate|%1|on").arg(service),
        QStringLiteral("networksetup|-setsocksfirewallproxystate|%1|on").arg(service),
    };
}

const QString listCall = QStringLiteral("networksetup|-listallnetworkservices");

class MacosProxyTest : public ::testing::Test {
protected:
    // The fake inherits the environment of the test process, so a leftover SECOND would add a
    // service to the listing. It is cleared on both sides because one test sets it.
    MacosProxyTest() { qunsetenv("SECOND"); }
    ~MacosProxyTest() override { qunsetenv("SECOND"); }

    FakeTools tools_;
    ProcessRunner runner_{toolRootLookup(tools_.root())};
    SystemProxy proxy_{processRun(runner_), ProxyPlatform::macos};
};

TEST_F(MacosProxyTest, StartSetsEveryEnabledServiceWithItsBypassList)
{
    struct Case {
        QStringList bypass;
        // What follows the service name in the recorded bypass call. "Empty" is networksetup's own
        // word for clearing the list, and is expected too when the filter leaves no entry, as with
        // "-x" alone.
        QString written;
    };
    const Case cases[] = {
        {{}, QStringLiteral("Empty")},
        {{QStringLiteral("localhost"), QStringLiteral("*.local"), QStringLiteral("10.0.0.0/8")},
            QStringLiteral("localhost|*.local|10.0.0.0/8")},
        // Entries a tool could read as an option or that are no host pattern never reach it.
        {{QStringLiteral("-x"), QStringLiteral("a'b"), QStringLiteral("a b"), QStringLiteral("<local>")},
            QStringLiteral("<local>")},
        {{QStringLiteral("-x")}, QStringLiteral("Empty")},
    };
    addNetworksetup(tools_);
    for (const Case &c : cases) {
        tools_.clearCalls();
        EXPECT_TRUE(runTask(proxy_.startProxy(7890, c.bypass)));
        EXPECT_EQ(
            tools_.calls(), QStringList{listCall} + startOf(QStringLiteral("Wi-Fi"), QStringLiteral("7890"), c.written))
            << c.bypass.join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(MacosProxyTest, StopClearsTheAutomaticProxyTooAndEmptiesTheBypassList)
{
    addNetworksetup(tools_);
    EXPECT_TRUE(runTask(proxy_.stopProxy()));
    // The automatic proxy goes off first, though a start never sets it. The bypass list is cleared
    // last.
    EXPECT_EQ(tools_.calls(),
        (QStringList{listCall, QStringLiteral("networksetup|-setautoproxystate|Wi-Fi|off"),
            QStringLiteral("networksetup|-setwebproxystate|Wi-Fi|off"),
            QStringLiteral("networksetup|-setsecurewebproxystate|Wi-Fi|off"),
            QStringLiteral("networksetup|-setsocksfirewallproxystate|Wi-Fi|off"),
            QStringLiteral("networksetup|-setproxybypassdomains|Wi-Fi|Empty")}));
}

TEST_F(MacosProxyTest, WithoutAnEnabledServiceNothingIsSetAndTheAnswerIsFalse)
{
    // Only the header line and a disabled service; then a tool that fails to list.
    tools_.addAt(QStringLiteral("/usr/sbin/networksetup"),
        QStringLiteral("printf 'An asterisk (*) denotes that a network service is disabled.\\n*Wi-Fi\\n'"));
    EXPECT_FALSE(runTask(proxy_.startProxy(7890, {})));
    EXPECT_FALSE(runTask(proxy_.stopProxy()));
    // One listing for the start and one for the stop, with no set command after either.
    EXPECT_EQ(tools_.calls(), (QStringList{listCall, listCall}));

    tools_.clearCalls();
    // This fake names a service but exits with 1, so the output of a failed listing must not be
    // used.
    tools_.addAt(QStringLiteral("/usr/sbin/networksetup"), QStringLiteral("echo Wi-Fi; exit 1"));
    EXPECT_FALSE(runTask(proxy_.stopProxy()));
    EXPECT_EQ(tools_.calls(), QStringList{listCall});
}

TEST_F(MacosProxyTest, APortOutsideTheRangeRunsNothing)
{
    addNetworksetup(tools_);
    // Values just outside 1 to 65535 and a negative one. They are refused before the services are
    // even listed, hence no calls at all. The last line checks that 65535 itself is accepted.
    for (const int port : {0, 65536, -1}) {
        EXPECT_FALSE(runTask(proxy_.startProxy(port, {}))) << port;
    }
    EXPECT_TRUE(tools_.calls().isEmpty());
    EXPECT_TRUE(runTask(proxy_.startProxy(65535, {})));
}

TEST_F(MacosProxyTest, AFailureEndsTheRunWithEarlierServicesFullySet)
{
    qputenv("SECOND", "Ethernet");
    // In the fake, $2 is the service. Only Ethernet's first command fails and its later ones would
    // succeed, so their absence from the calls shows that the run ended there. Wi-Fi, listed
    // earlier, has its full set and is not rolled back.
    addNetworksetup(tools_, QStringLiteral("-setwebproxy) if [ \"$2\" = Ethernet ]; then exit 1; fi ;;\n"));
    EXPECT_FALSE(runTask(proxy_.startProxy(7890, {})));
    EXPECT_EQ(tools_.calls(),
        QStringList{listCall} + startOf(QStringLiteral("Wi-Fi"), QStringLiteral("7890"), QStringLiteral("Empty"))
            + QStringList{QStringLiteral("networksetup|-setwebproxy|Ethernet|127.0.0.1|7890")});
}

TEST_F(MacosProxyTest, AMissingToolIsAFailedRunNotAnError)
{
    // No networksetup was added, so starting it fails. runTask would pass an exception on to the
    // test, so plain false shows that it was caught on the way.
    EXPECT_FALSE(runTask(proxy_.startProxy(7890, {})));
    EXPECT_FALSE(runTask(proxy_.stopProxy()));
}

TEST(ProxyCommandRunner, RunsInOrderStopsAtTheFirstFailureAndAnEmptyRunIsFalse)
{
    QStringList ran;
    // Stands in for real processes: "missing" throws as if it could not start, "false" exits with
    // 1, and other names succeed. Each call is noted before its outcome, so failing commands show
    // up in `ran` too.
    ProxyCommandRunner runner([&ran](QString executable, QStringList arguments) -> QCoro::Task<ProcessOutput> {
        ran << executable + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        if (executable == QStringLiteral("missing")) {
            throw ProcessStartError("missing not found");
        }
        co_return ProcessOutput{executable == QStringLiteral("false") ? 1 : 0, {}, {}};
    });
    EXPECT_FALSE(runTask(runner.run({})));
    // The third field set to true lets the "false" command fail without ending the run, so "true
    // 2" still runs and the result is true.
    EXPECT_TRUE(runTask(runner.run({{QStringLiteral("true"), {QStringLiteral("1")}},
        {QStringLiteral("false"), {}, true}, {QStringLiteral("true"), {QStringLiteral("2")}}})));
    // A command that cannot start ends the run: "true 4" is not reached, and the exception turns
    // into a false result.
    EXPECT_FALSE(runTask(runner.run({{QStringLiteral("true"), {QStringLiteral("3")}}, {QStringLiteral("missing"), {}},
        {QStringLiteral("true"), {QStringLiteral("4")}}})));
    // "false " and "missing " end in a space because they have no arguments to join after it.
    EXPECT_EQ(ran,
        (QStringList{QStringLiteral("true 1"), QStringLiteral("false "), QStringLiteral("true 2"),
            QStringLiteral("true 3"), QStringLiteral("missing ")}));
}

TEST(BypassHostPattern, OnlyHostPatternsPass)
{
    struct Case {
        const char *entry;
        bool pass;
    };
    // The refused entries are the empty one, those with a leading dash, and those holding quotes,
    // spaces, shell characters or a comma. A dash inside a name is fine, and so are letters beyond
    // ASCII. The comma matters because KDE's list is joined with it.
    const Case cases[] = {
        {"localhost", true},
        {"*.example.com", true},
        {"192.168.0.0/16", true},
        {"[::1]", true},
        {"<local>", true},
        {"under_score-dash", true},
        {"bücher.de", true},
        {"", false},
        {"-x", false},
        {"--help", false},
        {"a'b", false},
        {"a\"b", false},
        {"a b", false},
        {"a;b", false},
        {"$(id)", false},
        {"a\\b", false},
        {"a,b", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isBypassHostPattern(QString::fromUtf8(c.entry)), c.pass) << c.entry;
    }
}

TEST(LinuxProxy, WithoutGnomeOrKdeStartAndStopAreFalseAndSayWhyOnce)
{
    FakeTools tools(FakeTools::Path::alone);
    ProcessRunner runner;
    SystemProxy proxy(processRun(runner), ProxyPlatform::desktopLinux);
    test::LogCapture log;
    EXPECT_FALSE(runTask(proxy.startProxy(7890, {})));
    EXPECT_FALSE(runTask(proxy.stopProxy()));
    // Both calls fail for the same reason, yet the log holds one line.
    EXPECT_EQ(log.entries(), QStringList{QStringLiteral("[APP] No desktop proxy settings found (GNOME or KDE)")});
}

TEST(LinuxProxy, KdeGetsTheProxyAndStopClearsOnlyOurs)
{
    FakeTools tools(FakeTools::Path::alone);
    // The fake's exit code is that of the test, so it finds kwriteconfig5 and nothing else. The
    // version 6 tool is asked for first, as the calls below show.
    tools.add(QStringLiteral("which"), QStringLiteral("[ \"$1\" = kwriteconfig5 ]"));
    tools.add(QStringLiteral("kwriteconfig5"));
    ProcessRunner runner;
    SystemProxy proxy(processRun(runner), ProxyPlatform::desktopLinux);
    const QString key = QStringLiteral("kwriteconfig5|--file|kioslaverc|--group|Proxy Settings|--key|");
    EXPECT_TRUE(
        runTask(proxy.startProxy(7890, {QStringLiteral("localhost"), QStringLiteral("-x"), QStringLiteral("*.lan")})));
    // "-x" is filtered out of NoProxyFor. ProxyType is written last, so the proxy is switched on
    // only when its addresses are in place.
    EXPECT_EQ(tools.calls(),
        (QStringList{QStringLiteral("which|kwriteconfig6"), QStringLiteral("which|kwriteconfig5"),
            key + QStringLiteral("httpProxy|http://127.0.0.1 7890"),
            key + QStringLiteral("httpsProxy|http://127.0.0.1 7890"),
            key + QStringLiteral("socksProxy|socks://127.0.0.1 7890"),
            key + QStringLiteral("NoProxyFor|localhost,*.lan"), key + QStringLiteral("ProxyType|1")}));

    struct Case {
        const char *type;
        const char *http;
        bool cleared;
    };
    // Only a manual proxy pointing at our own address is cleared. One with the user's address, or
    // no proxy at all, is left alone, and the stop still returns true.
    const Case cases[] = {
        {"1", "http://127.0.0.1 7890", true},
        {"1", "http://10.0.0.1 3128", false},
        {"0", "", false},
    };
    for (const Case &c : cases) {
        // $6 is the key name, after --file, kioslaverc, --group, the group and --key. Adding the
        // tool again replaces the answers of the previous case.
        tools.add(QStringLiteral("kreadconfig5"),
            QStringLiteral("case \"$6\" in ProxyType) echo '%1' ;; httpProxy) echo '%2' ;; esac")
                .arg(QString::fromLatin1(c.type), QString::fromLatin1(c.http)));
        tools.clearCalls();
        EXPECT_TRUE(runTask(proxy.stopProxy()));
        EXPECT_EQ(tools.calls().contains(key + QStringLiteral("ProxyType|0")), c.cleared) << c.http;
    }
}

TEST(ProcessRunner, FindsBareNamesOnPathAndAbsolutePathsUnderTheToolRoot)
{
    FakeTools tools;
    tools.add(QStringLiteral("fake-tool"), QStringLiteral("echo out; echo err >&2; exit 3"));
    tools.addAt(QStringLiteral("/usr/sbin/fixed-tool"));
    ProcessRunner runner(toolRootLookup(tools.root()));
    const ProcessOutput result
        = runTask(runner.run(QStringLiteral("fake-tool"), {QStringLiteral("a b"), QStringLiteral("'c'")}));
    // Exit code 3 is a result and not an exception, and the two output streams stay apart with
    // their newlines. The recorded call shows that the space and the quotes reached the tool as
    // they were, without a shell splitting them.
    EXPECT_EQ(result, (ProcessOutput{3, QStringLiteral("out\n"), QStringLiteral("err\n")}));
    EXPECT_EQ(runTask(runner.run(QStringLiteral("/usr/sbin/fixed-tool"), {})).exitCode, 0);
    EXPECT_EQ(tools.calls(), (QStringList{QStringLiteral("fake-tool|a b|'c'"), QStringLiteral("fixed-tool")}));
    // "bin/fake-tool" has a slash but is not absolute, so it counts neither as a bare name nor as
    // a path under the tool root.
    for (const char *missing : {"/usr/sbin/no-such-tool", "no-such-tool", "bin/fake-tool"}) {
        EXPECT_THROW(runTask(runner.run(QString::fromLatin1(missing), {})), ProcessStartError) << missing;
    }
}

} // namespace
} // namespace tovrin
