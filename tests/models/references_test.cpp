#include "models/references.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

Rule ruleOf(const char *line)
{
    return Rule::parse(QString::fromUtf8(line), 1);
}

} // namespace

TEST(RuleReferences, FindsTheRuleSetsOfARule)
{
    const struct {
        const char *line;
        QStringList names;
    } cases[] = {
        {"RULE-SET,cn,DIRECT", {"cn"}},
        {"RULE-SET", {}},
        {"DOMAIN,cn,DIRECT", {}},
        {"DOMAIN-REGEX,(RULE-SET,cn),DIRECT", {}},
        {"AND,((RULE-SET,cn),(DOMAIN,x)),DIRECT", {"cn"}},
        {"OR,((RULE-SET,a),(RULE-SET,b),(RULE-SET,a)),DIRECT", {"a", "b", "a"}},
        {"NOT,((rule-set,cn)),DIRECT", {"cn"}},
        {"SUB-RULE,(RULE-SET,cn),sub", {"cn"}},
        // A RULE-SET part is found only right after an opening parenthesis.
        {"AND,(DOMAIN,x,RULE-SET,cn),DIRECT", {}},
        {"AND,DIRECT", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RuleReferences::ruleSets(ruleOf(c.line)), c.names) << c.line;
    }

    // Spaces and letter case around the word do not matter; spaces before the
    // next comma are not part of the name.
    Rule spaced = ruleOf("AND,x,DIRECT");
    spaced.content = "(( rule-set , cn , no-resolve),(DOMAIN,x))";
    EXPECT_EQ(RuleReferences::ruleSets(spaced), QStringList{"cn"});
    spaced.content = "((\tRuLe-SeT\t,\u00a0cn\u00a0)\n)";
    EXPECT_EQ(RuleReferences::ruleSets(spaced), QStringList{"cn"});
}

TEST(RuleReferences, RenamesOnlyWholeNames)
{
    const RenameMap renames{{"A", "B"}};
    const struct {
        const char *line;
        const char *renamed;
    } cases[] = {
        {"RULE-SET,A,DIRECT", "RULE-SET,B,DIRECT"},
        {"RULE-SET,AB,DIRECT", "RULE-SET,AB,DIRECT"},
        {"RULE-SET,a,DIRECT", "RULE-SET,a,DIRECT"},
        {"AND,((RULE-SET,A),(DOMAIN,A)),DIRECT", "AND,((RULE-SET,B),(DOMAIN,A)),DIRECT"},
        {"AND,((RULE-SET,AB),(RULE-SET,A)),DIRECT", "AND,((RULE-SET,AB),(RULE-SET,B)),DIRECT"},
        {"OR,((RULE-SET,A),(NOT,((RULE-SET,A)))),DIRECT", "OR,((RULE-SET,B),(NOT,((RULE-SET,B)))),DIRECT"},
        {"SUB-RULE,(RULE-SET,A),A", "SUB-RULE,(RULE-SET,B),A"},
        {"DOMAIN,A,A", "DOMAIN,A,A"},
        {"DOMAIN-REGEX,(RULE-SET,A),DIRECT", "DOMAIN-REGEX,(RULE-SET,A),DIRECT"},
    };
    for (const auto &c : cases) {
        const Rule rule = ruleOf(c.line);
        const Rule renamed = RuleReferences::renamedRuleSets(rule, renames);
        EXPECT_EQ(renamed.rawValue(), QString::fromUtf8(c.renamed)) << c.line;
        EXPECT_EQ(renamed.id, rule.id);
        EXPECT_EQ(renamed.subRule, rule.subRule);
        EXPECT_EQ(renamed.ruleTarget, rule.ruleTarget);
    }

    // Spacing inside the nested text is kept as it was.
    Rule spaced = ruleOf("AND,x,DIRECT");
    spaced.content = "(( rule-set , A , no-resolve),(DOMAIN,A))";
    EXPECT_EQ(RuleReferences::renamedRuleSets(spaced, renames).content, "(( rule-set , B , no-resolve),(DOMAIN,A))");

    // A rule set without a provider stays without one.
    const Rule empty = ruleOf("RULE-SET");
    EXPECT_EQ(RuleReferences::renamedRuleSets(empty, renames), empty);
}

TEST(RuleSetMatcher, FindsNamesOfPolicyKeysAndOtherMatchers)
{
    const struct {
        const char *text;
        bool policyKey;
        QStringList names;
    } cases[] = {
        {"rule-set:cn,private", true, {"cn", "private"}},
        {"RULE-SET:cn", true, {"cn"}},
        {"geosite:cn", true, {}},
        {"rule-set:a:b", true, {"a:b"}},
        {"rule-set:a,b:c", true, {"a", "b"}},
        {"rule-set:a:b", false, {"a"}},
        {"rule-set:cn, private", true, {"cn", " private"}},
        {"rule-set:", true, {""}},
        {"rule-set:", false, {""}},
        {"rule-set", false, {}},
        {"+.rule-set:cn", false, {}},
        {"Rule-Set:x,y", false, {"x", "y"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ruleSetsIn(QString::fromUtf8(c.text), c.policyKey), c.names) << c.text << " " << c.policyKey;
    }
}

TEST(RuleSetMatcher, RenamesOnlyTheNameList)
{
    const RenameMap renames{{"cn", "cn2"}, {"private", "lan"}, {"a:b", "c"}};
    const struct {
        const char *text;
        bool policyKey;
        const char *renamed;
    } cases[] = {
        {"rule-set:cn,private", true, "rule-set:cn2,lan"},
        {"RULE-SET:cn", false, "RULE-SET:cn2"},
        {"rule-set:cn, private", true, "rule-set:cn2, private"},
        {"rule-set:a:b", true, "rule-set:c"},
        {"rule-set:a:b", false, "rule-set:a:b"},
        {"rule-set:cn:cn", false, "rule-set:cn2:cn"},
        {"geosite:cn", true, "geosite:cn"},
        {"cn", false, "cn"},
        {"rule-set:cnx", false, "rule-set:cnx"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(renamedRuleSetsIn(QString::fromUtf8(c.text), renames, c.policyKey), QString::fromUtf8(c.renamed))
            << c.text;
    }
}

TEST(RuleSetMatcher, RenamesFakeIpFilterEntriesReadEitherWay)
{
    const RenameMap renames{{"cn", "cn2"}};
    const struct {
        const char *entry;
        const char *renamed;
    } cases[] = {
        {"rule-set:cn", "rule-set:cn2"},
        {"RULE-SET,cn,x", "RULE-SET,cn2,x"},
        {" rule-set , cn ", " rule-set , cn2 "},
        {"RULE-SET,cn", "RULE-SET,cn2"},
        {"RULE-SET,cnx,x", "RULE-SET,cnx,x"},
        {"AND,((RULE-SET,cn),(DOMAIN,y)),x", "AND,((RULE-SET,cn2),(DOMAIN,y)),x"},
        {"DOMAIN,cn,x", "DOMAIN,cn,x"},
        {"+.cn", "+.cn"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(renamedFakeIpFilterEntry(QString::fromUtf8(c.entry), renames), QString::fromUtf8(c.renamed))
            << c.entry;
    }
}
