#include "plugins/dns/linux_dns.h"
#include "plugins/dns/macos_dns.h"
#include "plugins/dns/system_dns_patcher.h"

#include "system/fake_tools.h"

#include "common/settings/memory_secret_store.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace tovrin {
namespace {

using test::FakeTools;
using test::runTask;

/// networksetup and route of a Mac whose state sits in files of `state`:
/// "route" is what the route tool prints, "dns-<service>" the service's
/// servers (none set without it), and "fail-<service>" makes writes to the
/// service fail.
void addMacTools(FakeTools &tools, const QString &state)
{
    tools.add(QStringLiteral("route"), QStringLiteral("cat '%1/route'").arg(state));
    // Reads and writes go through the same file, and "Empty" deletes it, so the service again
    // reports that none are set. The fail file is looked at before anything changes, so a refused
    // write leaves the old servers in place while the call is still recorded.
    tools.add(QStringLiteral("networksetup"),
        QStringLiteral(
            "s='%1'\n"
            "case \"$1\" in\n"
            "-listnetworkserviceorder) printf 'An asterisk (*) denotes that a network service is disabled.\\n"
            "(1) Wi-Fi\\n(Hardware Port: Wi-Fi, Device: en0)\\n\\n(2) Ethernet\\n"
            "(Hardware Port: Ethernet, Device: en1)\\n' ;;\n"
            "-getdnsservers) if [ -f \"$s/dns-$2\" ]; then cat \"$s/dns-$2\"; "
            "else echo \"There aren't any DNS Servers set on $2.\"; fi ;;\n"
            "-setdnsservers) if [ -f \"$s/fail-$2\" ]; then echo 'refused' >&2; exit 4; fi\n"
            "  service=\"$2\"; shift 2\n"
            "  if [ \"$1\" = Empty ]; then rm -f \"$s/dns-$service\"; "
            "else printf '%s\\n' \"$@\" > \"$s/dns-$service\"; fi ;;\n"
            "esac")
            .arg(state));
}

/// resolvectl of a Linux machine whose links' servers sit in "dns-<link>".
void addResolvectl(FakeTools &tools, const QString &state)
{
    tools.add(QStringLiteral("resolvectl"),
        QStringLiteral("s='%1'\n"
                       "case \"$1\" in\n"
                       "dns) link=\"$2\"; if [ $# -eq 2 ]; then printf 'Link 2 (%s):' \"$link\"; "
                       "[ -f \"$s/dns-$link\" ] && printf ' %s' $(cat \"$s/dns-$link\"); echo; "
                       "else shift 2; printf '%s\\n' \"$@\" > \"$s/dns-$link\"; fi ;;\n"
                       "revert) rm -f \"$s/dns-$2\" ;;\n"
                       "esac")
            .arg(state));
}

// Laid out like /proc/net/route. Two rows have the all-zero destination of a default route: wlan0
// with metric 600 and eth0 with 100. The lower metric wins, so the answer is eth0 although wlan0
// comes first. The last row is an ordinary subnet route.
const QString routeTable
    = QStringLiteral("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                     "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                     "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                     "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");

// What the route tool prints for en0, which the fake networksetup lists as the device of Wi-Fi.
const QString routeToEn0
    = QStringLiteral("   route to: default\ndestination: default\n  interface: en0\n      flags: <UP>\n");

/// A coordinator over the fakes and a preference store in `dir`.
class Dns {
public:
    enum class Platform { mac, linuxDesktop };

    Dns(Platform platform, const QString &dir)
        : prefsPath_(dir + QStringLiteral("/prefs.ini"))
        , preferences_(
              [path = prefsPath_]() { return Preferences::openIniFile(path); }, std::make_shared<MemorySecretStore>())
    {
        if (platform == Platform::mac) {
            tool_ = std::make_unique<MacOS>(processRun(runner_));
        } else {
            // The route table is a file in the test's directory, so the default link does not
            // depend on the machine running the test.
            tool_ = std::make_unique<LinuxDns>(
                processRun(runner_), ProcessRunner::searchPathLookup(), dir + QStringLiteral("/route-table"));
        }
        patcher_ = std::make_unique<SystemDnsPatcher>(*tool_, PreferencesSystemDnsStore(preferences_));
    }

    SystemDnsPatcher &operator*() { return *patcher_; }
    SystemDnsPatcher *operator->() { return patcher_.get(); }
    // Reads the record as the program would, so a damaged value comes back as nullopt. storedText
    // shows the raw value instead.
    [[nodiscard]] std::optional<SystemDnsRecord> stored() { return runTask(preferences_.getSystemDnsRecord()); }
    // An invalid QVariant means that the key is gone from the file, which stored() cannot tell
    // from a value it fails to read.
    [[nodiscard]] QVariant storedText() const
    {
        return QSettings(prefsPath_, QSettings::IniFormat).value(QStringLiteral("system_dns_record"));
    }
    // Writes past the preference code, so a test can store text that the program would not write.
    // The temporary QSettings saves the file as it is destroyed, at the end of the statement.
    void plant(const QString &text) const
    {
        QSettings(prefsPath_, QSettings::IniFormat).setValue(QStringLiteral("system_dns_record"), text);
    }

private:
    // The order matters. The path is needed to build preferences_, the tool runs its commands
    // through runner_, and the patcher refers to the tool. Destruction goes the other way, so the
    // patcher goes first.
    QString prefsPath_;
    Preferences preferences_;
    ProcessRunner runner_;
    std::unique_ptr<SystemDnsTool> tool_;
    std::unique_ptr<SystemDnsPatcher> patcher_;
};

// Replaces the whole file. Empty text still creates it, which is enough for the "fail-" files
// since the fake only tests that they exist.
void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
}

class SystemDnsTest : public ::testing::Test {
protected:
    // Installs the tools of both platforms, so one test can use either. The default is en0 on the
    // Mac and eth0 on Linux, and no service has servers until a test writes them.
    SystemDnsTest()
    {
        addMacTools(tools_, state());
        addResolvectl(tools_, state());
        writeFile(state() + QStringLiteral("/route"), routeToEn0);
        writeFile(state() + QStringLiteral("/route-table"), routeTable);
    }

    [[nodiscard]] QString state() const { return dir_.path(); }
    /// The calls that changed something.
    [[nodiscard]] QStringList writes() const
    {
        QStringList found;
        for (const QString &call : tools_.calls()) {
            if (call.contains(QStringLiteral("-setdnsservers")) || call.startsWith(QStringLiteral("resolvectl|revert"))
                || (call.startsWith(QStringLiteral("resolvectl|dns|")) && call.count(QLatin1Char('|')) > 2)) {
                found.append(call);
            }
        }
        return found;
    }

    QTemporaryDir dir_;
    FakeTools tools_;
};

TEST_F(SystemDnsTest, WithoutManualServersThePatchIsTheResolverAloneAndTheReleaseGoesBack)
{
    struct Case {
        Dns::Platform platform;
        QString service;
        QStringList wantWrites;
    };
    // With no servers saved there is no list to write back, so the release asks each system for
    // its own default: "Empty" on the Mac, "revert" on Linux.
    const Case cases[] = {
        {Dns::Platform::mac, QStringLiteral("Wi-Fi"),
            {QStringLiteral("networksetup|-setdnsservers|Wi-Fi|1.1.1.1"),
                QStringLiteral("networksetup|-setdnsservers|Wi-Fi|Empty")}},
        {Dns::Platform::linuxDesktop, QStringLiteral("eth0"),
            {QStringLiteral("resolvectl|dns|eth0|1.1.1.1"), QStringLiteral("resolvectl|revert|eth0")}},
    };
    // Both cases share one directory and one preference file. That works because each ends with a
    // release, which removes the stored record.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service.toStdString());
        tools_.clearCalls();
        Dns dns(c.platform, state());
        runTask(dns->sync(true));
        EXPECT_EQ(dns->record(), (SystemDnsRecord{c.service, {}}));
        EXPECT_EQ(dns.stored(), (SystemDnsRecord{c.service, {}}));
        runTask(dns->sync(false));
        EXPECT_EQ(writes(), c.wantWrites);
        EXPECT_EQ(dns->record(), std::nullopt);
        EXPECT_FALSE(dns.storedText().isValid());
    }
}

TEST_F(SystemDnsTest, AListHoldingTheResolverIsSavedAndNotWritten)
{
    writeFile(state() + QStringLiteral("/dns-Wi-Fi"), QStringLiteral("8.8.8.8\n1.1.1.1\n"));
    Dns dns(Dns::Platform::mac, state());
    runTask(dns->sync(true));
    const SystemDnsRecord saved{QStringLiteral("Wi-Fi"), {QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1")}};
    EXPECT_EQ(dns.stored(), saved);
    EXPECT_TRUE(writes().isEmpty());
    runTask(dns->sync(false));
    EXPECT_EQ(writes(), QStringList{QStringLiteral("networksetup|-setdnsservers|Wi-Fi|8.8.8.8|1.1.1.1")});
}

TEST_F(SystemDnsTest, ANewDefaultServiceIsPatchedAfterTheOldOneIsRestored)
{
    writeFile(state() + QStringLiteral("/dns-Wi-Fi"), QStringLiteral("9.9.9.9\n"));
    writeFile(state() + QStringLiteral("/dns-Ethernet"), QStringLiteral("8.8.4.4\n"));
    Dns dns(Dns::Platform::mac, state());
    runTask(dns->sync(true));
    // en1 belongs to Ethernet in the fake listing, so the default service moves while Wi-Fi is
    // still patched.
    writeFile(state() + QStringLiteral("/route"), QStringLiteral("  interface: en1\n"));
    runTask(dns->resync());
    EXPECT_EQ(writes(),
        (QStringList{QStringLiteral("networksetup|-setdnsservers|Wi-Fi|9.9.9.9|1.1.1.1"),
            QStringLiteral("networksetup|-setdnsservers|Wi-Fi|9.9.9.9"),
            QStringLiteral("networksetup|-setdnsservers|Ethernet|8.8.4.4|1.1.1.1")}));
    EXPECT_EQ(dns.stored(), (SystemDnsRecord{QStringLiteral("Ethernet"), {QStringLiteral("8.8.4.4")}}));
}

TEST_F(SystemDnsTest, AFailedRestoreBlocksTheNextServiceAndKeepsTheRecord)
{
    Dns dns(Dns::Platform::mac, state());
    runTask(dns->sync(true));
    // Created only after the first sync, so the patch succeeds and just the restore is refused.
    writeFile(state() + QStringLiteral("/fail-Wi-Fi"), {});
    writeFile(state() + QStringLiteral("/route"), QStringLiteral("  interface: en1\n"));
    test::LogCapture log;
    runTask(dns->resync());
    // The restore was tried and refused; Ethernet was never touched.
    EXPECT_EQ(writes(),
        (QStringList{QStringLiteral("networksetup|-setdnsservers|Wi-Fi|1.1.1.1"),
            QStringLiteral("networksetup|-setdnsservers|Wi-Fi|Empty")}));
    EXPECT_EQ(log.entries(),
        (QStringList{QStringLiteral("[APP] networksetup -setdnsservers exited with 4: refused"),
            QStringLiteral("[APP] Failed to restore the system DNS of Wi-Fi"),
            QStringLiteral("[APP] Skipped the system DNS update, Wi-Fi still holds it")}));
    // The record stays in memory and on disk. Dropping it would lose what Wi-Fi had before, and
    // patching Ethernet would overwrite it.
    EXPECT_EQ(dns.stored(), (SystemDnsRecord{QStringLiteral("Wi-Fi"), {}}));
    EXPECT_EQ(dns->record(), dns.stored());
}

TEST_F(SystemDnsTest, NoDefaultServiceChangesNothing)
{
    // No interface line at all, a device that no listed service has, and a line with an extra word
    // after the device.
    const QString outputs[] = {
        QStringLiteral("   route to: default\ndestination: default\n"),
        QStringLiteral("  interface: en9\n"),
        QStringLiteral("  interface: en0 extra\n"),
    };
    for (const QString &output : outputs) {
        writeFile(state() + QStringLiteral("/route"), output);
        tools_.clearCalls();
        Dns dns(Dns::Platform::mac, state());
        test::LogCapture log;
        runTask(dns->sync(true));
        EXPECT_TRUE(writes().isEmpty()) << output.toStdString();
        // The update stops before the servers are read, so nothing is saved either.
        EXPECT_FALSE(tools_.calls().join(QLatin1Char('\n')).contains(QStringLiteral("-getdnsservers")));
        EXPECT_EQ(log.entries(),
            QStringList{QStringLiteral("[APP] Skipped the system DNS update, no default network service")});
        EXPECT_FALSE(dns.storedText().isValid());
    }
}

TEST_F(SystemDnsTest, ADamagedStoredValueReadsAsNoRecord)
{
    // In turn: no JSON, an array instead of an object, an empty service, servers that are a string
    // and not a list, and no service at all.
    const char *texts[] = {
        "not json",
        "[\"Wi-Fi\"]",
        R"({"service":"","servers":[]})",
        R"({"service":"Wi-Fi","servers":"8.8.8.8"})",
        R"({"servers":[]})",
    };
    for (const char *text : texts) {
        tools_.clearCalls();
        Dns dns(Dns::Platform::mac, state());
        dns.plant(QString::fromLatin1(text));
        EXPECT_EQ(dns.stored(), std::nullopt) << text;
        runTask(dns->sync(false));
        // Without a record there is nothing to release, so not even the default route is looked
        // up.
        EXPECT_TRUE(tools_.calls().isEmpty()) << text;
    }
}

TEST_F(SystemDnsTest, AfterShutdownSyncQueuesNothing)
{
    Dns dns(Dns::Platform::mac, state());
    runTask(dns->sync(true));
    runTask(dns->shutdown());
    // The shutdown releases the patch by itself, with no sync(false) before it.
    EXPECT_EQ(writes(),
        (QStringList{QStringLiteral("networksetup|-setdnsservers|Wi-Fi|1.1.1.1"),
            QStringLiteral("networksetup|-setdnsservers|Wi-Fi|Empty")}));
    tools_.clearCalls();
    runTask(dns->sync(true));
    runTask(dns->resync());
    EXPECT_TRUE(tools_.calls().isEmpty());
    // The later sync(true) is not even remembered as a wish.
    EXPECT_FALSE(dns->desired());
}

TEST_F(SystemDnsTest, TheLatestWishWinsWhenItsStepRuns)
{
    Dns dns(Dns::Platform::mac, state());
    // The three calls are made before any of them is waited for. A step looks at the wish when it
    // runs, not when it was queued. If each kept its own, the writes would be a patch, a release
    // and another patch.
    auto first = dns->sync(true);
    auto second = dns->sync(false);
    auto third = dns->sync(true);
    // Waiting for the last one is enough, because the steps run in order.
    runTask(std::move(third));
    // All three saw true: one patch, two re-applies that found it in place.
    EXPECT_EQ(writes(), QStringList{QStringLiteral("networksetup|-setdnsservers|Wi-Fi|1.1.1.1")});
}

TEST_F(SystemDnsTest, WithoutResolvectlThereIsNoDefaultServiceSaidOnce)
{
    // Takes the fixture's resolvectl off PATH while it lives, so the Linux tool finds none.
    FakeTools bare(FakeTools::Path::alone);
    Dns dns(Dns::Platform::linuxDesktop, state());
    test::LogCapture log;
    runTask(dns->sync(true));
    runTask(dns->resync());
    // The missing tool is reported once, while each of the two attempts logs that it was skipped.
    EXPECT_EQ(log.entries(),
        (QStringList{QStringLiteral("[APP] resolvectl not found: the system DNS is left as it is"),
            QStringLiteral("[APP] Skipped the system DNS update, no default network service"),
            QStringLiteral("[APP] Skipped the system DNS update, no default network service")}));
}

TEST(SystemDnsParsers, ReadWhatTheToolsPrint)
{
    // The sentence for "none set" has to give an empty list. Taken as a server, it would be
    // written back on release.
    EXPECT_EQ(MacOS::parseDnsServers(QStringLiteral("There aren't any DNS Servers set on Wi-Fi.\n")), QStringList());
    EXPECT_EQ(MacOS::parseDnsServers(QStringLiteral("8.8.8.8\n1.1.1.1\n")),
        (QStringList{QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1")}));
    EXPECT_EQ(MacOS::parseDefaultInterface(routeToEn0), QStringLiteral("en0"));
    // Lacks the indent and single space of the tool's real line, so it does not match.
    EXPECT_EQ(MacOS::parseDefaultInterface(QStringLiteral("interface:  en0")), std::nullopt);
    // The first name holds spaces, digits and a slash and must come back whole. "(*)" in place of
    // a number marks a disabled service, so en7 has no usable name, and en9 is not listed at all.
    const QString order = QStringLiteral("An asterisk (*) denotes that a network service is disabled.\n"
                                         "(1) USB 10/100 LAN\n(Hardware Port: USB 10/100 LAN, Device: en5)\n\n"
                                         "(*) Off\n(Hardware Port: Off, Device: en7)\n");
    EXPECT_EQ(MacOS::parseServiceName(order, QStringLiteral("en5")), QStringLiteral("USB 10/100 LAN"));
    EXPECT_EQ(MacOS::parseServiceName(order, QStringLiteral("en7")), std::nullopt);
    EXPECT_EQ(MacOS::parseServiceName(order, QStringLiteral("en9")), std::nullopt);

    EXPECT_EQ(LinuxDns::parseDefaultRoute(routeTable), QStringLiteral("eth0"));
    EXPECT_EQ(LinuxDns::parseDefaultRoute(QStringLiteral("Iface\tDestination\n")), std::nullopt);
    // A full default route row, refused for the quote in its interface name. The first line, "h",
    // takes the place of the header.
    EXPECT_EQ(
        LinuxDns::parseDefaultRoute(QStringLiteral("h\nbad'name\t00000000\t0\t0\t0\t0\t1\t00000000\n")), std::nullopt);
    EXPECT_EQ(LinuxDns::parseLinkServers(QStringLiteral("Link 3 (wlan0): 9.9.9.9 1.1.1.1\n"), QStringLiteral("wlan0")),
        (QStringList{QStringLiteral("9.9.9.9"), QStringLiteral("1.1.1.1")}));
    // A link without servers gives an empty list, while output without that link gives nullopt.
    // The first can be saved and restored, the second means that the servers are unknown.
    EXPECT_EQ(LinuxDns::parseLinkServers(QStringLiteral("Link 3 (wlan0):\n"), QStringLiteral("wlan0")), QStringList());
    EXPECT_EQ(LinuxDns::parseLinkServers(QStringLiteral("Global: 8.8.8.8\n"), QStringLiteral("wlan0")), std::nullopt);
}

// The crash: a run patches, then dies without a release. It uses the
// parent's fakes and files, found through the environment it inherits.
TEST(SystemDnsCrash, Child)
{
    const QString dir = qEnvironmentVariable("TOVRIN_DNS_CRASH_CHILD");
    if (dir.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of ALaunchAfterACrashPutsTheSavedListBack";
    }
    Dns dns(Dns::Platform::linuxDesktop, dir);
    runTask(dns->sync(true));
    ASSERT_TRUE(dns->record());
    std::fputs("patched\n", stdout);
    // Output to a pipe is buffered, and this process does not end by itself, so without the flush
    // the parent would wait in vain for the line.
    std::fflush(stdout);
    // Stays here until it is killed, so the Dns object is not destroyed and no release runs.
    for (;;) {
        test::spinFor(std::chrono::seconds(1));
    }
}

TEST_F(SystemDnsTest, ALaunchAfterACrashPutsTheSavedListBack)
{
    writeFile(state() + QStringLiteral("/dns-eth0"), QStringLiteral("9.9.9.9\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOVRIN_DNS_CRASH_CHILD"), state());
    // The child is meant to run one named test. Inherited sharding could assign it to another
    // shard and leave nothing to run.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SystemDnsCrash.Child")});
    QByteArray output;
    const bool patched = test::waitUntil([&] {
        output += child.readAllStandardOutput();
        // Also ends when the child dies early, so a failed start does not use up the whole wait.
        // The check below then tells the two cases apart. The newlines match the word only as a
        // line of its own, amid the test framework's output.
        return output.contains("\npatched\n") || child.state() == QProcess::NotRunning;
    });
    ASSERT_TRUE(patched && output.contains("\npatched\n"))
        << output.toStdString() << child.readAllStandardError().toStdString();
    child.kill();
    // Waits until the process is really gone, so it no longer touches the files that the next Dns
    // opens.
    ASSERT_TRUE(child.waitForFinished());
    // The child's call shows up here because it ran the parent's fakes, which record into the same
    // place.
    EXPECT_EQ(writes(), QStringList{QStringLiteral("resolvectl|dns|eth0|9.9.9.9|1.1.1.1")});

    tools_.clearCalls();
    Dns dns(Dns::Platform::linuxDesktop, state());
    // This object has patched nothing itself, so the saved list can only come from the stored
    // record. The list is not empty, so it is written back with "dns" and not "revert", and the
    // record is then removed.
    runTask(dns->sync(false));
    EXPECT_EQ(writes(), QStringList{QStringLiteral("resolvectl|dns|eth0|9.9.9.9")});
    EXPECT_FALSE(dns.storedText().isValid());
    EXPECT_EQ(dns->record(), std::nullopt);
}

} // namespace
} // namespace tovrin
