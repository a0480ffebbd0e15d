/*
 * These tests fix how a rule travels between its record form and the one-line text form. Tables
 * cover Rule::parse and rawValue separately, and a generated run then sends lines through both and
 * expects them back unchanged. The remaining tests cover payload checks, ordering keys, search
 * fields, JSON, equality and the text form. The rules are mostly built by one helper with a fixed
 * id, because parse takes a fresh id when none is given and equality includes the id.
 */
#include "models/rule.h"

#include <gtest/gtest.h>

#include <random>

namespace tovrin {
// Readable failures: a rule prints as its JSON and its line.
void PrintTo(const Rule &rule, std::ostream *os)
{
    *os << rule.toJson().dump() << " profileId=" << (rule.profileId ? std::to_string(*rule.profileId) : "null");
}
} // namespace tovrin

using namespace tovrin;

namespace {

constexpr std::int64_t kId = 7;

// Gives a rule with the fixed id and the given action, leaving the other fields at their defaults,
// so each test sets just the fields it is about.
Rule rule(RuleAction action)
{
    Rule r;
    r.id = kId;
    r.ruleAction = action;
    return r;
}

} // namespace

TEST(RuleParse, ReadsEveryLayoutOfTheLine)
{
    // Covers the layouts that fill content and target. Rule sets and sub-rules store a field in
    // ruleProvider or subRule instead, so their expected rules are built by hand below.
    const auto make = [](RuleAction action, std::optional<QString> content, std::optional<QString> target,
                          bool src = false, bool noResolve = false) {
        Rule r = rule(action);
        r.content = std::move(content);
        r.ruleTarget = std::move(target);
        r.src = src;
        r.noResolve = noResolve;
        return r;
    };
    Rule ruleSet = rule(RuleAction::RULE_SET);
    ruleSet.ruleProvider = "ads";
    ruleSet.ruleTarget = "REJECT";
    ruleSet.noResolve = true;
    Rule subRule = rule(RuleAction::SUB_RULE);
    subRule.content = "(NETWORK,tcp)";
    subRule.subRule = "sub1";

    // Type words match in any case but need hyphens, so "DOMAIN_SUFFIX" is unknown and reads as
    // DOMAIN. For types with a comma payload the last field is the target and everything between
    // is content: "AND,((DOMAIN,x)),DIRECT,no-resolve" gives the target "no-resolve". Fields are
    // trimmed one by one, which also removes blanks around the commas inside such a payload. The
    // blanks include a byte order mark and Unicode spaces.
    const struct {
        const char *line;
        Rule expected;
    } cases[] = {
        // An empty type word gives the default rule, whatever follows.
        {"", make(RuleAction::DOMAIN, std::nullopt, "DIRECT")},
        {" ,x,y", make(RuleAction::DOMAIN, std::nullopt, "DIRECT")},
        // An unknown type word reads as DOMAIN with the common layout.
        {"foo,bar,PROXY", make(RuleAction::DOMAIN, "bar", "PROXY")},
        {"DOMAIN_SUFFIX,a.com,PROXY", make(RuleAction::DOMAIN, "a.com", "PROXY")},
        {"domain-suffix,a.com,PROXY", make(RuleAction::DOMAIN_SUFFIX, "a.com", "PROXY")},
        {"match,DIRECT", make(RuleAction::MATCH, std::nullopt, "DIRECT")},
        {"MATCH", make(RuleAction::MATCH, std::nullopt, std::nullopt)},
        {"MATCH,DIRECT,no-resolve", make(RuleAction::MATCH, std::nullopt, "DIRECT")},
        {"RULE-SET,ads,REJECT,no-resolve", ruleSet},
        {"SUB-RULE,(NETWORK,tcp),sub1", subRule},
        {"AND,((DOMAIN,ads),(NETWORK,UDP)),REJECT", make(RuleAction::AND, "((DOMAIN,ads),(NETWORK,UDP))", "REJECT")},
        {"AND, ((DOMAIN,ads) , (NETWORK,UDP)),REJECT", make(RuleAction::AND, "((DOMAIN,ads),(NETWORK,UDP))", "REJECT")},
        {"AND,DIRECT", make(RuleAction::AND, std::nullopt, "DIRECT")},
        {"AND,((DOMAIN,x)),DIRECT,no-resolve", make(RuleAction::AND, "((DOMAIN,x)),DIRECT", "no-resolve")},
        {"DOMAIN-REGEX,^a{1,3}\\.com$,PROXY", make(RuleAction::DOMAIN_REGEX, "^a{1,3}\\.com$", "PROXY")},
        {"GEOIP, CN , DIRECT ,src,no-resolve", make(RuleAction::GEOIP, "CN", "DIRECT", true, true)},
        {"\uFEFFmatch\t,\u00A0DIRECT\u3000", make(RuleAction::MATCH, std::nullopt, "DIRECT")},
        {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve,src", make(RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT", true, true)},
        // The flags are read for every common-layout type, exactly as written.
        {"DOMAIN,a.com,DIRECT,no-resolve", make(RuleAction::DOMAIN, "a.com", "DIRECT", false, true)},
        {"GEOIP,CN,DIRECT,NO-RESOLVE,Src", make(RuleAction::GEOIP, "CN", "DIRECT")},
        // Empty fields count as none.
        {"DOMAIN,,DIRECT", make(RuleAction::DOMAIN, std::nullopt, "DIRECT")},
        {"DOMAIN,a.com,", make(RuleAction::DOMAIN, "a.com", std::nullopt)},
        {"DOMAIN", make(RuleAction::DOMAIN, std::nullopt, std::nullopt)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Rule::parse(QString::fromUtf8(c.line), kId), c.expected) << c.line;
    }
}

TEST(RuleParse, TakesAFreshIdUnlessOneIsGiven)
{
    // Two parses of the same text must still differ in id, so equal lines can stand as separate
    // rules.
    const Rule first = Rule::parse("DOMAIN,a,DIRECT");
    const Rule second = Rule::parse("DOMAIN,a,DIRECT");
    EXPECT_GT(first.id, 0);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(Rule::parse("DOMAIN,a,DIRECT", 42).id, 42);
    // The given id is kept even when an empty line falls back to the default rule.
    EXPECT_EQ(Rule::parse("", 42).id, 42);
    // The line carries neither the owning profile nor the order key, so the caller has to set both
    // after parsing.
    EXPECT_FALSE(first.profileId.has_value());
    EXPECT_FALSE(first.order.has_value());
}

TEST(RuleRawValue, WritesTheCoreLine)
{
    Rule cidr = rule(RuleAction::IP_CIDR);
    cidr.content = "10.0.0.0/8";
    cidr.ruleTarget = "DIRECT";
    cidr.src = true;
    cidr.noResolve = true;

    // MATCH has no payload, so a content left in the record is not written.
    Rule match = rule(RuleAction::MATCH);
    match.content = "ignored";
    match.ruleTarget = "DIRECT";

    // The flags are written just for the types that take them. Parse does read them on a DOMAIN
    // line, so such a line loses them when written again.
    Rule domainWithFlags = rule(RuleAction::DOMAIN);
    domainWithFlags.content = "a.com";
    domainWithFlags.ruleTarget = "PROXY";
    domainWithFlags.src = true;
    domainWithFlags.noResolve = true;

    // For a rule set the provider takes the place of the content, which is ignored even when set.
    Rule ruleSet = rule(RuleAction::RULE_SET);
    ruleSet.content = "ignored";
    ruleSet.ruleProvider = "ads";
    ruleSet.ruleTarget = "REJECT";
    ruleSet.noResolve = true;

    // A sub-rule ends in the name from subRule; its ruleTarget is not written.
    Rule subRule = rule(RuleAction::SUB_RULE);
    subRule.content = "(NETWORK,tcp)";
    subRule.ruleTarget = "ignored";
    subRule.subRule = "sub1";

    // An empty content is left out together with its comma, giving "DOMAIN-SUFFIX,DIRECT" and not
    // two commas in a row.
    Rule emptyFields = rule(RuleAction::DOMAIN_SUFFIX);
    emptyFields.content = "";
    emptyFields.ruleTarget = "DIRECT";

    // The comma is written as it is, without quoting or escaping.
    Rule commaContent = rule(RuleAction::DOMAIN);
    commaContent.content = "a,b";
    commaContent.ruleTarget = "DIRECT";

    const struct {
        Rule rule;
        const char *line;
    } cases[] = {
        {cidr, "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve"},
        {match, "MATCH,DIRECT"},
        {domainWithFlags, "DOMAIN,a.com,PROXY"},
        {ruleSet, "RULE-SET,ads,REJECT,no-resolve"},
        {subRule, "SUB-RULE,(NETWORK,tcp),sub1"},
        {emptyFields, "DOMAIN-SUFFIX,DIRECT"},
        {commaContent, "DOMAIN,a,b,DIRECT"},
        {rule(RuleAction::PROCESS_NAME_WILDCARD), "PROCESS-NAME-WILDCARD"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.rule.rawValue(), QString::fromUtf8(c.line)) << c.line;
    }
}

TEST(RuleRawValue, ACommaInAPlainPayloadDoesNotSurviveTheLine)
{
    Rule commaContent = rule(RuleAction::DOMAIN);
    commaContent.content = "a,b";
    commaContent.ruleTarget = "DIRECT";
    // The line is "DOMAIN,a,b,DIRECT". Plain types are read by position, so "a" becomes the
    // content, "b" the target, and "DIRECT" lands where flags are expected and is ignored.
    const Rule back = Rule::parse(commaContent.rawValue(), kId);
    EXPECT_EQ(back.content, "a");
    EXPECT_EQ(back.ruleTarget, "b");
}

TEST(RuleRawValue, ParsesAndWritesGeneratedLinesUnchanged)
{
    // Only lines already in the written form can come back unchanged: the
    // type word in upper case, no blank around or inside the plain fields,
    // commas only in the payload of the types that allow them, and the two
    // parameters only for the types that take them, in their written order.
    std::mt19937 random(20240101);
    // Gives a number from 0 to n - 1, so n must be at least 1.
    const auto pick
        = [&random](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    // No atom may be empty, contain a comma or have blanks at its ends, since parse would split,
    // trim or drop it and the line would come back changed. "src" and "no-resolve" are here to
    // show that flag words in a content or target position are kept as ordinary text, and the lone
    // brackets to show that parse does not need them balanced.
    const QStringList atoms{"a.com", "10.0.0.0/8", "PROXY", "DIRECT", "ä-ß", "中国", "x y", "(DOMAIN", "b)", "src",
        "no-resolve", "*", "80/443", "^a{1}$", "💡", "k:v"};
    const auto token = [&] { return atoms.at(pick(static_cast<int>(atoms.size()))); };

    const QList<RuleAction> actions = enumValues<RuleAction>();
    for (int i = 0; i < 10000; ++i) {
        const RuleAction action = actions.at(pick(static_cast<int>(actions.size())));
        QStringList fields{toCoreWord(action)};
        // True in three of four draws, so lines that stop before the target are exercised too.
        const bool withTarget = pick(4) != 0;
        if (action == RuleAction::MATCH) {
            if (withTarget) {
                fields.append(token());
            }
        } else if (RuleActionExt::hasCommaPayload(action)) {
            if (withTarget) {
                // Zero to three payload pieces precede the target. With none the line is like
                // "AND,DIRECT", where the single field must read back as the target and not as
                // content.
                const int pieces = pick(4);
                for (int k = 0; k < pieces; ++k) {
                    fields.append(token());
                }
                fields.append(token());
            }
        } else {
            // The content is always added here. Leaving it empty would not round-trip:
            // "DOMAIN,,DIRECT" is written back as "DOMAIN,DIRECT".
            fields.append(token());
            if (withTarget) {
                fields.append(token());
                // Flags are added just after a target, because without one the first flag would
                // itself be read as the target. The order is src, then no-resolve, as rawValue
                // writes them; parse accepts either order.
                if (RuleActionExt::hasParams(action)) {
                    if (pick(2) != 0) {
                        fields.append(QStringLiteral("src"));
                    }
                    if (pick(2) != 0) {
                        fields.append(QStringLiteral("no-resolve"));
                    }
                }
            }
        }
        const QString line = fields.join(u',');
        const Rule parsed = Rule::parse(line, i);
        // ASSERT ends the test at the first bad line instead of reporting thousands of them. The
        // action is compared as well, since matching text alone would not show which type was
        // read.
        ASSERT_EQ(parsed.rawValue(), line) << line.toStdString();
        ASSERT_EQ(parsed.ruleAction, action) << line.toStdString();
    }
}

TEST(RulePayloadError, ChecksNumbersNetworksAndDscp)
{
    // Puts the text in content whatever the action is, and returns the error, or nothing when the
    // payload is accepted.
    const auto check = [](RuleAction action, std::optional<QString> content) {
        Rule r = rule(action);
        r.content = std::move(content);
        return r.payloadError();
    };
    // Builds "1/2/.../28" and "1/2/.../29" to pin the limit from both sides: 28 parts are accepted
    // and 29 are reported as a number range error.
    QStringList numbers;
    for (int n = 1; n <= 29; ++n) {
        numbers.append(QString::number(n));
    }
    const QString twentyEight = numbers.mid(0, 28).join(u'/');
    const QString twentyNine = numbers.join(u'/');
    const std::optional<RulePayloadError> fine;

    // Parts are split at slashes and commas, and empty ones are skipped, so "80//443," passes, but
    // "/" holds no number at all and fails. Brackets and blanks are tolerated, and a range may run
    // backwards. DSCP values are first read as numbers, then checked against 63: "x" gives
    // numberRange, while "10-70" gives dscpRange because of its upper end. An empty or blank
    // payload is not an error, and types outside these checks accept any text.
    const struct {
        RuleAction action;
        QString content;
        std::optional<RulePayloadError> error;
    } cases[] = {
        {RuleAction::DST_PORT, "80/443,8000-9000", fine},
        {RuleAction::DST_PORT, "9000-8000", fine},
        {RuleAction::DST_PORT, "[80] / [443]", fine},
        {RuleAction::DST_PORT, " 80 - 90 ", fine},
        {RuleAction::DST_PORT, "+80", fine},
        {RuleAction::DST_PORT, "80//443,", fine},
        {RuleAction::DST_PORT, twentyEight, fine},
        {RuleAction::DST_PORT, twentyNine, RulePayloadError::numberRange},
        {RuleAction::DST_PORT, "80-90-100", RulePayloadError::numberRange},
        {RuleAction::DST_PORT, "web", RulePayloadError::numberRange},
        {RuleAction::DST_PORT, "-1", RulePayloadError::numberRange},
        {RuleAction::DST_PORT, "*", RulePayloadError::numberRange},
        {RuleAction::DST_PORT, "/", RulePayloadError::numberRange},
        {RuleAction::DST_PORT, "80-", RulePayloadError::numberRange},
        {RuleAction::DST_PORT, "0x50", RulePayloadError::numberRange},
        {RuleAction::DST_PORT, "99999999999999999999", RulePayloadError::numberRange},
        {RuleAction::SRC_PORT, "web", RulePayloadError::numberRange},
        {RuleAction::IN_PORT, "web", RulePayloadError::numberRange},
        {RuleAction::UID, "1000-2000", fine},
        {RuleAction::UID, "root", RulePayloadError::numberRange},
        {RuleAction::DSCP, "63", fine},
        {RuleAction::DSCP, "0-63", fine},
        {RuleAction::DSCP, "64", RulePayloadError::dscpRange},
        {RuleAction::DSCP, "10-70", RulePayloadError::dscpRange},
        {RuleAction::DSCP, "x", RulePayloadError::numberRange},
        {RuleAction::NETWORK, "TCP", fine},
        {RuleAction::NETWORK, " udp ", fine},
        {RuleAction::NETWORK, "icmp", RulePayloadError::network},
        {RuleAction::DOMAIN, "not checked,,", fine},
        {RuleAction::MATCH, "web", fine},
        {RuleAction::RULE_SET, "web", fine},
        {RuleAction::DST_PORT, "", fine},
        {RuleAction::DST_PORT, "   ", fine},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(check(c.action, c.content), c.error)
            << enumName(c.action).toStdString() << " " << c.content.toStdString();
    }
    EXPECT_EQ(check(RuleAction::DST_PORT, std::nullopt), fine);

    // The same holds when the text sits in ruleProvider, where a rule set keeps its payload.
    Rule ruleSet = rule(RuleAction::RULE_SET);
    ruleSet.ruleProvider = "web";
    EXPECT_EQ(ruleSet.payloadError(), fine);
}

TEST(RuleAutoOrder, PlacesAnUnorderedRuleAtTheTop)
{
    Rule unordered = rule(RuleAction::DOMAIN);
    // An empty order counts as no order, so this rule is placed like one whose order is missing.
    unordered.order = "";
    const Rule placed = unordered.autoOrder(QStringLiteral("a0"));
    ASSERT_TRUE(placed.order.has_value());
    // Order keys are compared as text, and the new key has to sort before the current first key
    // passed in.
    EXPECT_LT(*placed.order, QStringLiteral("a0"));
    EXPECT_EQ(placed.id, unordered.id);

    Rule none = rule(RuleAction::DOMAIN);
    // With no first key to go before, the rule gets the starting key "a0".
    EXPECT_EQ(none.autoOrder(std::nullopt).order, "a0");

    Rule ordered = rule(RuleAction::DOMAIN);
    ordered.order = "b1";
    // A rule that already has an order comes back unchanged, even though "b1" sorts after the
    // given key.
    EXPECT_EQ(ordered.autoOrder(QStringLiteral("a0")), ordered);
}

TEST(RuleSearchFields, AreTheMemberNameAndTheLine)
{
    Rule r = rule(RuleAction::DOMAIN_SUFFIX);
    r.content = "a.com";
    r.ruleTarget = "DIRECT";
    // The first field is the enum member name with an underscore and the second is the written
    // line with a hyphen, so a search finds either spelling.
    EXPECT_EQ(r.searchFields(), (QStringList{"DOMAIN_SUFFIX", "DOMAIN-SUFFIX,a.com,DIRECT"}));
}

TEST(RuleJson, WritesEveryFieldButTheProfile)
{
    Rule r = rule(RuleAction::DOMAIN_SUFFIX);
    // Set so that the dump shows its absence: the profile id must not appear in the JSON, while
    // unset fields are written as null.
    r.profileId = 3;
    r.content = "a.com";
    r.ruleTarget = "DIRECT";
    r.noResolve = true;
    r.order = "a0";
    EXPECT_EQ(r.toJson().dump(),
        R"({"id":7,"ruleAction":"DOMAIN_SUFFIX","content":"a.com","ruleTarget":"DIRECT","ruleProvider":null,)"
        R"("subRule":null,"noResolve":true,"src":false,"order":"a0"})");
}

TEST(RuleEquality, CoversEveryFieldAndAgreesWithTheHash)
{
    Rule base = rule(RuleAction::DOMAIN);
    base.content = "a";
    // Each of the ten copies changes one field, so a field left out of the comparison makes its
    // variant equal to the base and fails. A field added to Rule needs a variant of its own here.
    std::vector<Rule> variants(10, base);
    variants[0].id = 8;
    variants[1].profileId = 1;
    variants[2].ruleAction = RuleAction::GEOIP;
    variants[3].content = "b";
    variants[4].ruleTarget = "X";
    variants[5].ruleProvider = "p";
    variants[6].subRule = "s";
    variants[7].noResolve = true;
    variants[8].src = true;
    variants[9].order = "a0";
    for (const Rule &variant : variants) {
        EXPECT_NE(variant, base);
    }
    const Rule copy = base;
    EXPECT_EQ(copy, base);
    // Only equal rules are checked for equal hashes; variants may collide, so their hashes are not
    // compared.
    EXPECT_EQ(copy.hash(), base.hash());
    Rule separate = base;
    separate.content = QString::fromUtf8("a"); // the same text in storage of its own
    EXPECT_EQ(separate, base);
    separate.content = QString();
    EXPECT_NE(separate, base);
}

TEST(RuleText, ListsEveryFieldInOrder)
{
    Rule r = rule(RuleAction::RULE_SET);
    r.ruleProvider = "ads";
    r.ruleTarget = "REJECT";
    r.noResolve = true;
    // Unset fields print as "null", and the action prints with its enum name in front. The profile
    // id does appear here, unlike in the JSON.
    EXPECT_EQ(r.toString(),
        "Rule(id: 7, profileId: null, ruleAction: RuleAction.RULE_SET, content: null, "
        "ruleTarget: REJECT, ruleProvider: ads, subRule: null, noResolve: true, src: false, "
        "order: null)");
}
