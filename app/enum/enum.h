/*
 * Defines the closed sets of choices the program works with and ties each one to its text through
 * a specialisation of EnumInfo. A table row names the member alone when its name is also its word,
 * or adds a separate word, and for rule types a third one for the core. The static_assert after a
 * table checks it during compilation, so an enum and its table are edited together. Rule types
 * have a second table of traits, indexed by the member's value and read by small constexpr
 * functions. The parsers declared near the end go the other way, from text to member, and throw on
 * a word they do not know.
 */
#pragma once

// The enumerations shared by records, settings, the core configuration, the
// state layer and the screens, each with its word table (see enum_table.h),
// and the few pure extensions on them. Labels that need the message catalogue
// live in enum_labels.h; colours in message_level_colors.h.

#include "base/argument_error.h"
#include "enum/enum_table.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tovrin {

/// Outbound mode of the core.
enum class Mode { rule, global, direct };
// These rows give no separate word, so the member name is the text, and renaming a member also
// changes its word.
template <> struct EnumInfo<Mode> {
    using E = Mode;
    // A plain literal that the compiler does not compare with E, so renaming an enum means
    // changing this by hand.
    static constexpr std::string_view typeName = "Mode";
    // The array size is deduced from the rows, so there is no count to keep up to date here.
    static constexpr std::array table{
        TOVRIN_MEMBER(rule),
        TOVRIN_MEMBER(global),
        TOVRIN_MEMBER(direct),
    };
};
// Runs in the compiler, so a table that fails the check never reaches a running program. Order
// matters where a member's value serves as an index, as it does for the rule traits further down.
static_assert(enumTableInOrder<Mode>());

/// Core log level.
enum class LogLevel { debug, info, warning, error, silent };
// The values rise from 0 for debug to 4 for silent while the output shrinks. A new level belongs
// at its place in that scale, in the enum and in the table alike.
template <> struct EnumInfo<LogLevel> {
    using E = LogLevel;
    static constexpr std::string_view typeName = "LogLevel";
    static constexpr std::array table{
        TOVRIN_MEMBER(debug),
        TOVRIN_MEMBER(info),
        TOVRIN_MEMBER(warning),
        TOVRIN_MEMBER(error),
        TOVRIN_MEMBER(silent),
    };
};
static_assert(enumTableInOrder<LogLevel>());

/// Process lookup of the core.
enum class FindProcessMode { always, off };
// always comes first and so has the value 0: a value-initialised FindProcessMode{} means that the
// lookup is on, not off.
template <> struct EnumInfo<FindProcessMode> {
    using E = FindProcessMode;
    static constexpr std::string_view typeName = "FindProcessMode";
    static constexpr std::array table{
        TOVRIN_MEMBER(always),
        TOVRIN_MEMBER(off),
    };
};
static_assert(enumTableInOrder<FindProcessMode>());

/// Network stack of the TUN device.
enum class TunStack { gvisor, system, mixed, mips };
// Four members without a separate word, so the lower-case names stand as they are. A
// value-initialised TunStack{} is gvisor.
template <> struct EnumInfo<TunStack> {
    using E = TunStack;
    static constexpr std::string_view typeName = "TunStack";
    static constexpr std::array table{
        TOVRIN_MEMBER(gvisor),
        TOVRIN_MEMBER(system),
        TOVRIN_MEMBER(mixed),
        TOVRIN_MEMBER(mips),
    };
};
static_assert(enumTableInOrder<TunStack>());

/// Enhanced DNS mode.
enum class DnsMode { normal, fakeIp, redirHost, hosts };
// A C++ identifier cannot hold a hyphen, so fakeIp and redirHost carry their words separately. The
// other two members serve as their own words.
template <> struct EnumInfo<DnsMode> {
    using E = DnsMode;
    static constexpr std::string_view typeName = "DnsMode";
    static constexpr std::array table{
        TOVRIN_MEMBER(normal),
        TOVRIN_MEMBER(fakeIp, "fake-ip"),
        TOVRIN_MEMBER(redirHost, "redir-host"),
        TOVRIN_MEMBER(hosts),
    };
};
static_assert(enumTableInOrder<DnsMode>());

/// DNS cache algorithm.
enum class DnsCacheAlgorithm { lru, arc };
template <> struct EnumInfo<DnsCacheAlgorithm> {
    using E = DnsCacheAlgorithm;
    static constexpr std::string_view typeName = "DnsCacheAlgorithm";
    static constexpr std::array table{
        TOVRIN_MEMBER(lru),
        TOVRIN_MEMBER(arc),
    };
};
static_assert(enumTableInOrder<DnsCacheAlgorithm>());

/// How the fake-IP filter list is applied.
enum class FakeIpFilterMode { blacklist, whitelist, rule };
// Besides the two list modes there is rule, so this is not a yes-or-no choice: code that tests for
// blacklist and treats the rest as whitelist would misread the third member.
template <> struct EnumInfo<FakeIpFilterMode> {
    using E = FakeIpFilterMode;
    static constexpr std::string_view typeName = "FakeIpFilterMode";
    static constexpr std::array table{
        TOVRIN_MEMBER(blacklist),
        TOVRIN_MEMBER(whitelist),
        TOVRIN_MEMBER(rule),
    };
};
static_assert(enumTableInOrder<FakeIpFilterMode>());

/// Geo-data loader of the core.
enum class GeodataLoader { standard, memconservative };
// memconservative is written as one lower-case word in the enum too, which is why its row needs no
// second argument. Changing it to camel case would change the word.
template <> struct EnumInfo<GeodataLoader> {
    using E = GeodataLoader;
    static constexpr std::string_view typeName = "GeodataLoader";
    static constexpr std::array table{
        TOVRIN_MEMBER(standard),
        TOVRIN_MEMBER(memconservative),
    };
};
static_assert(enumTableInOrder<GeodataLoader>());

/// The geo-data files. Their lower-case keys are read by geoResourceFromJson.
enum class GeoResource { MMDB, ASN, GEOIP, GEOSITE };
// The names in this table are upper-case and are not the keys of the URL map. For MMDB,
// geoResourceKey lowers the name to mmdb, while updatingKey keeps the case and gives
// geo_resource_MMDB.
template <> struct EnumInfo<GeoResource> {
    using E = GeoResource;
    static constexpr std::string_view typeName = "GeoResource";
    static constexpr std::array table{
        TOVRIN_MEMBER(MMDB),
        TOVRIN_MEMBER(ASN),
        TOVRIN_MEMBER(GEOIP),
        TOVRIN_MEMBER(GEOSITE),
    };
};
static_assert(enumTableInOrder<GeoResource>());

/// The external controller: off (the empty text) or on the loopback interface, port 9090.
enum class ExternalControllerStatus { close, open };
// The empty word of close is written out because leaving the argument away would make the word
// close instead. The word of open is a full address with its port, so changing the port means
// changing this row.
template <> struct EnumInfo<ExternalControllerStatus> {
    using E = ExternalControllerStatus;
    static constexpr std::string_view typeName = "ExternalControllerStatus";
    static constexpr std::array table{
        TOVRIN_MEMBER(close, ""),
        TOVRIN_MEMBER(open, "127.0.0.1:9090"),
    };
};
static_assert(enumTableInOrder<ExternalControllerStatus>());

/// Type of a proxy group; the word is the core configuration's.
enum class GroupType { Selector, URLTest, Fallback, LoadBalance, Relay };
// Two spellings meet here: the member name is what the core reports, the second argument what the
// configuration holds. For Selector they differ by more than case and hyphens, since its word is
// select. parseGroupType accepts both forms, so a new type needs a row here and a branch there.
template <> struct EnumInfo<GroupType> {
    using E = GroupType;
    static constexpr std::string_view typeName = "GroupType";
    static constexpr std::array table{
        TOVRIN_MEMBER(Selector, "select"),
        TOVRIN_MEMBER(URLTest, "url-test"),
        TOVRIN_MEMBER(Fallback, "fallback"),
        TOVRIN_MEMBER(LoadBalance, "load-balance"),
        TOVRIN_MEMBER(Relay, "relay"),
    };
};
static_assert(enumTableInOrder<GroupType>());

/// Strategy of a load-balance group.
enum class LoadBalanceStrategy { consistentHashing, roundRobin, stickySessions };
// None of the three names equals its word, so all the rows spell it out: roundRobin is round-robin
// in text. A row without its second argument would yield the camel-case name.
template <> struct EnumInfo<LoadBalanceStrategy> {
    using E = LoadBalanceStrategy;
    static constexpr std::string_view typeName = "LoadBalanceStrategy";
    static constexpr std::array table{
        TOVRIN_MEMBER(consistentHashing, "consistent-hashing"),
        TOVRIN_MEMBER(roundRobin, "round-robin"),
        TOVRIN_MEMBER(stickySessions, "sticky-sessions"),
    };
};
static_assert(enumTableInOrder<LoadBalanceStrategy>());

/// IP version of a provider override.
enum class IpVersion { dual, ipv4, ipv6, ipv4Prefer, ipv6Prefer };
// The plain and the prefer forms are separate members, so a comparison with ipv4 does not cover
// ipv4Prefer. Only the prefer forms need a word of their own, because of the hyphen.
template <> struct EnumInfo<IpVersion> {
    using E = IpVersion;
    static constexpr std::string_view typeName = "IpVersion";
    static constexpr std::array table{
        TOVRIN_MEMBER(dual),
        TOVRIN_MEMBER(ipv4),
        TOVRIN_MEMBER(ipv6),
        TOVRIN_MEMBER(ipv4Prefer, "ipv4-prefer"),
        TOVRIN_MEMBER(ipv6Prefer, "ipv6-prefer"),
    };
};
static_assert(enumTableInOrder<IpVersion>());

/// Type of a rule. JSON and the database hold the member name; the rule line and the core the core word, with hyphens.
enum class RuleAction {
    // The values run from 0 here to 36 for MATCH and serve as indexes into ruleActionTraits. A new
    // type must go to the same position in the enum, the word table and the traits; otherwise the
    // types after it would read their neighbour's traits.
    DOMAIN,
    DOMAIN_SUFFIX,
    DOMAIN_KEYWORD,
    // A regular expression may hold commas, as in a{2,5}, so the traits mark this type and a rule
    // line cannot simply be cut at each comma. The two process types ending in REGEX are marked
    // for the same reason.
    DOMAIN_REGEX,
    DOMAIN_WILDCARD,
    // Written without an underscore, so its name and its core word are the same and the table row
    // needs no third argument.
    GEOSITE,
    // From here to GEOIP the types take parameters such as no-resolve. The source types that
    // follow do not, although they look alike: IP_CIDR allows parameters, SRC_IP_CIDR does not.
    IP_CIDR,
    // The 6 belongs to the name and no separator precedes it, so the core word is IP-CIDR6.
    IP_CIDR6,
    IP_SUFFIX,
    IP_ASN,
    GEOIP,
    SRC_GEOIP,
    SRC_IP_ASN,
    SRC_IP_CIDR,
    SRC_IP_SUFFIX,
    DST_PORT,
    SRC_PORT,
    IN_PORT,
    IN_TYPE,
    IN_USER,
    IN_NAME,
    REMATCH_NAME,
    PROCESS_PATH,
    // Marked for commas in the payload like DOMAIN_REGEX, while the plain and the wildcard forms
    // beside it are not.
    PROCESS_PATH_REGEX,
    PROCESS_PATH_WILDCARD,
    PROCESS_NAME,
    PROCESS_NAME_REGEX,
    PROCESS_NAME_WILDCARD,
    UID,
    NETWORK,
    DSCP,
    // Takes parameters like the IP types but is not offered by the rule form. It does not count as
    // nesting rules either, unlike SUB_RULE.
    RULE_SET,
    // AND, OR and NOT hold further rules as their payload and are offered by the form. Upper case
    // also keeps the names legal, since and, or and not in lower case are C++ operators.
    AND,
    OR,
    NOT,
    // Has the same comma and nesting traits as AND, yet is left out of the rule form, so code that
    // handles nested rules must still expect it.
    SUB_RULE,
    // The one type whose traits are all false apart from the many that are at least offered by the
    // form: it has no commas, no parameters, no nested rules and no place in the form.
    MATCH
};
// Empty braces in second place leave the JSON word at the member name, and the third argument sets
// the core's word. IP_CIDR is thus IP_CIDR in JSON and IP-CIDR in a rule line. Rows with a single
// argument, such as DOMAIN and MATCH, use one text for both. Changing a member name therefore
// touches stored data, while changing a third argument touches rule lines.
template <> struct EnumInfo<RuleAction> {
    using E = RuleAction;
    static constexpr std::string_view typeName = "RuleAction";
    static constexpr std::array table{
        TOVRIN_MEMBER(DOMAIN),
        TOVRIN_MEMBER(DOMAIN_SUFFIX, {}, "DOMAIN-SUFFIX"),
        TOVRIN_MEMBER(DOMAIN_KEYWORD, {}, "DOMAIN-KEYWORD"),
        TOVRIN_MEMBER(DOMAIN_REGEX, {}, "DOMAIN-REGEX"),
        TOVRIN_MEMBER(DOMAIN_WILDCARD, {}, "DOMAIN-WILDCARD"),
        TOVRIN_MEMBER(GEOSITE),
        TOVRIN_MEMBER(IP_CIDR, {}, "IP-CIDR"),
        TOVRIN_MEMBER(IP_CIDR6, {}, "IP-CIDR6"),
        TOVRIN_MEMBER(IP_SUFFIX, {}, "IP-SUFFIX"),
        TOVRIN_MEMBER(IP_ASN, {}, "IP-ASN"),
        TOVRIN_MEMBER(GEOIP),
        TOVRIN_MEMBER(SRC_GEOIP, {}, "SRC-GEOIP"),
        TOVRIN_MEMBER(SRC_IP_ASN, {}, "SRC-IP-ASN"),
        TOVRIN_MEMBER(SRC_IP_CIDR, {}, "SRC-IP-CIDR"),
        TOVRIN_MEMBER(SRC_IP_SUFFIX, {}, "SRC-IP-SUFFIX"),
        TOVRIN_MEMBER(DST_PORT, {}, "DST-PORT"),
        TOVRIN_MEMBER(SRC_PORT, {}, "SRC-PORT"),
        TOVRIN_MEMBER(IN_PORT, {}, "IN-PORT"),
        TOVRIN_MEMBER(IN_TYPE, {}, "IN-TYPE"),
        TOVRIN_MEMBER(IN_USER, {}, "IN-USER"),
        TOVRIN_MEMBER(IN_NAME, {}, "IN-NAME"),
        TOVRIN_MEMBER(REMATCH_NAME, {}, "REMATCH-NAME"),
        TOVRIN_MEMBER(PROCESS_PATH, {}, "PROCESS-PATH"),
        TOVRIN_MEMBER(PROCESS_PATH_REGEX, {}, "PROCESS-PATH-REGEX"),
        TOVRIN_MEMBER(PROCESS_PATH_WILDCARD, {}, "PROCESS-PATH-WILDCARD"),
        TOVRIN_MEMBER(PROCESS_NAME, {}, "PROCESS-NAME"),
        TOVRIN_MEMBER(PROCESS_NAME_REGEX, {}, "PROCESS-NAME-REGEX"),
        TOVRIN_MEMBER(PROCESS_NAME_WILDCARD, {}, "PROCESS-NAME-WILDCARD"),
        TOVRIN_MEMBER(UID),
        TOVRIN_MEMBER(NETWORK),
        TOVRIN_MEMBER(DSCP),
        TOVRIN_MEMBER(RULE_SET, {}, "RULE-SET"),
        TOVRIN_MEMBER(AND),
        TOVRIN_MEMBER(OR),
        TOVRIN_MEMBER(NOT),
        TOVRIN_MEMBER(SUB_RULE, {}, "SUB-RULE"),
        TOVRIN_MEMBER(MATCH),
    };
};
// addedRuleActions walks this table and looks up the traits by each entry's value, so the order of
// the rows is also the order of the list it returns.
static_assert(enumTableInOrder<RuleAction>());

/// The built-in rule targets. Rules hold targets as text; only the core words are used.
enum class RuleTarget { DIRECT, REJECT, REJECT_DROP, PASS, PASS_RULE, COMPATIBLE };
// baseTargetNames copies these words in row order, and ruleTargetNames appends GLOBAL to them.
// REJECT_DROP and PASS_RULE need the second argument for their hyphen; for the other rows it
// repeats the name. A target added here appears in both lists without further change.
template <> struct EnumInfo<RuleTarget> {
    using E = RuleTarget;
    static constexpr std::string_view typeName = "RuleTarget";
    static constexpr std::array table{
        TOVRIN_MEMBER(DIRECT, "DIRECT"),
        TOVRIN_MEMBER(REJECT, "REJECT"),
        TOVRIN_MEMBER(REJECT_DROP, "REJECT-DROP"),
        TOVRIN_MEMBER(PASS, "PASS"),
        TOVRIN_MEMBER(PASS_RULE, "PASS-RULE"),
        TOVRIN_MEMBER(COMPATIBLE, "COMPATIBLE"),
    };
};
static_assert(enumTableInOrder<RuleTarget>());

/// Type of an event from the core.
enum class CoreEventType {
    log,
    delay,
    request,
    requestTraffic,
    dns,
    loaded,
    crash,
    geoUpdate,
    routeChanged,
    dialerLoop
};
// Multi-part names such as requestTraffic and geoUpdate keep their camel case as words, since
// their rows give no other. request and requestTraffic are separate events, so a match on the
// beginning of the word would confuse them.
template <> struct EnumInfo<CoreEventType> {
    using E = CoreEventType;
    static constexpr std::string_view typeName = "CoreEventType";
    static constexpr std::array table{
        TOVRIN_MEMBER(log),
        TOVRIN_MEMBER(delay),
        TOVRIN_MEMBER(request),
        TOVRIN_MEMBER(requestTraffic),
        TOVRIN_MEMBER(dns),
        TOVRIN_MEMBER(loaded),
        TOVRIN_MEMBER(crash),
        TOVRIN_MEMBER(geoUpdate),
        TOVRIN_MEMBER(routeChanged),
        TOVRIN_MEMBER(dialerLoop),
    };
};
static_assert(enumTableInOrder<CoreEventType>());

/// Who started a reported DNS query.
enum class DnsQueryInitiator { app, rule, direct, proxy, other };
// rule and direct are members of Mode as well. Being scoped, the two enums neither clash nor
// convert into each other, so the type must be named at each use.
template <> struct EnumInfo<DnsQueryInitiator> {
    using E = DnsQueryInitiator;
    static constexpr std::string_view typeName = "DnsQueryInitiator";
    static constexpr std::array table{
        TOVRIN_MEMBER(app),
        TOVRIN_MEMBER(rule),
        TOVRIN_MEMBER(direct),
        TOVRIN_MEMBER(proxy),
        TOVRIN_MEMBER(other),
    };
};
static_assert(enumTableInOrder<DnsQueryInitiator>());

/// How the outbound interface name is chosen.
enum class InterfaceNameMode { clear, follow, custom };
// Holds the way of choosing and no interface name; the name that goes with custom has to be kept
// beside it.
template <> struct EnumInfo<InterfaceNameMode> {
    using E = InterfaceNameMode;
    static constexpr std::string_view typeName = "InterfaceNameMode";
    static constexpr std::array table{
        TOVRIN_MEMBER(clear),
        TOVRIN_MEMBER(follow),
        TOVRIN_MEMBER(custom),
    };
};
static_assert(enumTableInOrder<InterfaceNameMode>());

// The two members give the same selection opposite effects, so a list of selected entries says
// nothing without the mode that goes with it.
enum class AccessControlMode { acceptSelected, rejectSelected };
template <> struct EnumInfo<AccessControlMode> {
    using E = AccessControlMode;
    static constexpr std::string_view typeName = "AccessControlMode";
    static constexpr std::array table{
        TOVRIN_MEMBER(acceptSelected),
        TOVRIN_MEMBER(rejectSelected),
    };
};
static_assert(enumTableInOrder<AccessControlMode>());

// none is the value 0, so a value-initialised AccessSortType{} asks for no sorting.
enum class AccessSortType { none, name, time };
template <> struct EnumInfo<AccessSortType> {
    using E = AccessSortType;
    static constexpr std::string_view typeName = "AccessSortType";
    static constexpr std::array table{
        TOVRIN_MEMBER(none),
        TOVRIN_MEMBER(name),
        TOVRIN_MEMBER(time),
    };
};
static_assert(enumTableInOrder<AccessSortType>());

// Has two members and none for an unset choice; ProxiesType{} is tab.
enum class ProxiesType { tab, list };
template <> struct EnumInfo<ProxiesType> {
    using E = ProxiesType;
    static constexpr std::string_view typeName = "ProxiesType";
    static constexpr std::array table{
        TOVRIN_MEMBER(tab),
        TOVRIN_MEMBER(list),
    };
};
static_assert(enumTableInOrder<ProxiesType>());

// Not interchangeable with AccessSortType by number: name is 2 here but 1 there, because delay
// takes the place between. Convert by member, not by casting the value.
enum class ProxiesSortType { none, delay, name };
template <> struct EnumInfo<ProxiesSortType> {
    using E = ProxiesSortType;
    static constexpr std::string_view typeName = "ProxiesSortType";
    static constexpr std::array table{
        TOVRIN_MEMBER(none),
        TOVRIN_MEMBER(delay),
        TOVRIN_MEMBER(name),
    };
};
static_assert(enumTableInOrder<ProxiesSortType>());

// Shares loose and standard with ProxyCardType below, but the third member is tight here and
// compact there, so a word from one table may be unknown to the other.
enum class ProxiesLayout { loose, standard, tight };
template <> struct EnumInfo<ProxiesLayout> {
    using E = ProxiesLayout;
    static constexpr std::string_view typeName = "ProxiesLayout";
    static constexpr std::array table{
        TOVRIN_MEMBER(loose),
        TOVRIN_MEMBER(standard),
        TOVRIN_MEMBER(tight),
    };
};
static_assert(enumTableInOrder<ProxiesLayout>());

// hidden is a style like the others, so a separate flag for showing icons is not needed to express
// it.
enum class ProxiesIconStyle { filled, plain, hidden };
template <> struct EnumInfo<ProxiesIconStyle> {
    using E = ProxiesIconStyle;
    static constexpr std::string_view typeName = "ProxiesIconStyle";
    static constexpr std::array table{
        TOVRIN_MEMBER(filled),
        TOVRIN_MEMBER(plain),
        TOVRIN_MEMBER(hidden),
    };
};
static_assert(enumTableInOrder<ProxiesIconStyle>());

// A type of its own beside ProxiesLayout, so the two settings can differ and the compiler refuses
// one in place of the other.
enum class ProxyCardType { loose, standard, compact };
template <> struct EnumInfo<ProxyCardType> {
    using E = ProxyCardType;
    static constexpr std::string_view typeName = "ProxyCardType";
    static constexpr std::array table{
        TOVRIN_MEMBER(loose),
        TOVRIN_MEMBER(standard),
        TOVRIN_MEMBER(compact),
    };
};
static_assert(enumTableInOrder<ProxyCardType>());

// none switches the effect off within the same enum and is the value 0, so LiquidGlassMode{} means
// no effect.
enum class LiquidGlassMode { none, standard, ultra };
template <> struct EnumInfo<LiquidGlassMode> {
    using E = LiquidGlassMode;
    static constexpr std::string_view typeName = "LiquidGlassMode";
    static constexpr std::array table{
        TOVRIN_MEMBER(none),
        TOVRIN_MEMBER(standard),
        TOVRIN_MEMBER(ultra),
    };
};
static_assert(enumTableInOrder<LiquidGlassMode>());

// Has no member for the absence of an animation; turning it off would need a new member or a
// setting beside this one.
enum class TabAnimation { slide, fade };
template <> struct EnumInfo<TabAnimation> {
    using E = TabAnimation;
    static constexpr std::string_view typeName = "TabAnimation";
    static constexpr std::array table{
        TOVRIN_MEMBER(slide),
        TOVRIN_MEMBER(fade),
    };
};
static_assert(enumTableInOrder<TabAnimation>());

// override is special to C++ only after a member function's declarator, so it is a legal
// enumerator name and the table can use it as the word.
enum class RestoreStrategy { compatible, override };
template <> struct EnumInfo<RestoreStrategy> {
    using E = RestoreStrategy;
    static constexpr std::string_view typeName = "RestoreStrategy";
    static constexpr std::array table{
        TOVRIN_MEMBER(compatible),
        TOVRIN_MEMBER(override),
    };
};
static_assert(enumTableInOrder<RestoreStrategy>());

// Holds steps and no sizes in points; the code that draws the text has to turn a step into a
// number.
enum class EditorFontSize { standard, large, extraLarge };
template <> struct EnumInfo<EditorFontSize> {
    using E = EditorFontSize;
    static constexpr std::string_view typeName = "EditorFontSize";
    static constexpr std::array table{
        TOVRIN_MEMBER(standard),
        TOVRIN_MEMBER(large),
        TOVRIN_MEMBER(extraLarge),
    };
};
static_assert(enumTableInOrder<EditorFontSize>());

/// Cards of the dashboard.
enum class DashboardWidget {
    // The values run from 0 here to 10 for memoryInfo. A new card needs a row at the same position
    // in the table below.
    currentOutbound,
    networkSpeed,
    outboundMode,
    vpnButton,
    networkTakeover,
    serviceStatus,
    profiles,
    proxyGroups,
    connectionStats,
    intranetIp,
    memoryInfo
};
// The words are the member names, so renaming a card changes its text. A layout kept as words
// would no longer find the renamed card.
template <> struct EnumInfo<DashboardWidget> {
    using E = DashboardWidget;
    static constexpr std::string_view typeName = "DashboardWidget";
    static constexpr std::array table{
        TOVRIN_MEMBER(currentOutbound),
        TOVRIN_MEMBER(networkSpeed),
        TOVRIN_MEMBER(outboundMode),
        TOVRIN_MEMBER(vpnButton),
        TOVRIN_MEMBER(networkTakeover),
        TOVRIN_MEMBER(serviceStatus),
        TOVRIN_MEMBER(profiles),
        TOVRIN_MEMBER(proxyGroups),
        TOVRIN_MEMBER(connectionStats),
        TOVRIN_MEMBER(intranetIp),
        TOVRIN_MEMBER(memoryInfo),
    };
};
static_assert(enumTableInOrder<DashboardWidget>());

// custom stands beside file and url as a third origin, so a test for url alone does not prove that
// the rest are files.
enum class ProfileType { file, url, custom };
template <> struct EnumInfo<ProfileType> {
    using E = ProfileType;
    static constexpr std::string_view typeName = "ProfileType";
    static constexpr std::array table{
        TOVRIN_MEMBER(file),
        TOVRIN_MEMBER(url),
        TOVRIN_MEMBER(custom),
    };
};
static_assert(enumTableInOrder<ProfileType>());

// Two ways to extend, with standard as the value 0, so ExtendType{} does not select script.
enum class ExtendType { standard, script };
template <> struct EnumInfo<ExtendType> {
    using E = ExtendType;
    static constexpr std::string_view typeName = "ExtendType";
    static constexpr std::array table{
        TOVRIN_MEMBER(standard),
        TOVRIN_MEMBER(script),
    };
};
static_assert(enumTableInOrder<ExtendType>());

// proxy and rule also appear in DnsQueryInitiator, at other values: rule is 1 in both, but proxy
// is 0 here and 3 there.
enum class ProviderKind { proxy, rule };
template <> struct EnumInfo<ProviderKind> {
    using E = ProviderKind;
    static constexpr std::string_view typeName = "ProviderKind";
    static constexpr std::array table{
        TOVRIN_MEMBER(proxy),
        TOVRIN_MEMBER(rule),
    };
};
static_assert(enumTableInOrder<ProviderKind>());

// ipcidr is one lower-case word here, unlike the rule type IP_CIDR with its core word IP-CIDR. The
// two must not be compared as text.
enum class RuleProviderBehavior { domain, ipcidr, classical };
template <> struct EnumInfo<RuleProviderBehavior> {
    using E = RuleProviderBehavior;
    static constexpr std::string_view typeName = "RuleProviderBehavior";
    static constexpr std::array table{
        TOVRIN_MEMBER(domain),
        TOVRIN_MEMBER(ipcidr),
        TOVRIN_MEMBER(classical),
    };
};
static_assert(enumTableInOrder<RuleProviderBehavior>());

// The three words are short enough to look like file extensions, but the table promises no more
// than the format's name.
enum class RuleProviderFormat { yaml, text, mrs };
template <> struct EnumInfo<RuleProviderFormat> {
    using E = RuleProviderFormat;
    static constexpr std::string_view typeName = "RuleProviderFormat";
    static constexpr std::array table{
        TOVRIN_MEMBER(yaml),
        TOVRIN_MEMBER(text),
        TOVRIN_MEMBER(mrs),
    };
};
static_assert(enumTableInOrder<RuleProviderFormat>());

/// Fields a custom proxy can set.
enum class ProxyField {
    // One list serves all the proxy kinds, so a field's presence here does not mean that a given
    // kind uses it. There are 59 members, from 0 here to 58 for ipVersion.
    username,
    password,
    uuid,
    // Separate from key and from preSharedKey further down: setting one of them does not set the
    // others.
    psk,
    key,
    privateKey,
    publicKey,
    privateKeyPassphrase,
    preSharedKey,
    authStr,
    cipher,
    alterId,
    protocol,
    obfs,
    transport,
    up,
    down,
    network,
    flow,
    wsPath,
    wsHost,
    grpcServiceName,
    xhttpPath,
    xhttpHost,
    tls,
    // sni and servername are two fields, so code that reads or fills one must not take the other
    // as done.
    sni,
    servername,
    alpn,
    skipCertVerify,
    clientFingerprint,
    realityPublicKey,
    realityShortId,
    plugin,
    pluginMode,
    pluginHost,
    udpOverTcp,
    protocolParam,
    obfsParam,
    obfsPassword,
    obfsSecret,
    obfsMode,
    obfsHost,
    version,
    ports,
    hopInterval,
    congestionController,
    udpRelayMode,
    reduceRtt,
    ip,
    // A field of its own beside ip, and unrelated to IpVersion::ipv6, which is a choice that would
    // belong to the field ipVersion.
    ipv6,
    allowedIps,
    dns,
    remoteDnsResolve,
    mtu,
    tfo,
    mptcp,
    interfaceName,
    routingMark,
    ipVersion
};
// The words stay in camel case: skipCertVerify is not turned into a hyphenated form. Code that
// needs another spelling has to map it, as no row carries one.
template <> struct EnumInfo<ProxyField> {
    using E = ProxyField;
    static constexpr std::string_view typeName = "ProxyField";
    static constexpr std::array table{
        TOVRIN_MEMBER(username),
        TOVRIN_MEMBER(password),
        TOVRIN_MEMBER(uuid),
        TOVRIN_MEMBER(psk),
        TOVRIN_MEMBER(key),
        TOVRIN_MEMBER(privateKey),
        TOVRIN_MEMBER(publicKey),
        TOVRIN_MEMBER(privateKeyPassphrase),
        TOVRIN_MEMBER(preSharedKey),
        TOVRIN_MEMBER(authStr),
        TOVRIN_MEMBER(cipher),
        TOVRIN_MEMBER(alterId),
        TOVRIN_MEMBER(protocol),
        TOVRIN_MEMBER(obfs),
        TOVRIN_MEMBER(transport),
        TOVRIN_MEMBER(up),
        TOVRIN_MEMBER(down),
        TOVRIN_MEMBER(network),
        TOVRIN_MEMBER(flow),
        TOVRIN_MEMBER(wsPath),
        TOVRIN_MEMBER(wsHost),
        TOVRIN_MEMBER(grpcServiceName),
        TOVRIN_MEMBER(xhttpPath),
        TOVRIN_MEMBER(xhttpHost),
        TOVRIN_MEMBER(tls),
        TOVRIN_MEMBER(sni),
        TOVRIN_MEMBER(servername),
        TOVRIN_MEMBER(alpn),
        TOVRIN_MEMBER(skipCertVerify),
        TOVRIN_MEMBER(clientFingerprint),
        TOVRIN_MEMBER(realityPublicKey),
        TOVRIN_MEMBER(realityShortId),
        TOVRIN_MEMBER(plugin),
        TOVRIN_MEMBER(pluginMode),
        TOVRIN_MEMBER(pluginHost),
        TOVRIN_MEMBER(udpOverTcp),
        TOVRIN_MEMBER(protocolParam),
        TOVRIN_MEMBER(obfsParam),
        TOVRIN_MEMBER(obfsPassword),
        TOVRIN_MEMBER(obfsSecret),
        TOVRIN_MEMBER(obfsMode),
        TOVRIN_MEMBER(obfsHost),
        TOVRIN_MEMBER(version),
        TOVRIN_MEMBER(ports),
        TOVRIN_MEMBER(hopInterval),
        TOVRIN_MEMBER(congestionController),
        TOVRIN_MEMBER(udpRelayMode),
        TOVRIN_MEMBER(reduceRtt),
        TOVRIN_MEMBER(ip),
        TOVRIN_MEMBER(ipv6),
        TOVRIN_MEMBER(allowedIps),
        TOVRIN_MEMBER(dns),
        TOVRIN_MEMBER(remoteDnsResolve),
        TOVRIN_MEMBER(mtu),
        TOVRIN_MEMBER(tfo),
        TOVRIN_MEMBER(mptcp),
        TOVRIN_MEMBER(interfaceName),
        TOVRIN_MEMBER(routingMark),
        TOVRIN_MEMBER(ipVersion),
    };
};
// With 59 rows a swapped pair is easy to overlook by eye, so the order is left to the compiler to
// check.
static_assert(enumTableInOrder<ProxyField>());

/// Level of an in-app message.
enum class MessageLevel { info, success, warning, error };
// Looks like LogLevel but is numbered differently: info is 0 here and 1 there, while warning is 2
// in both. A cast between them would work for some members and go wrong for others.
template <> struct EnumInfo<MessageLevel> {
    using E = MessageLevel;
    static constexpr std::string_view typeName = "MessageLevel";
    static constexpr std::array table{
        TOVRIN_MEMBER(info),
        TOVRIN_MEMBER(success),
        TOVRIN_MEMBER(warning),
        TOVRIN_MEMBER(error),
    };
};
static_assert(enumTableInOrder<MessageLevel>());

/// Why a rule's payload is refused.
enum class RulePayloadError { network, numberRange, dscpRange };
// There is no member for a valid payload, so the absence of an error must be expressed outside the
// enum. RulePayloadError{} would mean network, not success. A DSCP value has six bits, so it runs
// from 0 to 63 and has its own range error.
template <> struct EnumInfo<RulePayloadError> {
    using E = RulePayloadError;
    static constexpr std::string_view typeName = "RulePayloadError";
    static constexpr std::array table{
        TOVRIN_MEMBER(network),
        TOVRIN_MEMBER(numberRange),
        TOVRIN_MEMBER(dscpRange),
    };
};
static_assert(enumTableInOrder<RulePayloadError>());

/// Result of authorising the core for TUN: nothing to do, authorised now, failed.
enum class AuthorizeCode { none, success, error };
// none is a good outcome as well, so code that accepts success alone would treat the nothing-to-do
// case as a failure.
template <> struct EnumInfo<AuthorizeCode> {
    using E = AuthorizeCode;
    static constexpr std::string_view typeName = "AuthorizeCode";
    static constexpr std::array table{
        TOVRIN_MEMBER(none),
        TOVRIN_MEMBER(success),
        TOVRIN_MEMBER(error),
    };
};
static_assert(enumTableInOrder<AuthorizeCode>());

// Describes a standing state, whereas AuthorizeCode is the result of one attempt. none and
// unauthorized are different answers, so the state does not fit into a bool.
enum class TunAuthorizationState { none, unauthorized, authorized };
template <> struct EnumInfo<TunAuthorizationState> {
    using E = TunAuthorizationState;
    static constexpr std::string_view typeName = "TunAuthorizationState";
    static constexpr std::array table{
        TOVRIN_MEMBER(none),
        TOVRIN_MEMBER(unauthorized),
        TOVRIN_MEMBER(authorized),
    };
};
static_assert(enumTableInOrder<TunAuthorizationState>());

// connecting is the value 0, so a value-initialised CoreStatus{} claims an attempt in progress.
// Set disconnected explicitly where nothing has started.
enum class CoreStatus { connecting, connected, disconnected };
template <> struct EnumInfo<CoreStatus> {
    using E = CoreStatus;
    static constexpr std::string_view typeName = "CoreStatus";
    static constexpr std::array table{
        TOVRIN_MEMBER(connecting),
        TOVRIN_MEMBER(connected),
        TOVRIN_MEMBER(disconnected),
    };
};
static_assert(enumTableInOrder<CoreStatus>());

// Has no member for a test that has finished or was never asked for; such a case must be shown by
// the lack of a phase.
enum class DelayTestPhase { queued, running };
template <> struct EnumInfo<DelayTestPhase> {
    using E = DelayTestPhase;
    static constexpr std::string_view typeName = "DelayTestPhase";
    static constexpr std::array table{
        TOVRIN_MEMBER(queued),
        TOVRIN_MEMBER(running),
    };
};
static_assert(enumTableInOrder<DelayTestPhase>());

/// Whether the application may read the Wi-Fi name. `denied` can still be
/// asked for; `permanentlyDenied` only the system settings can change.
enum class WifiSsidPermission { granted, denied, permanentlyDenied };
// granted is the value 0, so WifiSsidPermission{} reads as permission given. Start from an
// explicit member. The two refusals need separate handling, since asking again can help with just
// one of them.
template <> struct EnumInfo<WifiSsidPermission> {
    using E = WifiSsidPermission;
    static constexpr std::string_view typeName = "WifiSsidPermission";
    static constexpr std::array table{
        TOVRIN_MEMBER(granted),
        TOVRIN_MEMBER(denied),
        TOVRIN_MEMBER(permanentlyDenied),
    };
};
static_assert(enumTableInOrder<WifiSsidPermission>());

/// Which progress indicator a long operation shows.
enum class LoadingTag { profiles, proxies };
// The same names occur in PageLabel in the opposite order: profiles is 0 and proxies 1 here, while
// there proxies is 5 and profiles 6.
template <> struct EnumInfo<LoadingTag> {
    using E = LoadingTag;
    static constexpr std::string_view typeName = "LoadingTag";
    static constexpr std::array table{
        TOVRIN_MEMBER(profiles),
        TOVRIN_MEMBER(proxies),
    };
};
static_assert(enumTableInOrder<LoadingTag>());

/// The platform's light or dark appearance.
enum class Brightness { light, dark };
// There is no member for following the system, so that choice must be resolved to light or dark
// before it becomes a Brightness.
template <> struct EnumInfo<Brightness> {
    using E = Brightness;
    static constexpr std::string_view typeName = "Brightness";
    static constexpr std::array table{
        TOVRIN_MEMBER(light),
        TOVRIN_MEMBER(dark),
    };
};
static_assert(enumTableInOrder<Brightness>());

/// Who performs an update: the application, or the core (geo data).
enum class UpdatingScope { local, core };
// Both members name the one who does the work, not the thing being updated.
template <> struct EnumInfo<UpdatingScope> {
    using E = UpdatingScope;
    static constexpr std::string_view typeName = "UpdatingScope";
    static constexpr std::array table{
        TOVRIN_MEMBER(local),
        TOVRIN_MEMBER(core),
    };
};
static_assert(enumTableInOrder<UpdatingScope>());

/// Keys of debounced operations.
enum class FunctionTag {
    // The tags stand in alphabetical order. A new one goes to its place here and to the same place
    // in the table, or the order check fails.
    applyProfile,
    autoLaunch,
    changeProxy,
    dialerLoopNotifier,
    loadedProvider,
    savePreferences,
    suspend,
    updateConfig,
    updateDelay,
    updateGroups
};
template <> struct EnumInfo<FunctionTag> {
    using E = FunctionTag;
    static constexpr std::string_view typeName = "FunctionTag";
    static constexpr std::array table{
        TOVRIN_MEMBER(applyProfile),
        TOVRIN_MEMBER(autoLaunch),
        TOVRIN_MEMBER(changeProxy),
        TOVRIN_MEMBER(dialerLoopNotifier),
        TOVRIN_MEMBER(loadedProvider),
        TOVRIN_MEMBER(savePreferences),
        TOVRIN_MEMBER(suspend),
        TOVRIN_MEMBER(updateConfig),
        TOVRIN_MEMBER(updateDelay),
        TOVRIN_MEMBER(updateGroups),
    };
};
static_assert(enumTableInOrder<FunctionTag>());

/// Unit of a formatted traffic value; the member name is the unit text.
enum class TrafficUnit { B, KB, MB, GB, TB };
// The value counts the scaling steps: a number divided three times ends at GB, which is 3. Scaling
// must stop at TB, the value 4, since no larger unit follows.
template <> struct EnumInfo<TrafficUnit> {
    using E = TrafficUnit;
    static constexpr std::string_view typeName = "TrafficUnit";
    static constexpr std::array table{
        TOVRIN_MEMBER(B),
        TOVRIN_MEMBER(KB),
        TOVRIN_MEMBER(MB),
        TOVRIN_MEMBER(GB),
        TOVRIN_MEMBER(TB),
    };
};
static_assert(enumTableInOrder<TrafficUnit>());

/// Size class of the window.
enum class ViewMode { mobile, laptop, desktop };
// Three sizes, with laptop between the others, so code that tests for mobile alone puts laptop and
// desktop together.
template <> struct EnumInfo<ViewMode> {
    using E = ViewMode;
    static constexpr std::string_view typeName = "ViewMode";
    static constexpr std::array table{
        TOVRIN_MEMBER(mobile),
        TOVRIN_MEMBER(laptop),
        TOVRIN_MEMBER(desktop),
    };
};
static_assert(enumTableInOrder<ViewMode>());

// Has no laptop member, so a ViewMode must be mapped onto it by choice and not by cast: desktop is
// 1 here but 2 in ViewMode.
enum class NavigationItemMode { mobile, desktop };
template <> struct EnumInfo<NavigationItemMode> {
    using E = NavigationItemMode;
    static constexpr std::string_view typeName = "NavigationItemMode";
    static constexpr std::array table{
        TOVRIN_MEMBER(mobile),
        TOVRIN_MEMBER(desktop),
    };
};
static_assert(enumTableInOrder<NavigationItemMode>());

/// Navigation destinations.
enum class PageLabel { home, servers, store, account, dashboard, proxies, profiles };
// The values follow the order of declaration, from 0 for home to 6 for profiles, so inserting a
// page shifts the numbers of those after it.
template <> struct EnumInfo<PageLabel> {
    using E = PageLabel;
    static constexpr std::string_view typeName = "PageLabel";
    static constexpr std::array table{
        TOVRIN_MEMBER(home),
        TOVRIN_MEMBER(servers),
        TOVRIN_MEMBER(store),
        TOVRIN_MEMBER(account),
        TOVRIN_MEMBER(dashboard),
        TOVRIN_MEMBER(proxies),
        TOVRIN_MEMBER(profiles),
    };
};
static_assert(enumTableInOrder<PageLabel>());

// ---------------------------------------------------------------------------
// Extensions

/// What a rule type allows, one entry per RuleAction in declaration order.
struct RuleActionTraits {
    // Set for seven types: the three regular-expression ones and the four that nest rules. Their
    // payload must be kept whole, as a{2,5} cut at the comma would leave two useless pieces.
    bool hasCommaPayload = false; ///< the payload may itself hold commas
    // Set for the five destination address types from IP_CIDR to GEOIP and for RULE_SET.
    bool hasParams = false; ///< the rule line may carry "no-resolve" and the like
    // The types with this flag also have hasCommaPayload set, because the rules inside bring
    // commas of their own.
    bool nestsRules = false; ///< the payload holds further rules
    // The flag that addedRuleActions filters by. It is false for RULE_SET, SUB_RULE and MATCH,
    // which leaves 34 of the 37 types.
    bool added = false; ///< offered by the rule form
};

namespace enum_detail {
// C = comma payload, P = params, N = nests rules, A = offered when adding.
inline constexpr bool C = true, P = true, N = true, A = true;
// A row belongs to a type by position alone; the name behind it is a comment that the compiler
// does not read. RULE_SET has the value 31 and so reads the 32nd row. As the size is written out,
// too few rows would still compile, with the entries at the end filled by the all-false defaults.
inline constexpr std::array<RuleActionTraits, 37> ruleActionTraits{{
    {false, false, false, A}, // DOMAIN
    {false, false, false, A}, // DOMAIN_SUFFIX
    {false, false, false, A}, // DOMAIN_KEYWORD
    {C, false, false, A}, // DOMAIN_REGEX
    {false, false, false, A}, // DOMAIN_WILDCARD
    {false, false, false, A}, // GEOSITE
    {false, P, false, A}, // IP_CIDR
    {false, P, false, A}, // IP_CIDR6
    {false, P, false, A}, // IP_SUFFIX
    {false, P, false, A}, // IP_ASN
    {false, P, false, A}, // GEOIP
    {false, false, false, A}, // SRC_GEOIP
    {false, false, false, A}, // SRC_IP_ASN
    {false, false, false, A}, // SRC_IP_CIDR
    {false, false, false, A}, // SRC_IP_SUFFIX
    {false, false, false, A}, // DST_PORT
    {false, false, false, A}, // SRC_PORT
    {false, false, false, A}, // IN_PORT
    {false, false, false, A}, // IN_TYPE
    {false, false, false, A}, // IN_USER
    {false, false, false, A}, // IN_NAME
    {false, false, false, A}, // REMATCH_NAME
    {false, false, false, A}, // PROCESS_PATH
    {C, false, false, A}, // PROCESS_PATH_REGEX
    {false, false, false, A}, // PROCESS_PATH_WILDCARD
    {false, false, false, A}, // PROCESS_NAME
    {C, false, false, A}, // PROCESS_NAME_REGEX
    {false, false, false, A}, // PROCESS_NAME_WILDCARD
    {false, false, false, A}, // UID
    {false, false, false, A}, // NETWORK
    {false, false, false, A}, // DSCP
    {false, P, false, false}, // RULE_SET
    {C, false, N, A}, // AND
    {C, false, N, A}, // OR
    {C, false, N, A}, // NOT
    {C, false, N, false}, // SUB_RULE
    {false, false, false, false}, // MATCH
}};
// Compares the written size 37 with the number of rows in the word table, so a new rule type stops
// the build until this array grows too. It compares counts and does not notice rows in the wrong
// order.
static_assert(ruleActionTraits.size() == EnumInfo<RuleAction>::table.size());
} // namespace enum_detail

namespace RuleActionExt {
// The at call checks the index: a value outside the enum throws std::out_of_range at run time and
// is a compile error in a constant expression. DOMAIN_REGEX is 3 and reads the fourth row, which
// gives true.
[[nodiscard]] constexpr bool hasCommaPayload(RuleAction a)
{
    return enum_detail::ruleActionTraits.at(static_cast<std::size_t>(a)).hasCommaPayload;
}
// IP_CIDR has the value 6 and gives true; SRC_IP_CIDR has the value 13 and gives false, so a
// trailing no-resolve fits the first alone.
[[nodiscard]] constexpr bool hasParams(RuleAction a)
{
    return enum_detail::ruleActionTraits.at(static_cast<std::size_t>(a)).hasParams;
}
// True for AND, OR, NOT and SUB_RULE, the types whose payload has to be parsed as rules again.
[[nodiscard]] constexpr bool nestsRules(RuleAction a)
{
    return enum_detail::ruleActionTraits.at(static_cast<std::size_t>(a)).nestsRules;
}
} // namespace RuleActionExt

/// The rule types the rule form offers: every RuleAction but MATCH, RULE_SET
/// and SUB_RULE, in declaration order (34). A new list on every call.
[[nodiscard]] QList<RuleAction> addedRuleActions();

/// The core words of the six built-in targets, in declaration order. Built once, read-only.
[[nodiscard]] const QStringList &baseTargetNames();
/// baseTargetNames followed by "GLOBAL". Built once, read-only.
[[nodiscard]] const QStringList &ruleTargetNames();

namespace GroupTypeExtension {
/// URLTest and Fallback: the core picks the current member itself.
[[nodiscard]] constexpr bool isComputedSelected(GroupType type)
{
    // Selector, LoadBalance and Relay give false, and so would any type added later until it is
    // named here.
    return type == GroupType::URLTest || type == GroupType::Fallback;
}
/// The member names ("Selector", "URLTest", ...), as the core reports group types. A new list on every call.
[[nodiscard]] QStringList valueList();
} // namespace GroupTypeExtension

/// A group-type word that GroupType::parse does not know.
class UnimplementedError : public std::logic_error {
public:
    // The message is fixed and does not contain the refused word, so a caller who wants to report
    // it must keep the word. Deriving from std::logic_error lets a handler for std::exception
    // catch it too.
    UnimplementedError()
        : std::logic_error("UnimplementedError")
    {
    }
};

/// Reads a group type as the core reports it or as the configuration writes it:
/// lower-cased (not trimmed), then "url-test"/"urltest", "select"/"selector",
/// "fallback", "load-balance"/"loadbalance", "relay". Anything else throws
/// UnimplementedError; there is no default.
[[nodiscard]] GroupType parseGroupType(QStringView word);

namespace GeoResourceExt {
/// "geo_resource_" and the member name, in its letter case: the key under
/// which an update of that file is tracked.
[[nodiscard]] QString updatingKey(GeoResource resource);
} // namespace GeoResourceExt

/// "mmdb", "asn", "geoip"/"geo-ip", "geosite"/"geo-site" (exactly, case
/// counts); anything else throws ArgumentError with the message "Invalid geo resource"
/// and the argument name "value".
[[nodiscard]] GeoResource geoResourceFromJson(QStringView text);

/// The lower-case key of the geo-data URL map ("mmdb", "asn", "geoip", "geosite").
[[nodiscard]] QString geoResourceKey(GeoResource resource);

} // namespace tovrin
