#include "core/records/update_params.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

TEST(UpdateParamsTest, WritesSixteenKeysInOrderAndClosedControllerAsEmptyText)
{
    UpdateParams params;
    params.tun = Json{{"enable", false}, {"device", "Tovrin VPN"}, {"stack", "mips"}, {"auto-route", true}};
    params.geoXUrl = {{"mmdb", "m"}, {"asn", "a"}};
    const Json json = params.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys,
        (std::vector<std::string>{"tun", "mixed-port", "allow-lan", "find-process-mode", "mode", "log-level", "ipv6",
            "tcp-concurrent", "external-controller", "secret", "unified-delay", "authentication", "geo-auto-update",
            "geo-update-interval", "geox-url", "skip-cert-verify"}));
    EXPECT_EQ(json["external-controller"], "");
    EXPECT_EQ(json["secret"], nullptr);
    EXPECT_EQ(json["find-process-mode"], "off");
    EXPECT_EQ(json["geox-url"].dump(), R"({"mmdb":"m","asn":"a"})");
    params.externalController = ExternalControllerStatus::open;
    EXPECT_EQ(params.toJson()["external-controller"], "127.0.0.1:9090");
}

TEST(UpdateParamsTest, GeoMapComparesRegardlessOfOrder)
{
    UpdateParams a;
    a.geoXUrl = {{"mmdb", "m"}, {"asn", "a"}};
    UpdateParams b;
    b.geoXUrl = {{"asn", "a"}, {"mmdb", "m"}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.geoXUrl[0].second = "other";
    EXPECT_NE(a, b);
}

TEST(UpdateParamsTest, TextFormHidesSecretAndPasswords)
{
    UpdateParams params;
    params.secret.emplace(QStringLiteral("s3cretValue"));
    params.authentication = {QStringLiteral("user:pa55word")};
    const QString text = params.toString();
    EXPECT_FALSE(text.contains(QStringLiteral("s3cretValue")));
    EXPECT_FALSE(text.contains(QStringLiteral("pa55word")));
    EXPECT_TRUE(text.contains(QStringLiteral("authentication: [user:***]")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("UpdateParams(tun: {}, mixedPort: 7890")));
}

} // namespace
