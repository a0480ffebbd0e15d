// The records' readers throw only what their headers promise, with texts that
// name the path to the bad value.

#include "core/records/external_provider.h"
#include "models/config.h"
#include "models/group.h"
#include "models/profile.h"
#include "models/proxy_group.h"
#include "models/subscription_info.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace tovrin;

namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

Json json(const char *text)
{
    return parseJson(QByteArray(text));
}

} // namespace

TEST(RecordReaders, OutOfRangeIntegersSaturate)
{
    EXPECT_EQ(SubscriptionInfo::fromJson(json(R"({"upload": 1e19})")).upload, kMax);
    EXPECT_EQ(SubscriptionInfo::fromJson(json(R"({"download": 18446744073709551615})")).download, kMax);
    EXPECT_EQ(SubscriptionInfo::fromJson(json(R"({"total": -1e19})")).total, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Config::strictFromJson(json(R"({"currentProfileId": 1e19})")).currentProfileId, kMax);
    EXPECT_EQ(Profile::fromJson(json(R"({"id": 1e300, "autoUpdateDuration": 0})")).id, kMax);
    EXPECT_EQ(ExternalProvider::fromJson(json(R"({"name": "p", "type": "Proxy", "vehicle-type": "HTTP",
        "count": 18446744073709551615, "update-at": "2024-01-01T00:00:00Z"})"))
                  .count,
        kMax);
}

TEST(RecordReaders, ThrowJsonTypeErrorNamingThePath)
{
    const struct {
        const char *name;
        std::function<void()> read;
        const char *message;
    } cases[] = {
        {"unknown proxy group type", [] { (void)ProxyGroup::fromJson(json(R"({"name": "g", "type": "Nope"})")); },
            nullptr},
        {"unknown group type", [] { (void)Group::fromJson(json(R"({"name": "g", "type": "Nope"})")); },
            R"("type": expected a group type, found "Nope")"},
        {"group member",
            [] {
                (void)Group::fromJson(
                    json(R"({"name": "g", "type": "Selector", "all": [{"name": "a", "type": "x"}, 1]})"));
            },
            R"("all[1]": expected a map, found an integer)"},
        {"subscription inside a profile",
            [] {
                (void)Profile::fromJson(
                    json(R"({"id": 1, "autoUpdateDuration": 0, "subscriptionInfo": {"upload": "1"}})"));
            },
            R"("subscriptionInfo.upload": expected an integer, found a text)"},
        {"profile date",
            [] { (void)Profile::fromJson(json(R"({"id": 1, "autoUpdateDuration": 0, "lastUpdateDate": "x"})")); },
            R"("lastUpdateDate": expected a date-time text, found "x")"},
        {"infinite integer",
            [] {
                (void)SubscriptionInfo::fromJson(Json{{"expire", INFINITY}});
            },
            R"("expire": expected an integer, found an infinite number)"},
    };
    for (const auto &c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const JsonTypeError &error) {
            if (c.message != nullptr) {
                EXPECT_STREQ(error.what(), c.message) << c.name;
            }
        } catch (const std::exception &error) {
            ADD_FAILURE() << c.name << ": threw something else: " << error.what();
        }
    }
}

TEST(RecordReaders, AnUnknownWordNamesItsKey)
{
    try {
        (void)ProxyGroup::fromJson(json(R"({"name": "g", "type": "Nope"})"));
        ADD_FAILURE() << "nothing thrown";
    } catch (const EnumWordError &error) {
        EXPECT_EQ(error.path(), "type");
        EXPECT_TRUE(std::string(error.what()).starts_with(R"("type": "Nope" is not one of)")) << error.what();
    }
}
