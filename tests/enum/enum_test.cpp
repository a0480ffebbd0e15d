/*
 * Pins the text forms of the enums and the lookups that read them back. A generic round trip runs
 * over a list of enum types, and the tests after it fix exact words, counts and positions that a
 * round trip alone would not notice changing. The remaining tests cover helpers for rule actions,
 * rule targets, group types and geo resources, including the input they must refuse. The tests
 * share no state, so they can run in any order.
 */
#include "enum/enum.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tovrin;

namespace {

// Every member's word, core word and name read back to the same member, and
// the text form is "<Type>.<member>".
template <typename E> void expectRoundTrips()
{
    // Collects the words seen so far: two members with one word could not both be read back from
    // it.
    QSet<QString> words;
    for (E value : enumValues<E>()) {
        const QString word = toWord(value);
        EXPECT_EQ(fromWord<E>(word), value) << word.toStdString();
        EXPECT_EQ(fromCoreWord<E>(toCoreWord(value)), value);
        EXPECT_EQ(fromName<E>(enumName(value)), value);
        EXPECT_FALSE(words.contains(word)) << "duplicate word " << word.toStdString();
        words.insert(word);

        // The assignment goes through the enum's JSON conversion and get reads it back, so both
        // directions are checked.
        const Json json = value;
        EXPECT_EQ(json.get<E>(), value);
        EXPECT_EQ(enumToString(value), QString::fromUtf8(EnumInfo<E>::typeName.data()) + u'.' + enumName(value));
    }
    // Unknown text gives nullopt from the lenient lookup but throws from the strict one. JSON
    // reading is strict too, and a number fails with the same error type as an unknown word.
    EXPECT_EQ(fromWord<E>(u"no such word"), std::nullopt);
    EXPECT_THROW((void)fromWordStrict<E>(u"no such word"), EnumWordError);
    EXPECT_THROW((void)Json("no such word").get<E>(), EnumWordError);
    EXPECT_THROW((void)Json(3).get<E>(), EnumWordError);
}

// The fold over the comma operator runs the check once per type, in the order given.
template <typename... E> void expectAllRoundTrip()
{
    (expectRoundTrips<E>(), ...);
}

} // namespace

TEST(SharedEnum, EveryTableRoundTrips)
{
    // The list is kept by hand: an enum type is covered only once it is named here.
    expectAllRoundTrip<Mode, LogLevel, FindProcessMode, TunStack, DnsMode, DnsCacheAlgorithm, FakeIpFilterMode,
        GeodataLoader, GeoResource, ExternalControllerStatus, GroupType, LoadBalanceStrategy, IpVersion, RuleAction,
        RuleTarget, CoreEventType, DnsQueryInitiator, InterfaceNameMode, AccessControlMode, AccessSortType, ProxiesType,
        ProxiesSortType, ProxiesLayout, ProxiesIconStyle, ProxyCardType, LiquidGlassMode, TabAnimation, RestoreStrategy,
        EditorFontSize, DashboardWidget, ProfileType, ExtendType, ProviderKind, RuleProviderBehavior,
        RuleProviderFormat, ProxyField, MessageLevel, RulePayloadError, AuthorizeCode, TunAuthorizationState,
        CoreStatus, DelayTestPhase, WifiSsidPermission, LoadingTag, UpdatingScope, FunctionTag, TrafficUnit, ViewMode,
        NavigationItemMode, PageLabel>();
}

TEST(SharedEnum, WordsThatDifferFromTheName)
{
    // Holds the finished text rather than the member, so one table can mix toWord, toCoreWord and
    // enumToString.
    struct Case {
        QString got;
        const char *want;
    };
    // One member can have three forms: DOMAIN_SUFFIX is "DOMAIN_SUFFIX" as a word, "DOMAIN-SUFFIX"
    // as a core word and "RuleAction.DOMAIN_SUFFIX" as text.
    const Case cases[] = {
        {toWord(DnsMode::fakeIp), "fake-ip"},
        {toWord(DnsMode::redirHost), "redir-host"},
        {toWord(GroupType::URLTest), "url-test"},
        {toWord(GroupType::Selector), "select"},
        {toWord(GroupType::LoadBalance), "load-balance"},
        {toWord(LoadBalanceStrategy::roundRobin), "round-robin"},
        {toWord(LoadBalanceStrategy::consistentHashing), "consistent-hashing"},
        {toWord(IpVersion::ipv6Prefer), "ipv6-prefer"},
        {toWord(IpVersion::dual), "dual"},
        {toWord(ExternalControllerStatus::close), ""},
        {toWord(ExternalControllerStatus::open), "127.0.0.1:9090"},
        {toCoreWord(RuleTarget::REJECT_DROP), "REJECT-DROP"},
        {toCoreWord(RuleAction::DOMAIN_SUFFIX), "DOMAIN-SUFFIX"},
        {toCoreWord(RuleAction::IP_CIDR6), "IP-CIDR6"},
        {toWord(RuleAction::DOMAIN_SUFFIX), "DOMAIN_SUFFIX"},
        {toWord(TrafficUnit::KB), "KB"},
        {enumToString(RuleAction::DOMAIN_SUFFIX), "RuleAction.DOMAIN_SUFFIX"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.got, QString::fromUtf8(c.want));
    }
}

TEST(SharedEnum, EmptyWordIsAWordOfItsOwn)
{
    // The empty string is the word of close, so it must find that member and not count as missing.
    // The member's name, "close", is no word at all.
    EXPECT_EQ(fromWord<ExternalControllerStatus>(u""), ExternalControllerStatus::close);
    EXPECT_EQ(fromWord<ExternalControllerStatus>(u"close"), std::nullopt);
    EXPECT_EQ(Json(ExternalControllerStatus::close), Json(""));
}

TEST(SharedEnum, WordsAreCaseSensitiveAndHaveFallbacks)
{
    // The capital letter makes "Rule" unknown to Mode, so fromWordOr returns the fallback it was
    // given.
    EXPECT_EQ(fromWord<Mode>(u"Rule"), std::nullopt);
    EXPECT_EQ(fromWordOr(u"Rule", Mode::global), Mode::global);
    // The two vocabularies do not mix: the hyphenated spelling is found only by the core word
    // lookup.
    EXPECT_EQ(fromWord<RuleAction>(u"DOMAIN-SUFFIX"), std::nullopt);
    EXPECT_EQ(fromCoreWord<RuleAction>(u"DOMAIN-SUFFIX"), RuleAction::DOMAIN_SUFFIX);
}

TEST(SharedEnum, MemberCountsAndPositions)
{
    // Positions count from zero, so MATCH at 36 is the last of the 37 rule actions. Adding or
    // moving a member means changing these numbers.
    EXPECT_EQ(enumCount<RuleAction>(), 37);
    EXPECT_EQ(enumCount<ProxyField>(), 59);
    EXPECT_EQ(enumIndex(RuleAction::MATCH), 36);
    EXPECT_EQ(enumIndex(MessageLevel::error), 3);
    EXPECT_EQ(enumName(ProxyField::ipVersion), "ipVersion");
    EXPECT_EQ(enumName(DashboardWidget::memoryInfo), "memoryInfo");
}

TEST(RuleActionExt, FlagsFollowTheRuleTypes)
{
    // Each list is filled in declaration order, so the comparisons below check the order as well
    // as which members carry the flag.
    QList<RuleAction> comma, params, nests;
    for (RuleAction a : enumValues<RuleAction>()) {
        if (RuleActionExt::hasCommaPayload(a)) {
            comma.append(a);
        }
        if (RuleActionExt::hasParams(a)) {
            params.append(a);
        }
        if (RuleActionExt::nestsRules(a)) {
            nests.append(a);
        }
    }
    using R = RuleAction;
    // The extra parentheses keep the macro from splitting the braced list at its commas. The four
    // nesting actions are in this list too, beside the three regex ones.
    EXPECT_EQ(comma,
        (QList<R>{R::DOMAIN_REGEX, R::PROCESS_PATH_REGEX, R::PROCESS_NAME_REGEX, R::AND, R::OR, R::NOT, R::SUB_RULE}));
    EXPECT_EQ(params, (QList<R>{R::IP_CIDR, R::IP_CIDR6, R::IP_SUFFIX, R::IP_ASN, R::GEOIP, R::RULE_SET}));
    EXPECT_EQ(nests, (QList<R>{R::AND, R::OR, R::NOT, R::SUB_RULE}));
}

TEST(RuleActionExt, AddedRuleActionsLeaveOutMatchRuleSetAndSubRule)
{
    const QList<RuleAction> added = addedRuleActions();
    // 37 members less the three left out gives 34.
    ASSERT_EQ(added.size(), 34);
    EXPECT_EQ(added.mid(0, 3),
        (QList<RuleAction>{RuleAction::DOMAIN, RuleAction::DOMAIN_SUFFIX, RuleAction::DOMAIN_KEYWORD}));
    for (RuleAction a : {RuleAction::AND, RuleAction::OR, RuleAction::NOT}) {
        EXPECT_TRUE(added.contains(a));
    }
    for (RuleAction a : {RuleAction::RULE_SET, RuleAction::SUB_RULE, RuleAction::MATCH}) {
        EXPECT_FALSE(added.contains(a));
    }
}

TEST(RuleTarget, TargetNames)
{
    EXPECT_EQ(baseTargetNames(), (QStringList{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"}));
    // The base names with GLOBAL added at the end; the order is part of the check.
    EXPECT_EQ(ruleTargetNames(),
        (QStringList{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "GLOBAL"}));
    // Built once: the same list every time.
    EXPECT_EQ(&ruleTargetNames(), &ruleTargetNames());
}

TEST(GroupTypeExtension, ComputedSelectionAndValueList)
{
    // Only URLTest and Fallback count as computed; LoadBalance and Relay do not, although neither
    // is Selector.
    EXPECT_TRUE(GroupTypeExtension::isComputedSelected(GroupType::URLTest));
    EXPECT_TRUE(GroupTypeExtension::isComputedSelected(GroupType::Fallback));
    EXPECT_FALSE(GroupTypeExtension::isComputedSelected(GroupType::Selector));
    EXPECT_FALSE(GroupTypeExtension::isComputedSelected(GroupType::LoadBalance));
    EXPECT_FALSE(GroupTypeExtension::isComputedSelected(GroupType::Relay));
    // These are the member names, not the words: "Selector" here, where toWord gives "select".
    EXPECT_EQ(
        GroupTypeExtension::valueList(), (QStringList{"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"}));
}

TEST(GroupType, ParseAcceptsCoreAndConfigurationWords)
{
    // Letter case is ignored, and both the core's name and the hyphenated or short configuration
    // word are accepted.
    const std::pair<const char16_t *, GroupType> cases[] = {
        {u"URLTest", GroupType::URLTest},
        {u"urltest", GroupType::URLTest},
        {u"url-test", GroupType::URLTest},
        {u"Selector", GroupType::Selector},
        {u"select", GroupType::Selector},
        {u"FALLBACK", GroupType::Fallback},
        {u"LoadBalance", GroupType::LoadBalance},
        {u"load-balance", GroupType::LoadBalance},
        {u"Relay", GroupType::Relay},
    };
    for (const auto &[word, want] : cases) {
        EXPECT_EQ(parseGroupType(word), want);
    }
    // Spaces are neither trimmed nor taken for a hyphen, and empty or unknown text throws instead
    // of falling back to a group type.
    for (const char16_t *bad : {u"url test", u"select ", u" relay", u"", u"direct"}) {
        EXPECT_THROW((void)parseGroupType(bad), UnimplementedError);
    }
}

TEST(GeoResource, UpdatingKeyKeepsTheMemberCase)
{
    // The updating key keeps the upper case of the member name, while geoResourceKey gives lower
    // case, so the two cannot stand in for each other.
    EXPECT_EQ(GeoResourceExt::updatingKey(GeoResource::ASN), "geo_resource_ASN");
    EXPECT_EQ(GeoResourceExt::updatingKey(GeoResource::GEOSITE), "geo_resource_GEOSITE");
    EXPECT_EQ(geoResourceKey(GeoResource::GEOIP), "geoip");
}

TEST(GeoResource, FromJsonIsExactAndCaseSensitive)
{
    // GEOIP and GEOSITE each have a plain and a hyphenated spelling.
    const std::pair<const char16_t *, GeoResource> cases[] = {
        {u"mmdb", GeoResource::MMDB},
        {u"asn", GeoResource::ASN},
        {u"geoip", GeoResource::GEOIP},
        {u"geo-ip", GeoResource::GEOIP},
        {u"geosite", GeoResource::GEOSITE},
        {u"geo-site", GeoResource::GEOSITE},
    };
    for (const auto &[text, want] : cases) {
        EXPECT_EQ(geoResourceFromJson(text), want);
    }
    // Other letter case, an underscore or empty text is refused, even where it matches the
    // member's own name, as "MMDB" does.
    for (const char16_t *bad : {u"GeoIP", u"MMDB", u"geo_ip", u""}) {
        // Caught by hand because the error's name and message are checked, which EXPECT_THROW
        // cannot do.
        try {
            (void)geoResourceFromJson(bad);
            // Reached only if the call did not throw.
            ADD_FAILURE() << "accepted a bad geo resource";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.name(), "value");
            EXPECT_EQ(error.message(), "Invalid geo resource");
        }
    }
}
