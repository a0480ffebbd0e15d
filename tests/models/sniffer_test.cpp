/*
 * These tests cover the sniffer and ntp settings from reading to writing. The strict readers throw
 * on a wrong form, while the salvaging ones keep the good values and log what they dropped. On the
 * writing side there are separate outputs for the full settings, the core and the chosen
 * overrides, and mergeSnifferOverride lays such overrides over a raw base config. Many checks
 * compare dumped text, so key order counts as well as content.
 */
#include "models/ntp.h"
#include "models/sniffer.h"

#include "support/log_capture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tovrin;

namespace {

TEST(SnifferTest, EmptyMapIsTheDefault)
{
    const Sniffer sniffer = Sniffer::fromJson(Json::object());
    EXPECT_EQ(sniffer, Sniffer());
    EXPECT_FALSE(sniffer.enable);
    // These three default to true, so an empty map must not be read as false throughout.
    EXPECT_TRUE(sniffer.overrideDest && sniffer.forceDnsMapping && sniffer.parsePureIp);
    EXPECT_TRUE(sniffer.sniff.isEmpty());
    EXPECT_EQ(Sniffer::fromJson(sniffer.toJson()), sniffer);
    EXPECT_EQ(Ntp::fromJson(Json::object()), Ntp());
    EXPECT_EQ(Ntp::fromJson(Ntp().toJson()), Ntp());
}

TEST(SnifferTest, PortsBecomeTextsAndOverrideDestStaysAbsent)
{
    const Sniffer sniffer = Sniffer::fromJson(Json::parse(R"({"sniff": {"HTTP": {"ports": [80, "8080-8880"]}}})"));
    ASSERT_EQ(sniffer.sniff.size(), 1);
    // Numbers and texts may be mixed in the input; 80 becomes "80" and the range stays as written.
    EXPECT_EQ(sniffer.sniff[0].second.ports, (QStringList{"80", "8080-8880"}));
    EXPECT_FALSE(sniffer.sniff[0].second.overrideDest.has_value());
    // An unset override-destination is left out instead of being written as null or false. An
    // explicit false is kept and written, so the two cases remain distinct.
    EXPECT_EQ(sniffer.sniff[0].second.toJson(), Json::parse(R"({"ports": ["80", "8080-8880"]})"));
    const SnifferConfig withDest = SnifferConfig::fromJson(Json::parse(R"({"override-destination": false})"));
    EXPECT_EQ(withDest.overrideDest, std::optional<bool>(false));
    EXPECT_EQ(withDest.toJson().dump(), R"({"ports":[],"override-destination":false})");
}

TEST(SnifferTest, WritesNineKeysInOrder)
{
    // Comparing the dump fixes the key order, which comparing parsed values might not.
    EXPECT_EQ(Sniffer().toJson().dump(),
        R"({"enable":false,"override-destination":true,"force-dns-mapping":true,"parse-pure-ip":true,)"
        R"("force-domain":[],"skip-domain":[],"skip-src-address":[],"skip-dst-address":[],"sniff":{}})");
    EXPECT_EQ(Ntp().toJson().dump(),
        R"({"enable":false,"server":"time.apple.com","port":123,"interval":30,)"
        R"("dialer-proxy":"","write-to-system":false})");
}

TEST(SnifferTest, StrictReaderRejectsWrongForms)
{
    // Each text spoils a single value: a number for a flag, a number inside a text list, a list in
    // place of a map, and a text for a port list or a flag. One wrong value rejects the whole
    // record.
    for (const char *text :
        {R"({"enable": 1})", R"({"skip-domain": [1]})", R"({"sniff": []})", R"({"sniff": {"TLS": []}})",
            R"({"sniff": {"TLS": {"ports": "443"}}})", R"({"sniff": {"TLS": {"override-destination": "no"}}})"}) {
        EXPECT_ANY_THROW((void)Sniffer::fromJson(Json::parse(text))) << text;
    }
    EXPECT_ANY_THROW((void)Ntp::fromJson(Json::parse(R"({"port": "123"})")));
}

TEST(SnifferTest, SalvagingReadersLogTheirLine)
{
    // Created before the readers run, so that their log lines are captured.
    test::LogCapture log;
    const Sniffer sniffer = Sniffer::safeSnifferFromJson(Json::parse(R"({"enable": true, "skip-domain": ["a", 1]})"));
    EXPECT_TRUE(sniffer.enable);
    // Just the bad element goes and "a" stays; the log names it by position as skip-domain[1]. A
    // damaged single value such as the ntp port falls back to its default, 123.
    EXPECT_EQ(sniffer.skipDomain, QStringList{"a"});
    const Ntp ntp = Ntp::safeNtpFromJson(Json::parse(R"({"enable": true, "port": "x"})"));
    EXPECT_TRUE(ntp.enable);
    EXPECT_EQ(ntp.port, 123);
    EXPECT_TRUE(log.contains("Discarded damaged sniffer config values skip-domain[1]: "));
    EXPECT_TRUE(log.contains("Discarded damaged ntp config values port: "));
}

TEST(SnifferCoreJsonTest, HoldsExactlyTheThreeProtocols)
{
    Sniffer sniffer;
    // Protocol names are matched in exact case here: "TLS" supplies 8443 and "tls" is ignored.
    // With "tls" alone, as in the second half, TLS is written with empty ports. HTTP, TLS and QUIC
    // are written in this order even when not configured.
    sniffer.sniff = {{"tls", SnifferConfig{{"443"}, std::nullopt}}, {"TLS", SnifferConfig{{"8443"}, true}}};
    EXPECT_EQ(sniffer.coreJson()["sniff"].dump(),
        R"({"HTTP":{"ports":[]},"TLS":{"ports":["8443"],"override-destination":true},"QUIC":{"ports":[]}})");
    sniffer.sniff = {{"tls", SnifferConfig{{"443"}, std::nullopt}}};
    EXPECT_EQ(sniffer.coreJson()["sniff"].dump(), R"({"HTTP":{"ports":[]},"TLS":{"ports":[]},"QUIC":{"ports":[]}})");
}

TEST(SnifferOverrideJsonTest, SniffEntriesAreNeverEmpty)
{
    // The empty skip-domain list is left out although its key was chosen, but a chosen protocol is
    // written even with empty ports. A plain false, as for enable below, is also kept.
    EXPECT_EQ(Sniffer().overrideJson({SnifferOverrideKey::sniffTls, SnifferOverrideKey::skipDomain}).dump(),
        R"({"sniff":{"TLS":{"ports":[]}}})");
    EXPECT_EQ(Sniffer().overrideJson({SnifferOverrideKey::sniffQuic, SnifferOverrideKey::enable}).dump(),
        R"({"enable":false,"sniff":{"QUIC":{"ports":[]}}})");
}

TEST(NtpOverrideJsonTest, EmptyDialerProxyIsLeftOut)
{
    // Server is written because it has a value; the dialer proxy was chosen too but is empty, so
    // its key is omitted.
    EXPECT_EQ(Ntp().overrideJson({NtpOverrideKey::server, NtpOverrideKey::dialerProxy}).dump(),
        R"({"server":"time.apple.com"})");
    // Unknown names are skipped without an error, and the rest keep their order. Names match in
    // exact case, so "sniff.tls" is not a key.
    EXPECT_EQ(NtpOverrideKeys::fromJson(Json::parse(R"(["port", "nope", "enable"])")).values(),
        (QList<NtpOverrideKey>{NtpOverrideKey::port, NtpOverrideKey::enable}));
    EXPECT_EQ(SnifferOverrideKeys::fromJson(Json::parse(R"(["sniff.TLS", "sniff.tls"])")).values(),
        QList<SnifferOverrideKey>{SnifferOverrideKey::sniffTls});
}

// One row of the merge table, held as JSON texts. The pointers refer to string literals, which
// outlive the test run.
struct MergeCase {
    const char *base;
    const char *override;
    const char *expected;
};

class MergeSnifferOverrideTest : public ::testing::TestWithParam<MergeCase> { };

TEST_P(MergeSnifferOverrideTest, MergesProtocolsByName)
{
    // Parsed once and compared with a fresh parse after the merge, which shows that merging leaves
    // its input unchanged.
    const Json base = Json::parse(GetParam().base);
    // The expected text is parsed and dumped again to remove its line breaks and spacing, while
    // its key order still counts.
    EXPECT_EQ(
        mergeSnifferOverride(base, Json::parse(GetParam().override)).dump(), Json::parse(GetParam().expected).dump());
    EXPECT_EQ(base, Json::parse(GetParam().base));
}

// The base's sniff map, or one converted from the older list, is merged by protocol name. A
// replaced protocol moves to the end, so TLS follows HTTP even where the base had it first. In
// conversion the port whitelist becomes the ports of each protocol, as with HTTP and 443; without
// one the entry stays an empty object.
INSTANTIATE_TEST_SUITE_P(Table, MergeSnifferOverrideTest,
    ::testing::Values(
        // the override's TLS replaces the base's tls, whatever its case
        MergeCase{R"({"sniff": {"tls": {"ports": [443]}, "HTTP": {"ports": [80]}}})",
            R"({"sniff": {"TLS": {"ports": ["8443"]}}})",
            R"({"sniff": {"HTTP": {"ports": [80]}, "TLS": {"ports": ["8443"]}}})"},
        // the older sniffing list is converted, and stays as it was
        MergeCase{R"({"sniffing": ["tls", "http"], "port-whitelist": [443], "enable": true})",
            R"({"sniff": {"TLS": {"ports": []}}})",
            R"({"sniffing": ["tls", "http"], "port-whitelist": [443], "enable": true,
                      "sniff": {"HTTP": {"ports": [443]}, "TLS": {"ports": []}}})"},
        MergeCase{R"({"sniffing": ["tls", "http"]})", R"({"sniff": {"TLS": {"ports": []}}})",
            R"({"sniffing": ["tls", "http"], "sniff": {"HTTP": {}, "TLS": {"ports": []}}})"},
        // an empty sniff map counts as missing
        MergeCase{R"({"sniff": {}, "sniffing": ["quic"]})", R"({"sniff": {"TLS": {"ports": []}}})",
            R"({"sniff": {"QUIC": {}, "TLS": {"ports": []}}, "sniffing": ["quic"]})"},
        // matcher lists replace whole
        MergeCase{R"({"skip-domain": ["a"], "enable": false})", R"({"skip-domain": ["b"], "enable": true})",
            R"({"skip-domain": ["b"], "enable": true})"},
        MergeCase{"{}", R"({"sniff": {"QUIC": {"ports": []}}})", R"({"sniff": {"QUIC": {"ports": []}}})"}));

TEST(RawSniffTest, LaterProtocolOfTheSameNameWins)
{
    // Both names become TLS, so one entry is left. The whitelist is a text and not a list, so no
    // ports are taken from it.
    EXPECT_EQ(
        rawSniff(Json::parse(R"({"sniffing": ["tls", "TLS"], "port-whitelist": "443"})")).dump(), R"({"TLS":{}})");
    // A sniffing value that is not a list gives an empty map and does not throw.
    EXPECT_EQ(rawSniff(Json::parse(R"({"sniffing": "tls"})")), Json::object());
}

TEST(SnifferRecordTest, EqualityHashAndText)
{
    Sniffer a;
    Sniffer b;
    EXPECT_EQ(a.hash(), b.hash());
    // A default config is enough to make the records differ, since the presence of the protocol
    // counts. In the text below, its unset override prints as null.
    b.sniff = {{"TLS", SnifferConfig{}}};
    EXPECT_NE(a, b);
    EXPECT_EQ(b.toString(),
        "Sniffer(enable: false, overrideDest: true, forceDnsMapping: true, parsePureIp: true, "
        "forceDomain: [], skipDomain: [], skipSrcAddress: [], skipDstAddress: [], "
        "sniff: {TLS: SnifferConfig(ports: [], overrideDest: null)})");
    // The empty dialer proxy prints as nothing, which leaves a blank before the comma.
    EXPECT_EQ(Ntp().toString(),
        "Ntp(enable: false, server: time.apple.com, port: 123, interval: 30, dialerProxy: , "
        "writeToSystem: false)");
    EXPECT_EQ(enumToString(SnifferOverrideKey::sniffHttp), "SnifferOverrideKey.sniffHttp");
}

} // namespace
