/*
 * Checks how a connection record with its nested metadata is read from JSON, written back,
 * compared and turned into text. Two samples feed the tests: one with its fields filled and one
 * with the bare minimum that the reader accepts. Single records are read strictly and throw on bad
 * input. trackerInfosOf, which takes a whole answer, is lenient about the shape around the records
 * and strict about each record.
 */
#include "models/tracker_info.h"

#include "base/json_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tovrin;

namespace {

// The fractional download, the microseconds in the start time and the null upload speed are each
// checked below, so changing them changes what the tests cover.
const char *const fullConnection = R"({
    "id": "c1", "upload": 120, "download": 3400.9,
    "start": "2026-01-31T08:05:09.123456Z",
    "metadata": {
        "uid": 501, "network": "tcp", "sourceIP": "198.18.0.1", "sourcePort": "52344",
        "destinationIP": "93.184.216.34", "destinationPort": "443", "host": "example.com",
        "dnsMode": "fake-ip", "process": "curl", "processPath": "/usr/bin/curl",
        "remoteDestination": "93.184.216.34", "sourceGeoIP": ["LAN"], "destinationGeoIP": ["US", "CDN"],
        "destinationIPASN": "AS15133", "sourceIPASN": "", "specialRules": "", "specialProxy": "", "inboundName": "x"
    },
    "chains": ["HK 01", "Proxy"], "rule": "DomainSuffix", "rulePayload": "example.com",
    "downloadSpeed": 2048, "uploadSpeed": null
})";

// Holds exactly the six keys whose absence makes the reader throw. Each call builds a new value,
// so a test may erase or overwrite keys freely.
Json minimalConnection()
{
    return parseJson(QByteArrayLiteral(R"({
        "id": "c2", "start": "2026-01-31T08:05:09+02:00", "metadata": {},
        "chains": [], "rule": "Match", "rulePayload": ""
    })"));
}

} // namespace

TEST(TrackerInfoJson, ReadsEveryField)
{
    const TrackerInfo info = TrackerInfo::fromJson(parseJson(QByteArray(fullConnection)));
    EXPECT_EQ(info.id, "c1");
    EXPECT_EQ(info.upload, 120);
    EXPECT_EQ(info.download, 3400); // truncated toward zero
    // The six fractional digits .123456 split into 123 milliseconds and 456 microseconds.
    EXPECT_EQ(info.start, DateTime::utc(2026, 1, 31, 8, 5, 9, 123, 456));
    EXPECT_EQ(info.chains, (QStringList{"HK 01", "Proxy"}));
    EXPECT_EQ(info.rule, "DomainSuffix");
    EXPECT_EQ(info.rulePayload, "example.com");
    EXPECT_EQ(info.downloadSpeed, 2048);
    // An unset speed stays distinct from zero, unlike the upload and download totals, which
    // default to 0.
    EXPECT_EQ(info.uploadSpeed, std::nullopt);
    const Metadata &m = info.metadata;
    EXPECT_EQ(m.uid, 501);
    EXPECT_EQ(m.sourcePort, "52344");
    EXPECT_EQ(m.host, "example.com");
    EXPECT_EQ(m.dnsMode, DnsMode::fakeIp);
    EXPECT_EQ(m.processPath, "/usr/bin/curl");
    EXPECT_EQ(m.destinationGeoIP, (QStringList{"US", "CDN"}));
    EXPECT_EQ(m.destinationIPASN, "AS15133");
}

TEST(TrackerInfoJson, OptionalCountsDefaultAndAnOffsetReadsAsUtc)
{
    const TrackerInfo info = TrackerInfo::fromJson(minimalConnection());
    EXPECT_EQ(info.upload, 0);
    EXPECT_EQ(info.download, 0);
    EXPECT_EQ(info.downloadSpeed, std::nullopt);
    EXPECT_EQ(info.uploadSpeed, std::nullopt);
    EXPECT_EQ(info.metadata, Metadata{});
    EXPECT_TRUE(info.start.isUtc());
    // The sample says 08:05:09 at +02:00, which is 06:05:09 in UTC.
    EXPECT_EQ(info.start, DateTime::utc(2026, 1, 31, 6, 5, 9));
}

TEST(TrackerInfoJson, RoundTripsThroughItsWriter)
{
    const TrackerInfo info = TrackerInfo::fromJson(parseJson(QByteArray(fullConnection)));
    const Json written = info.toJson();
    EXPECT_EQ(written["start"], "2026-01-31T08:05:09.123456Z");
    EXPECT_EQ(written["metadata"]["dnsMode"], "fake-ip");
    EXPECT_TRUE(written["uploadSpeed"].is_null());
    // Going through dumped text and the parser also proves that the written form is valid input,
    // not just an equal value in memory.
    EXPECT_EQ(TrackerInfo::fromJson(parseJson(QByteArray::fromStdString(written.dump()))), info);
}

TEST(TrackerInfoJson, WritesEveryKeyInOrder)
{
    const Json written = TrackerInfo::fromJson(minimalConnection()).toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it) {
        keys.push_back(it.key());
    }
    // The order isn't alphabetical, so an object type that sorts its keys would fail here.
    EXPECT_EQ(keys,
        (std::vector<std::string>{"id", "upload", "download", "start", "metadata", "chains", "rule", "rulePayload",
            "downloadSpeed", "uploadSpeed"}));
    // The metadata was read from an empty object, yet its 17 keys are all written; an unset DNS
    // mode appears as null.
    EXPECT_EQ(written["metadata"].size(), 17u);
    EXPECT_TRUE(written["metadata"]["dnsMode"].is_null());
}

TEST(TrackerInfoJson, RejectsMissingOrMistypedRequiredFields)
{
    // Missing and null are tried separately, since a reader could treat them differently. The
    // sample is rebuilt in between because the erase has altered it.
    for (const char *key : {"id", "chains", "rule", "rulePayload", "start", "metadata"}) {
        Json json = minimalConnection();
        json.erase(key);
        EXPECT_ANY_THROW(TrackerInfo::fromJson(json)) << "without " << key;
        json = minimalConnection();
        json[key] = nullptr;
        EXPECT_ANY_THROW(TrackerInfo::fromJson(json)) << "null " << key;
    }
    // Optional keys may be absent, but upload and downloadSpeed still throw when present with a
    // wrong type. The chains row shows that list elements are checked too.
    const std::pair<const char *, Json> mistyped[] = {
        {"chains", Json::array({1})},
        {"upload", "1"},
        {"metadata", "m"},
        {"start", "yesterday"},
        {"downloadSpeed", true},
        {"id", 7},
    };
    for (const auto &[key, value] : mistyped) {
        Json json = minimalConnection();
        json[key] = value;
        EXPECT_ANY_THROW(TrackerInfo::fromJson(json)) << key;
    }
}

TEST(MetadataJson, DnsModeReadsOnlyTheFourCoreWords)
{
    for (const char *word : {"normal", "fake-ip", "redir-host", "hosts"}) {
        const Metadata m = Metadata::fromJson(Json{{"dnsMode", word}});
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(m.dnsMode.has_value()) << word;
        EXPECT_EQ(toWord(*m.dnsMode), word);
    }
    // The enumerator's spelling isn't accepted; the word in JSON is fake-ip.
    EXPECT_THROW(Metadata::fromJson(Json{{"dnsMode", "fakeIp"}}), EnumWordError);
    EXPECT_THROW(Metadata::fromJson(Json{{"sourceGeoIP", Json::array({"a", 1})}}), JsonTypeError);
}

TEST(TrackerInfosOf, AnswersEmptyForValuesOfTheWrongShape)
{
    // An answer of another type, a missing list and a list of another type all count as no
    // connections, without throwing.
    const char *const shapes[] = {
        "null", "[]", "\"x\"", "{}", R"({"connections": null})", R"({"connections": {}})", R"({"connections": "c"})"};
    for (const char *shape : shapes) {
        EXPECT_TRUE(trackerInfosOf(parseJson(QByteArray(shape))).isEmpty()) << shape;
    }
}

TEST(TrackerInfosOf, ReadsMapEntriesInOrderAndSkipsOthers)
{
    // Entries that aren't objects are skipped, so four items give two records, with c1 still ahead
    // of c2.
    Json answer = {{"downloadTotal", 1}, {"connections", Json::array()}};
    answer["connections"].push_back(parseJson(QByteArray(fullConnection)));
    answer["connections"].push_back(1);
    answer["connections"].push_back(nullptr);
    answer["connections"].push_back(minimalConnection());
    const QList<TrackerInfo> infos = trackerInfosOf(answer);
    ASSERT_EQ(infos.size(), 2);
    EXPECT_EQ(infos[0].id, "c1");
    EXPECT_EQ(infos[1].id, "c2");
}

TEST(TrackerInfosOf, FailsForAConnectionThatDoesNotRead)
{
    // An object that lacks required keys fails the whole call, even though the entry before it is
    // good; skipping applies to entries that aren't objects.
    Json answer = {{"connections", Json::array({minimalConnection(), Json{{"id", "broken"}}})}};
    EXPECT_ANY_THROW((void)trackerInfosOf(answer));
}

TEST(TrackerInfoRecord, TextFormStartsWithTheRecordName)
{
    const TrackerInfo info = TrackerInfo::fromJson(minimalConnection());
    EXPECT_TRUE(info.toString().startsWith("TrackerInfo(id: c2, upload: 0, download: 0, start: "));
    EXPECT_TRUE(info.toString().contains("metadata: Metadata(uid: 0, "));
    EXPECT_TRUE(info.toString().endsWith("downloadSpeed: null, uploadSpeed: null)"));
}

TEST(TrackerInfoRecord, EqualityAndHashFollowEveryField)
{
    const TrackerInfo a = TrackerInfo::fromJson(parseJson(QByteArray(fullConnection)));
    TrackerInfo b = a;
    EXPECT_EQ(a.hash(), b.hash());
    // Changes a list inside the nested metadata, so equality has to reach all the way down.
    b.metadata.destinationGeoIP.append("X");
    EXPECT_NE(a, b);
    // Restores b first, so that the zone kind is the sole difference in the last comparison.
    b = a;
    b.start = a.start.toLocal(); // same instant, other zone kind
    EXPECT_NE(a, b);
}
