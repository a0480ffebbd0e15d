/*
 * Covers reading, converting and writing the stored application settings. Older keys and card
 * names are turned into current ones on reading, and writing uses the current form alone, so a
 * round trip gives equal settings. Two readers are compared: fromJson() throws on damaged values,
 * while safeFromJson() keeps what it can and logs the paths it discarded.
 */
#include "models/app_setting_props.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using DW = DashboardWidget;

// The two user agents of the default settings, in the order the defaults list them.
const QString verge = QStringLiteral("clash-verge/v2.4.2");
const QString cfw = QStringLiteral("ClashforWindows/0.19.23");

// An empty object goes through the strict reader and a null value through the salvaging one; both
// must end at the same defaults.
TEST(AppSettingProps, EmptyOrAbsentSectionIsTheDefault)
{
    EXPECT_EQ(AppSettingProps::fromJson(Json::object()), AppSettingProps{});
    EXPECT_EQ(AppSettingProps::safeFromJson(Json()), AppSettingProps{});
    EXPECT_EQ(AppSettingProps{}.userAgents, (QStringList{verge, cfw}));
    EXPECT_EQ(AppSettingProps{}.filters.size(), 11);
    // The look-around parts accept "hk" only when no letter touches it, so "HK-01" matches through
    // them but a longer word containing hk does not. The last alternative allows "HongKong" as
    // well as "Hong Kong".
    EXPECT_EQ(
        AppSettingProps{}.filters.first().regex, QString::fromUtf8(R"((?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\s*kong)"));
    EXPECT_EQ(AppSettingProps{}.dashboardWidgets,
        (QList<DW>{DW::currentOutbound, DW::networkSpeed, DW::outboundMode, DW::vpnButton, DW::networkTakeover,
            DW::intranetIp, DW::serviceStatus, DW::profiles, DW::proxyGroups, DW::connectionStats}));
}

TEST(AppSettingProps, OneCustomUserAgentBecomesAThirdChoice)
{
    // The older single value is trimmed and added after the two defaults, unless it is blank, not
    // a string or already listed. A current key that is present stops the older one from being
    // read: an empty array gives an empty list, while null gives the defaults.
    const std::pair<Json, QStringList> cases[] = {
        {Json{{"customUserAgent", "  MyAgent/1.0 "}}, {verge, cfw, QStringLiteral("MyAgent/1.0")}},
        {Json{{"customUserAgent", "ClashforWindows/0.19.23"}}, {verge, cfw}},
        {Json{{"customUserAgent", "   "}}, {verge, cfw}},
        {Json{{"customUserAgent", 12}}, {verge, cfw}},
        // The current key wins, even when empty or null.
        {Json{{"userAgents", Json::array()}, {"customUserAgent", "MyAgent/1.0"}}, {}},
        {Json{{"userAgents", nullptr}, {"customUserAgent", "MyAgent/1.0"}}, {verge, cfw}},
        {Json{{"userAgents", {"a"}}}, {QStringLiteral("a")}},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(AppSettingProps::fromJson(json).userAgents, expected) << json.dump();
    }
}

// An older key counts only when the current one is absent. A null sidebarExpanded still counts as
// present, so it gives the default true and showLabel false is ignored.
TEST(AppSettingProps, OlderSidebarAndTabAnimationKeysAreRead)
{
    EXPECT_FALSE(AppSettingProps::fromJson(Json{{"showLabel", false}}).sidebarExpanded);
    EXPECT_TRUE(AppSettingProps::fromJson(Json{{"sidebarExpanded", true}, {"showLabel", false}}).sidebarExpanded);
    EXPECT_TRUE(AppSettingProps::fromJson(Json{{"sidebarExpanded", nullptr}, {"showLabel", false}}).sidebarExpanded);

    // The older flag maps false to fade and true to slide; with neither key, slide is the default.
    const std::pair<Json, TabAnimation> tabs[] = {
        {Json{{"isAnimateToPage", false}}, TabAnimation::fade},
        {Json{{"isAnimateToPage", true}}, TabAnimation::slide},
        {Json::object(), TabAnimation::slide},
        {Json{{"tabAnimation", "slide"}, {"isAnimateToPage", false}}, TabAnimation::slide},
        {Json{{"tabAnimation", "fade"}}, TabAnimation::fade},
    };
    for (const auto &[json, expected] : tabs) {
        EXPECT_EQ(AppSettingProps::fromJson(json).tabAnimation, expected) << json.dump();
    }
}

TEST(AppSettingProps, DashboardCardsOfEveryStoredFormAreConverted)
{
    // Old names are mapped, retired cards dropped, duplicates merged and currentOutbound put in
    // front when missing. So tunButton and connections give currentOutbound, networkTakeover and
    // connectionStats, while requests and dnsQueries share one connectionStats card. A list
    // holding just the retired runTime keeps only currentOutbound, but one with just an unknown
    // name, or with a non-string entry, returns the defaults.
    const std::pair<Json, QList<DW>> cases[] = {
        {Json{"currentOutbound", "trafficUsage", "networkSpeed", "memoryInfo", "noSuchCard"},
            {DW::currentOutbound, DW::networkSpeed, DW::memoryInfo}},
        {Json{"networkSpeed", "tunButton", "systemProxyButton", "outboundModeV2", "networkDetection", "trafficUsage",
             "intranetIp"},
            AppSettingProps{}.dashboardWidgets},
        {Json{"tunButton", "connections"}, {DW::currentOutbound, DW::networkTakeover, DW::connectionStats}},
        {Json{"runTime"}, {DW::currentOutbound}},
        {Json::array(), {DW::currentOutbound}},
        {Json{"noSuchCard"}, AppSettingProps{}.dashboardWidgets},
        {Json{"runTime", 5}, AppSettingProps{}.dashboardWidgets},
        {Json{"requests", "dnsQueries", "profiles"}, {DW::currentOutbound, DW::connectionStats, DW::profiles}},
        {Json(), AppSettingProps{}.dashboardWidgets},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(dashboardWidgetsFromJson(json), expected) << json.dump();
        // The same input is read again as part of the whole section, so the converter and the
        // settings reader cannot drift apart.
        EXPECT_EQ(AppSettingProps::fromJson(Json{{"dashboardWidgets", json}}).dashboardWidgets, expected)
            << json.dump();
    }
}

// A whole number such as 120 is accepted on reading but written as 120.0, so the stored type does
// not depend on how the width was first entered.
TEST(AppSettingProps, ColumnWidthsAreFloatingPointNumbers)
{
    const auto props
        = AppSettingProps::fromJson(Json{{"tableColumnWidths", {{"connections", {{"host", 120}, {"rule", 80.5}}}}}});
    EXPECT_EQ(props.tableColumnWidths.value(QStringLiteral("connections")).value(QStringLiteral("host")), 120.0);
    const Json written = props.toJson()["tableColumnWidths"]["connections"]["host"];
    EXPECT_TRUE(written.is_number_float());
    EXPECT_EQ(props.toJson()["tableColumnWidths"].dump(), R"({"connections":{"host":120.0,"rule":80.5}})");
}

TEST(AppSettingProps, WritesAllKeysInOrderAndReadsBackEqual)
{
    // Many fields are moved away from their defaults, since a field that was never written could
    // otherwise still compare equal after reading.
    AppSettingProps props;
    props.locale = QStringLiteral("zh_CN");
    props.tabAnimation = TabAnimation::fade;
    props.acceptedDisclaimerVersion = 3;
    props.restoreStrategy = RestoreStrategy::override;
    props.editorFontSize = EditorFontSize::extraLarge;
    props.userAgents.append(QStringLiteral("Mine/1"));
    props.filters = {{QStringLiteral("a"), QStringLiteral("b")}};
    props.serviceOrder = {QStringLiteral("x")};
    props.disabledServices = {QStringLiteral("y")};
    props.tableColumnWidths[QStringLiteral("t")][QStringLiteral("c")] = 3.5;
    // currentOutbound is present but not first, so the round trip below also shows that an
    // existing card is not moved to the front.
    props.dashboardWidgets = {DW::memoryInfo, DW::currentOutbound};

    const Json json = props.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    // The order is not alphabetical, so this comparison also requires Json to keep keys in the
    // order they were inserted.
    const std::vector<std::string> expectedKeys{"locale", "dashboardWidgets", "onlyStatisticsProxy",
        "showNotificationStopAction", "autoLaunch", "silentLaunch", "autoRun", "closeConnections", "testUrl",
        "tabAnimation", "floatingNavigationBar", "autoCheckUpdate", "sidebarExpanded", "acceptedDisclaimerVersion",
        "minimizeOnExit", "hidden", "developerMode", "restoreStrategy", "showTrayTitle", "checkCertificate",
        "userAgents", "filters", "hideIp", "editorLineWrap", "editorFontSize", "serviceOrder", "disabledServices",
        "tableColumnWidths"};
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(json["tabAnimation"], "fade");
    EXPECT_EQ(json["editorFontSize"], "extraLarge");
    // The additional brace level makes this an array holding one object, matching the list of
    // filters.
    EXPECT_EQ(json["filters"], (Json{{{"label", "a"}, {"regex", "b"}}}));
    // Going through text as well as the in-memory value checks that parsing the written form loses
    // nothing.
    EXPECT_EQ(AppSettingProps::fromJson(parseJson(QString::fromStdString(json.dump()))), props);
    EXPECT_EQ(AppSettingProps::fromJson(AppSettingProps{}.toJson()), AppSettingProps{});
    // An unset locale is written as null, not left out, which keeps the set of keys the same for
    // default settings.
    EXPECT_TRUE(AppSettingProps{}.toJson()["locale"].is_null());
    // Equal settings must have equal hashes. The inequality below is expected for these two
    // values, though hashes in general may collide.
    EXPECT_EQ(props.hash(), AppSettingProps::fromJson(json).hash());
    EXPECT_NE(props.hash(), AppSettingProps{}.hash());
}

// The older values must survive under their current names: reading the written form back gives
// equal settings although none of the older keys is present.
TEST(AppSettingProps, OlderKeysAreNeverWritten)
{
    const auto props = AppSettingProps::fromJson(
        Json{{"customUserAgent", "Mine/1"}, {"showLabel", false}, {"isAnimateToPage", false}});
    const Json json = props.toJson();
    for (const char *older : {"customUserAgent", "showLabel", "isAnimateToPage"}) {
        EXPECT_FALSE(json.contains(older)) << older;
    }
    EXPECT_EQ(AppSettingProps::fromJson(json), props);
}

TEST(AppSettingProps, PlainReaderThrowsOnDamage)
{
    // Each entry has one kind of damage: a wrong type, an unknown enum name, a filter without its
    // regex, a bad element inside a list or nested map, or a section that is not an object.
    const Json damaged[] = {
        Json{{"autoRun", "yes"}},
        Json{{"tabAnimation", "spin"}},
        Json{{"restoreStrategy", 1}},
        Json{{"dashboardWidgets", "currentOutbound"}},
        Json{{"filters", {{{"label", "a"}}}}},
        Json{{"userAgents", {"a", 1}}},
        Json{{"tableColumnWidths", {{"t", {{"c", "wide"}}}}}},
        Json{{"acceptedDisclaimerVersion", "1"}},
        Json::array(),
    };
    for (const Json &json : damaged) {
        // Any exception will do, because the kind of failure may differ with the damage.
        EXPECT_ANY_THROW((void)AppSettingProps::fromJson(json)) << json.dump();
    }
}

TEST(AppSettingProps, SalvagingReaderDropsOnlyTheDamage)
{
    struct Case {
        Json json;
        // The path expected in the log, with a list position where one element is at fault.
        QString paths;
        std::function<void(const AppSettingProps &)> check;
    };
    const Case cases[] = {
        {Json{{"autoRun", true}, {"tabAnimation", "spin"}}, QStringLiteral("tabAnimation"),
            [](const AppSettingProps &p) {
                // The unknown name falls back to the default, while the valid autoRun beside it is
                // kept.
                EXPECT_EQ(p.tabAnimation, TabAnimation::slide);
                EXPECT_TRUE(p.autoRun);
            }},
        {Json{{"filters", {{{"label", "a"}, {"regex", "b"}}, {{"label", "c"}}, {{"label", "d"}, {"regex", "e"}}}}},
            QStringLiteral("filters[1]"),
            [](const AppSettingProps &p) {
                // The path filters[1] counts positions in the stored list. The entries on either
                // side remain and keep their order.
                EXPECT_EQ(p.filters,
                    (QList<Filter>{
                        {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("d"), QStringLiteral("e")}}));
            }},
        {Json{{"userAgents", {"a", 3, "b"}}}, QStringLiteral("userAgents[1]"),
            [](const AppSettingProps &p) {
                EXPECT_EQ(p.userAgents, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
            }},
        {Json{{"dashboardWidgets", 5}, {"hideIp", true}}, QStringLiteral("dashboardWidgets"),
            [](const AppSettingProps &p) {
                // A value of the wrong type replaces the whole card list with the default, but
                // leaves hideIp as stored.
                EXPECT_EQ(p.dashboardWidgets, AppSettingProps{}.dashboardWidgets);
                EXPECT_TRUE(p.hideIp);
            }},
        {Json{{"showLabel", "no"}}, QStringLiteral("showLabel"),
            [](const AppSettingProps &p) { EXPECT_TRUE(p.sidebarExpanded); }},
    };
    for (const Case &c : cases) {
        // The checks run inside lambdas, so the trace adds the input that a failing line belongs
        // to.
        SCOPED_TRACE(c.json.dump());
        // Created anew for each row and before the reader runs, so the count below covers that one
        // call.
        test::LogCapture log;
        c.check(AppSettingProps::safeFromJson(c.json));
        // Exactly one line is expected per read, and the assertion also protects the call to
        // first() below. Only the prefix and path are compared, leaving the reason after the colon
        // free to change.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(
            QStringLiteral("[APP] Discarded damaged app settings values ") + c.paths + QStringLiteral(": ")))
            << log.lines().first().toStdString();
    }
}

// The text begins with locale and ends with tableColumnWidths, like the written keys. An unset
// value shows as null and enum values carry their type name.
TEST(AppSettingProps, TextFormListsEveryField)
{
    const QString text = AppSettingProps{}.toString();
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("AppSettingProps(locale: null, dashboardWidgets: [DashboardWidget.currentOutbound, ")));
    EXPECT_TRUE(text.contains(QStringLiteral("tabAnimation: TabAnimation.slide")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("tableColumnWidths: {})")));
}

} // namespace
} // namespace tovrin
