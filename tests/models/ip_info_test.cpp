/*
 * Checks how the outbound address and country code are pulled from the answers of different lookup
 * services. One reader takes a plain text of key=value lines, the others take parsed JSON and
 * differ in the keys they look for. Good answers are compared as whole IpInfo records. Broken ones
 * go through formatErrorOf, which turns the thrown FormatError into text, so the tests pin the
 * message as well as the failure.
 */
#include "models/ip_info.h"

#include "base/versions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tovrin;

namespace {

using JsonReader = std::function<IpInfo(const Json &)>;

// Pairs an answer with the reader meant for it. The service label serves only to identify the row
// when an expectation fails.
struct JsonSample {
    const char *service;
    JsonReader reader;
    const char *answer;
    IpInfo expected;
};

// One answer in the shape of each JSON service of the outbound-IP probe, in
// the probe's order (the first service answers with a trace text).
const JsonSample jsonSamples[] = {
    {"2nd", IpInfo::fromCountryCodeJson,
        R"({"ip": "203.0.113.7", "city": "Tokyo", "country_code": "JP", "asn": 2516, "latitude": 35.6})",
        {"203.0.113.7", "JP"}},
    {"3rd", IpInfo::fromCountryJson,
        R"({"ip": "203.0.113.8", "hostname": "h.example", "country": "DE", "loc": "52,13"})", {"203.0.113.8", "DE"}},
    {"4th", IpInfo::fromCountryCodeJson,
        R"({"ip": "2001:db8::1", "country_code": "us", "country_name": "United States"})", {"2001:db8::1", "us"}},
    {"5th", IpInfo::fromQueryJson,
        R"({"status": "success", "country": "Singapore", "countryCode": "SG", "query": "198.51.100.4"})",
        {"198.51.100.4", "SG"}},
    {"6th", IpInfo::fromCountryCodeJson, R"({"organization": "Example", "ip": "198.51.100.5", "country_code": "GB"})",
        {"198.51.100.5", "GB"}},
    {"7th", IpInfo::fromCountryJson, R"({"ip": "198.51.100.6", "country": "FR", "cc_name": "France"})",
        {"198.51.100.6", "FR"}},
    {"8th", IpInfo::fromLocationJson,
        R"({"ip": "198.51.100.7", "location": {"country": "Canada", "country_code": "CA"}, "asn": {"asn": 1}})",
        {"198.51.100.7", "CA"}},
    {"9th", IpInfo::fromCcJson, R"({"ip": "198.51.100.8", "country": "Netherlands", "cc": "NL"})",
        {"198.51.100.8", "NL"}},
};

// Returns the error's message, or "no error" when the read succeeds, so a missing failure shows up
// as a plain text mismatch. Exceptions of other types are not caught here and fail the test by
// themselves.
std::string formatErrorOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const FormatError &error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(IpInfoTrace, ReadsTheTraceAnswer)
{
    const QString trace = QStringLiteral(
        "fl=123f45\nh=one.one.one.one\nip=192.0.2.10\nts=1769846709.123\nvisit_scheme=https\n"
        "uag=TovrinVPN/v1.0\ncolo=NRT\nsliver=none\nhttp=http/2\nloc=JP\ntls=TLSv1.3\nsni=plaintext\nwarp=off\n");
    EXPECT_EQ(IpInfo::fromTraceText(trace), (IpInfo{"192.0.2.10", "JP"}));
}

TEST(IpInfoTrace, LineRules)
{
    const std::pair<const char *, IpInfo> cases[] = {
        {"ip=1.1.1.1\r\nloc=AU\r\n", {"1.1.1.1", "AU"}}, // CR LF
        {"ip=1.1.1.1\rloc=AU", {"1.1.1.1", "AU"}}, // lone CR
        {"ip=1.1.1.1\nip=2.2.2.2\nloc=AU", {"2.2.2.2", "AU"}}, // the later entry wins
        {"=ip=9.9.9.9\nip=1.1.1.1\nloc=AU", {"1.1.1.1", "AU"}}, // a leading "=" is skipped
        {"ip=a=b\nloc=", {"a=b", ""}}, // further "=" stay, empty accepted
        {"ip= 1.1.1.1 \nloc=AU", {" 1.1.1.1 ", "AU"}}, // untrimmed
        {"junk\nip=1.1.1.1\n\nloc=AU\n", {"1.1.1.1", "AU"}}, // lines without "=" are skipped
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(IpInfo::fromTraceText(QString::fromLatin1(text)), expected) << text;
    }
}

TEST(IpInfoTrace, FailsWithoutBothEntries)
{
    // Both keys have to be found, whatever else the text holds. Keys are case-sensitive, so "IP"
    // and "LOC" do not count, and "=ip" is a line without a key rather than an entry named ip.
    for (const char *text :
        {"ip=1.1.1.1\ncolo=NRT", "loc=JP", "", "=ip\n=loc", "IP=1.1.1.1\nLOC=JP", "<html>error</html>"}) {
        EXPECT_EQ(formatErrorOf([&] { (void)IpInfo::fromTraceText(QString::fromLatin1(text)); }), "invalid trace")
            << text;
    }
}

TEST(IpInfoJson, ReadsOneSampleOfEachService)
{
    for (const auto &sample : jsonSamples) {
        // Codes are passed through unchanged: the 4th sample answers "us" and the record keeps the
        // lower case.
        EXPECT_EQ(sample.reader(parseJson(QByteArray(sample.answer))), sample.expected) << sample.service;
    }
}

TEST(IpInfoJson, FailsForBrokenAnswers)
{
    struct Broken {
        const char *what;
        JsonReader reader;
        const char *answer;
    };
    // A key of the right name for another service does not help. The "ip missing" row does carry
    // "ip", but fromQueryJson takes the address from "query". Likewise a top-level "country_code"
    // is no substitute for the one inside "location".
    const Broken cases[] = {
        {"ip is a number", IpInfo::fromCountryCodeJson, R"({"ip": 1, "country_code": "JP"})"},
        {"code missing", IpInfo::fromCountryCodeJson, R"({"ip": "1.1.1.1", "country": "JP"})"},
        {"code null", IpInfo::fromCountryJson, R"({"ip": "1.1.1.1", "country": null})"},
        {"ip missing", IpInfo::fromQueryJson, R"({"ip": "1.1.1.1", "countryCode": "SG"})"},
        {"code is a list", IpInfo::fromCcJson, R"({"ip": "1.1.1.1", "cc": ["NL"]})"},
        {"location is text", IpInfo::fromLocationJson, R"({"ip": "1.1.1.1", "location": "CA"})"},
        {"location missing", IpInfo::fromLocationJson, R"({"ip": "1.1.1.1", "country_code": "CA"})"},
        {"location code missing", IpInfo::fromLocationJson, R"({"ip": "1.1.1.1", "location": {"country": "CA"}})"},
        {"location ip missing", IpInfo::fromLocationJson, R"({"location": {"country_code": "CA"}})"},
        {"not an object", IpInfo::fromCountryJson, R"(["1.1.1.1", "DE"])"},
        {"not an object", IpInfo::fromLocationJson, R"("1.1.1.1")"},
    };
    for (const auto &c : cases) {
        // Parsing stays outside the guarded call, so a text that is not JSON at all cannot pass
        // for the reader's own "invalid json".
        const Json json = parseJson(QByteArray(c.answer));
        EXPECT_EQ(formatErrorOf([&] { (void)c.reader(json); }), "invalid json") << c.what;
    }
}

TEST(IpInfoRecord, TextFormAndEquality)
{
    const IpInfo info{"1.1.1.1", "AU"};
    EXPECT_EQ(info.toString(), "IpInfo(ip: 1.1.1.1, countryCode: AU)");
    EXPECT_EQ(info.hash(), IpInfo({"1.1.1.1", "AU"}).hash());
    // Equality is case-sensitive for the code, which matches the readers leaving its case alone.
    EXPECT_NE(info, (IpInfo{"1.1.1.1", "au"}));
}
