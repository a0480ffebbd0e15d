/*
 * Checks how a DNS query entry is read from JSON and written back. Three keys are required and the
 * rest have defaults; values of the wrong kind throw, except for the initiator, which falls back
 * to none. Most tests start from minimalQuery() and alter a single key, so that the outcome
 * depends on that key.
 */
#include "models/dns_query.h"

#include "base/json_read.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// Holds just the three required keys. The time has no zone suffix, which makes it a local time.
Json minimalQuery()
{
    return parseJson(QByteArrayLiteral(R"({"domain": "example.com", "type": "A", "time": "2026-01-31T08:05:09"})"));
}

} // namespace

TEST(DnsQueryJson, ReadsEveryField)
{
    const DnsQuery q = DnsQuery::fromJson(parseJson(QByteArrayLiteral(R"({
        "domain": "example.com", "type": "AAAA", "initiator": "proxy", "upstream": "https://1.1.1.1/dns-query",
        "cached": true, "answers": ["example.com. 60 IN AAAA ::1"], "rcode": "NOERROR", "error": "",
        "delay": 12.9, "time": "2026-01-31T08:05:09.000001Z"
    })")));
    EXPECT_EQ(q.domain, "example.com");
    EXPECT_EQ(q.type, "AAAA");
    EXPECT_EQ(q.initiator, DnsQueryInitiator::proxy);
    EXPECT_EQ(q.upstream, "https://1.1.1.1/dns-query");
    EXPECT_TRUE(q.cached);
    EXPECT_EQ(q.answers, QStringList{"example.com. 60 IN AAAA ::1"});
    EXPECT_EQ(q.rcode, "NOERROR");
    // The delay 12.9 is cut to 12, not rounded to 13.
    EXPECT_EQ(q.delay, 12);
    // The Z marks UTC, and the fraction .000001 is one microsecond, the last argument here.
    EXPECT_EQ(q.time, DateTime::utc(2026, 1, 31, 8, 5, 9, 0, 1));
}

TEST(DnsQueryJson, DefaultsAndLocalTime)
{
    const DnsQuery q = DnsQuery::fromJson(minimalQuery());
    EXPECT_EQ(q.initiator, std::nullopt);
    EXPECT_EQ(q.upstream, "");
    EXPECT_FALSE(q.cached);
    EXPECT_TRUE(q.answers.isEmpty());
    EXPECT_EQ(q.delay, 0);
    EXPECT_FALSE(q.time.isUtc());
    EXPECT_EQ(q.time, DateTime::local(2026, 1, 31, 8, 5, 9));
}

TEST(DnsQueryJson, UnknownInitiatorsReadAsNone)
{
    // An unknown word, a different case such as "App", a number and null all read as none, so an
    // entry with a new kind of initiator can still be read.
    const std::pair<Json, std::optional<DnsQueryInitiator>> cases[] = {
        {"app", DnsQueryInitiator::app},
        {"other", DnsQueryInitiator::other},
        {"kernel", std::nullopt},
        {"App", std::nullopt},
        {3, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto &[word, expected] : cases) {
        Json json = minimalQuery();
        json["initiator"] = word;
        EXPECT_EQ(DnsQuery::fromJson(json).initiator, expected) << word.dump();
    }
}

TEST(DnsQueryJson, RejectsMissingRequiredAndMistypedFields)
{
    // Each required key is removed in turn from a fresh copy, with the other two still in place.
    for (const char *key : {"domain", "type", "time"}) {
        Json json = minimalQuery();
        json.erase(key);
        EXPECT_ANY_THROW(DnsQuery::fromJson(json)) << key;
    }
    // A fractional delay is accepted and cut, but the text "5" is not converted. The time "soon"
    // has the right kind but cannot be parsed.
    const std::pair<const char *, Json> mistyped[] = {
        {"cached", "yes"},
        {"answers", "a"},
        {"delay", "5"},
        {"time", "soon"},
        {"domain", 1},
    };
    for (const auto &[key, value] : mistyped) {
        Json json = minimalQuery();
        json[key] = value;
        EXPECT_ANY_THROW(DnsQuery::fromJson(json)) << key;
    }
}

TEST(DnsQueryJson, RoundTripsWithEveryKey)
{
    DnsQuery q = DnsQuery::fromJson(minimalQuery());
    q.initiator = DnsQueryInitiator::rule;
    q.answers = {"a", "b"};
    q.time = DateTime::utc(2026, 1, 31, 8, 5, 9, 0, 250);
    const Json written = q.toJson();
    // Ten keys are written even though the source had three, so defaults are spelled out.
    EXPECT_EQ(written.size(), 10u);
    EXPECT_EQ(written["initiator"], "rule");
    // 250 microseconds give six fraction digits, .000250, and the Z keeps the time UTC when read
    // back.
    EXPECT_EQ(written["time"], "2026-01-31T08:05:09.000250Z");
    EXPECT_EQ(DnsQuery::fromJson(written), q);
    q.initiator.reset();
    // An unset initiator is written as null, with its key kept.
    EXPECT_TRUE(q.toJson()["initiator"].is_null());
}

TEST(DnsQueryRecord, TextFormStartsWithTheRecordName)
{
    const DnsQuery q = DnsQuery::fromJson(minimalQuery());
    EXPECT_TRUE(q.toString().startsWith("DnsQuery(domain: example.com, type: A, initiator: null, "));
    EXPECT_EQ(q.hash(), DnsQuery(q).hash());
}
