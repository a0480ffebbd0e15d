/*
 * Checks the helpers that count a config's sections, pick the target of its MATCH rule and encode
 * it as YAML in a task, plus the MD5 text form.
 */
#include "base/string_ext.h"
#include "base/yaml_writer.h"
#include "common/config/config_builder.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(ConfigCountsOf, CountsListsOnly)
{
    EXPECT_EQ(configCountsOf(Json::object()), (ConfigCounts{0, 0, 0}));
    // The counts are ordered groups, proxies, rules. Two groups give 2, the object under `proxies`
    // is no list and gives 0, and one rule gives 1.
    EXPECT_EQ(configCountsOf(Json::parse(R"({"proxies":{"a":1},"proxy-groups":[1,2],"rules":["x"]})")),
        (ConfigCounts{2, 0, 1}));
    EXPECT_EQ(configCountsOf(Json::parse(R"({"proxies":[1,2,3],"rules":null})")), (ConfigCounts{0, 3, 0}));
}

TEST(LastMatchTarget, TakesTheLastMatchLineWithATarget)
{
    struct Case {
        QStringList lines;
        std::optional<QString> expected;
    };
    // A MATCH line without a target is passed over, so `MATCH,Proxy` followed by `MATCH,` still
    // yields `Proxy`.
    const QList<Case> cases{
        {{}, std::nullopt},
        {{QStringLiteral("DOMAIN,a.com,DIRECT")}, std::nullopt},
        {{QStringLiteral("MATCH,First"), QStringLiteral("DOMAIN,a,b"), QStringLiteral("MATCH,Proxy")},
            QStringLiteral("Proxy")},
        {{QStringLiteral("MATCH,Proxy"), QStringLiteral("MATCH,")}, QStringLiteral("Proxy")},
        {{QStringLiteral("MATCH")}, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lastMatchTarget(c.lines), c.expected) << c.lines.join(QLatin1Char('|')).toStdString();
    }
}

TEST(EncodeYamlTask, WritesOnAWorkerThread)
{
    const Json value = Json::parse(R"({"a":[1,"b"]})");
    EXPECT_EQ(test::runTask(encodeYamlTask(value)), writeYaml(value));
}

TEST(Md5Hex, IsLowerCaseHex)
{
    EXPECT_EQ(StringExtension::toMd5(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}
