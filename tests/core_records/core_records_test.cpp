#include "core/records/age_secret_key_required_exception.h"
#include "core/records/core_method_exception.h"
#include "core/records/external_provider.h"
#include "core/records/proxies_data.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tovrin;

namespace {

TEST(CoreMethodExceptionTest, TextFormNamesCodeMessageAndDetails)
{
    EXPECT_EQ(CoreMethodException("no_response", "Core did not answer getProxies").toString(),
        "CoreMethodException(no_response, Core did not answer getProxies, null)");
    EXPECT_EQ(CoreMethodException("transport_error", "Core transport failed", Json("broken pipe")).toString(),
        "CoreMethodException(transport_error, Core transport failed, broken pipe)");
    const CoreMethodException withMap("request_error", "x", Json{{"reason", "dns"}});
    EXPECT_EQ(withMap.toString(), R"(CoreMethodException(request_error, x, {"reason":"dns"}))");
    EXPECT_STREQ(withMap.what(), withMap.toString().toStdString().c_str());
}

TEST(CoreMethodExceptionTest, OnlyTransportCodesMeanTheCoreIsUnavailable)
{
    EXPECT_TRUE(CoreMethodException("transport_disconnected", "").isCoreUnavailable());
    EXPECT_TRUE(CoreMethodException("transport_error", "").isCoreUnavailable());
    EXPECT_FALSE(CoreMethodException("no_response", "").isCoreUnavailable());
    EXPECT_FALSE(CoreMethodException("rule_set_empty", "").isCoreUnavailable());
}

TEST(AgeSecretKeyRequiredExceptionTest, IsCaughtByType)
{
    EXPECT_THROW(throw AgeSecretKeyRequiredException(), AgeSecretKeyRequiredException);
}

TEST(ProxiesDataTest, ReadsProxiesAndOrderedNames)
{
    const Json json = Json::parse(R"({"proxies": {"GLOBAL": {"name": "GLOBAL", "type": "Selector", "now": "a"},
                                                  "a": {"name": "a", "type": "Shadowsocks"}},
                                     "all": ["GLOBAL", "a"]})");
    const ProxiesData data = ProxiesData::fromJson(json);
    EXPECT_EQ(data.all, QStringList({"GLOBAL", "a"}));
    ASSERT_NE(data.proxy("GLOBAL"), nullptr);
    EXPECT_EQ(data.proxy("GLOBAL")->at("now"), "a");
    EXPECT_EQ(data.proxy("missing"), nullptr);
    EXPECT_EQ(ProxiesData::fromJson(data.toJson()), data);
}

TEST(ProxiesDataTest, RejectsMissingOrMistypedKeys)
{
    for (const char *text : {R"({"all": []})", R"({"proxies": {}})", R"({"proxies": [], "all": []})",
             R"({"proxies": {}, "all": ["a", 1]})", R"([])"}) {
        EXPECT_ANY_THROW((void)ProxiesData::fromJson(Json::parse(text))) << text;
    }
}

TEST(ProxiesDataTest, MapsCompareRegardlessOfKeyOrderButNamesInOrder)
{
    const ProxiesData a{Json::parse(R"({"x": {"name": "x", "type": "Direct"}, "y": {}})"), {"x", "y"}};
    const ProxiesData b{Json::parse(R"({"y": {}, "x": {"type": "Direct", "name": "x"}})"), {"x", "y"}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, (ProxiesData{a.proxies, {"y", "x"}}));
}

Json providerJson()
{
    return Json::parse(R"({"name": "rules", "type": "Rule", "path": "./rules.yaml", "count": 12.0,
                           "vehicle-type": "HTTP", "update-at": "2024-05-01T10:00:00.123456Z"})");
}

TEST(ExternalProviderTest, ReadsWithoutSubscriptionInfo)
{
    const ExternalProvider provider = ExternalProvider::fromJson(providerJson());
    EXPECT_EQ(provider.name, "rules");
    EXPECT_EQ(provider.count, 12);
    EXPECT_EQ(provider.path, QString("./rules.yaml"));
    EXPECT_FALSE(provider.subscriptionInfo.has_value());
    EXPECT_EQ(provider.updateAt, DateTime::utc(2024, 5, 1, 10, 0, 0, 123, 456));
}

TEST(ExternalProviderTest, ReadsCapitalisedUsageKeysWithZeroForMissing)
{
    Json json = providerJson();
    json["subscription-info"] = Json{{"Upload", 5}, {"Total", 100.7}};
    const ExternalProvider provider = ExternalProvider::fromJson(json);
    ASSERT_TRUE(provider.subscriptionInfo.has_value());
    EXPECT_EQ(*provider.subscriptionInfo, Json::parse(R"({"upload": 5, "download": 0, "total": 100, "expire": 0})"));
    EXPECT_EQ(provider.toJson()["subscription-info"], *provider.subscriptionInfo);
}

TEST(ExternalProviderTest, RequiredKeysAndBadDatesFail)
{
    for (const char *key : {"name", "type", "count", "vehicle-type", "update-at"}) {
        Json json = providerJson();
        json.erase(key);
        EXPECT_ANY_THROW((void)ExternalProvider::fromJson(json)) << key;
    }
    Json json = providerJson();
    json["update-at"] = "yesterday";
    EXPECT_ANY_THROW((void)ExternalProvider::fromJson(json));
}

TEST(ExternalProviderTest, WritesEveryKeyInOrder)
{
    const Json written = ExternalProvider::fromJson(providerJson()).toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys,
        (std::vector<std::string>{"name", "type", "path", "count", "subscription-info", "vehicle-type", "update-at"}));
    EXPECT_EQ(written["update-at"], "2024-05-01T10:00:00.123456Z");
    EXPECT_EQ(ExternalProvider::fromJson(written), ExternalProvider::fromJson(providerJson()));
}

} // namespace
