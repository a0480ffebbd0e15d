#include "models/core_log.h"
#include "models/dns_query.h"
#include "models/ip_info.h"
#include "models/tracker_info.h"

#include "base/versions.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

const char *kConnection = R"({
    "id": "c1", "upload": 10, "download": 20.9, "start": "2026-01-31T08:05:09.123+02:00",
    "metadata": {"network": "tcp", "host": "example.com", "dnsMode": "fake-ip", "destinationPort": "443",
                 "sourceGeoIP": ["CN"], "uid": 501},
    "chains": ["DIRECT"], "rule": "MATCH", "rulePayload": ""
})";

TEST(TrackerInfo, ReadsAConnection)
{
    const TrackerInfo info = TrackerInfo::fromJson(Json::parse(kConnection));
    EXPECT_EQ(info.id, QStringLiteral("c1"));
    EXPECT_EQ(info.download, 20);
    EXPECT_TRUE(info.start.isUtc());
    EXPECT_EQ(info.start, DateTime::utc(2026, 1, 31, 6, 5, 9, 123));
    EXPECT_EQ(info.metadata.dnsMode, DnsMode::fakeIp);
    EXPECT_EQ(info.metadata.uid, 501);
    EXPECT_EQ(info.metadata.sourceGeoIP, QStringList{QStringLiteral("CN")});
    EXPECT_EQ(info.downloadSpeed, std::nullopt);
    EXPECT_EQ(TrackerInfo::fromJson(info.toJson()), info);
    EXPECT_EQ(info.toJson()["metadata"]["dnsMode"], "fake-ip");
}

TEST(TrackerInfo, RequiredKeys)
{
    for (const char *key : {"chains", "rule", "rulePayload", "start", "metadata", "id"}) {
        Json json = Json::parse(kConnection);
        json.erase(key);
        EXPECT_THROW(TrackerInfo::fromJson(json), std::exception) << key;
    }
    Json badMode = Json::parse(kConnection);
    badMode["metadata"]["dnsMode"] = "magic";
    EXPECT_THROW(TrackerInfo::fromJson(badMode), std::exception);
}

TEST(TrackerInfosOf, TakesTheMapsOfTheConnectionsList)
{
    EXPECT_TRUE(trackerInfosOf(Json::array()).isEmpty());
    EXPECT_TRUE(trackerInfosOf(Json::object()).isEmpty());
    EXPECT_TRUE(trackerInfosOf(Json::parse(R"({"connections": {}})")).isEmpty());
    Json answer = Json::object();
    answer["connections"] = Json::array({Json::parse(kConnection), 5, "x", Json::parse(kConnection)});
    EXPECT_EQ(trackerInfosOf(answer).size(), 2);
    answer["connections"].push_back(Json::object());
    EXPECT_THROW(trackerInfosOf(answer), std::exception);
}

TEST(Log, TimeIsTheTimeOfReading)
{
    const Log log = Log::fromJson(Json::parse(R"({"Payload": "hello", "dateTime": "1999-01-01 00:00:00"})"));
    EXPECT_EQ(log.logLevel, LogLevel::info);
    EXPECT_EQ(log.payload, QStringLiteral("hello"));
    EXPECT_NE(log.dateTime, QStringLiteral("1999-01-01 00:00:00"));
    EXPECT_EQ(log.dateTime.size(), 19);
    EXPECT_EQ(Log::fromJson(Json::parse(R"({"LogLevel": "warning"})")).logLevel, LogLevel::warning);
    EXPECT_THROW(Log::fromJson(Json::parse(R"({"LogLevel": "loud"})")), std::exception);
    EXPECT_EQ(log.toJson().begin().key(), "LogLevel");
}

TEST(DnsQuery, UnknownInitiatorIsNone)
{
    const Json json = Json::parse(
        R"({"domain": "a.example", "type": "A", "initiator": "robot", "answers": ["1.2.3.4"], "delay": 3, "time": "2026-01-31T08:05:09Z"})");
    const DnsQuery query = DnsQuery::fromJson(json);
    EXPECT_EQ(query.initiator, std::nullopt);
    EXPECT_EQ(query.answers, QStringList{QStringLiteral("1.2.3.4")});
    EXPECT_EQ(DnsQuery::fromJson(query.toJson()), query);
    Json app = json;
    app["initiator"] = "app";
    EXPECT_EQ(DnsQuery::fromJson(app).initiator, DnsQueryInitiator::app);
    Json noTime = json;
    noTime.erase("time");
    EXPECT_THROW(DnsQuery::fromJson(noTime), std::exception);
}

TEST(IpInfo, ReadsEveryServiceFormat)
{
    struct Case {
        IpInfo (*reader)(const Json &);
        const char *answer;
    };
    const Case cases[] = {
        {&IpInfo::fromCountryCodeJson, R"({"ip": "203.0.113.7", "country_code": "JP", "asn": 1})"},
        {&IpInfo::fromCountryJson, R"({"ip": "203.0.113.7", "country": "JP"})"},
        {&IpInfo::fromQueryJson, R"({"status": "success", "query": "203.0.113.7", "countryCode": "JP"})"},
        {&IpInfo::fromLocationJson, R"({"ip": "203.0.113.7", "location": {"country_code": "JP"}})"},
        {&IpInfo::fromCcJson, R"({"ip": "203.0.113.7", "cc": "JP"})"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.reader(Json::parse(c.answer)), (IpInfo{QStringLiteral("203.0.113.7"), QStringLiteral("JP")}))
            << c.answer;
    }
    EXPECT_EQ(
        IpInfo::fromTraceText(QStringLiteral("fl=1\r\nh=x\nip=198.51.100.1\rip=203.0.113.7\n=skip\nloc=JP\nts=1=2")),
        (IpInfo{QStringLiteral("203.0.113.7"), QStringLiteral("JP")}));
}

TEST(IpInfo, RejectsBrokenAnswers)
{
    struct Case {
        IpInfo (*reader)(const Json &);
        const char *answer;
    };
    const Case cases[] = {
        {&IpInfo::fromCountryCodeJson, R"({"ip": 7, "country_code": "JP"})"},
        {&IpInfo::fromCountryCodeJson, R"({"ip": "1.2.3.4", "country_code": null})"},
        {&IpInfo::fromCountryJson, R"({"ip": "1.2.3.4"})"},
        {&IpInfo::fromQueryJson, R"({"ip": "1.2.3.4", "countryCode": "JP"})"},
        {&IpInfo::fromLocationJson, R"({"ip": "1.2.3.4", "location": "JP"})"},
        {&IpInfo::fromCcJson, R"([])"},
    };
    for (const Case &c : cases) {
        try {
            (void)c.reader(Json::parse(c.answer));
            ADD_FAILURE() << c.answer;
        } catch (const FormatError &error) {
            EXPECT_STREQ(error.what(), "invalid json") << c.answer;
        }
    }
    try {
        (void)IpInfo::fromTraceText(QStringLiteral("ip=1.2.3.4\n"));
        ADD_FAILURE() << "trace without loc";
    } catch (const FormatError &error) {
        EXPECT_STREQ(error.what(), "invalid trace");
    }
    EXPECT_EQ(IpInfo::fromTraceText(QStringLiteral("ip=\nloc=")), (IpInfo{}));
}

} // namespace
} // namespace tovrin
