/*
 * Checks how share links are turned into proxy objects and how integers are read from JSON
 * supplied from outside. The first test runs links through decodeShareLink and expects one proxy
 * or an empty array. The second gives integerOr values too large for 64 bits, null, missing and
 * wrongly typed.
 */
#include "share_links.h"

#include "base/json_read.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

using namespace tovrin;
using namespace tovrin::standin;

namespace {

QString vmess(const QByteArray &body)
{
    return QStringLiteral("vmess://") + QString::fromLatin1(body.toBase64());
}

TEST(ShareLinkTest, APortOutsideOneTo65535GivesNoProxy)
{
    // Each refused port would look plausible after a careless conversion: 65536 becomes 0 in 16
    // bits, 443.5 truncates to 443, and 18446744073709551615 becomes -1 as a signed 64-bit value.
    // Text such as "8443" is accepted, while true is not.
    const struct {
        QString link;
        std::optional<int> port;
    } cases[] = {
        {vmess(R"({"add":"h","port":443,"id":"u"})"), 443},
        {vmess(R"({"add":"h","port":"8443","id":"u"})"), 8443},
        {vmess(R"({"add":"h","port":65535,"id":"u"})"), 65535},
        {vmess(R"({"add":"h","port":1e300,"id":"u"})"), std::nullopt},
        {vmess(R"({"add":"h","port":-1e300,"id":"u"})"), std::nullopt},
        {vmess(R"({"add":"h","port":18446744073709551615,"id":"u"})"), std::nullopt},
        {vmess(R"({"add":"h","port":65536,"id":"u"})"), std::nullopt},
        {vmess(R"({"add":"h","port":0,"id":"u"})"), std::nullopt},
        {vmess(R"({"add":"h","port":443.5,"id":"u"})"), std::nullopt},
        {vmess(R"({"add":"h","port":"99999999999","id":"u"})"), std::nullopt},
        {vmess(R"({"add":"h","port":true,"id":"u"})"), std::nullopt},
        {QStringLiteral("ss://") + QString::fromLatin1(QByteArray("aes-128-gcm:pw@h:70000").toBase64()), std::nullopt},
        {QStringLiteral("ss://") + QString::fromLatin1(QByteArray("aes-128-gcm:pw@h:8388").toBase64()), 8388},
        {"trojan://pw@h:0", std::nullopt},
        {"vless://id@h:443", 443},
    };
    for (const auto &[link, port] : cases) {
        const Json proxies = decodeShareLink(link);
        if (!port) {
            EXPECT_EQ(proxies, Json::array()) << link.toStdString();
            continue;
        }
        // The size is asserted first because the next checks index element 0.
        ASSERT_EQ(proxies.size(), 1u) << link.toStdString();
        EXPECT_EQ(proxies[0]["port"], Json(*port)) << link.toStdString();
        EXPECT_EQ(proxies[0]["server"], Json("h")) << link.toStdString();
    }
}

TEST(ShareLinkTest, OutsideIntegersSaturateInsteadOfBeingCast)
{
    // Converting 1e300 to an integer with a plain cast is undefined in C++, so the nearest limit
    // is expected instead. Null and a missing key give the fallback, but text throws.
    EXPECT_EQ(integerOr(Json::parse(R"({"mixed-port":1e300})"), "mixed-port", 7890),
        std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(integerOr(Json::parse(R"({"mixed-port":-1e300})"), "mixed-port", 7890),
        std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(integerOr(Json::parse(R"({"mixed-port":null})"), "mixed-port", 7890), 7890);
    EXPECT_EQ(integerOr(Json::object(), "mixed-port", 7890), 7890);
    EXPECT_THROW((void)integerOr(Json::parse(R"({"mixed-port":"7"})"), "mixed-port", 7890), JsonTypeError);
}

} // namespace
