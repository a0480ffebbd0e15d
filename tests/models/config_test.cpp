/*
 * Checks how a stored settings document becomes a Config and how it is written back. The tolerant
 * reader, Config::fromJson, translates older keys and replaces damaged values while logging their
 * paths; strictFromJson throws on such damage; toJson writes the current keys with secrets
 * blanked. The tests first take one older form or one kind of damage at a time, then run a whole
 * older document through reading, writing and strict reading. Where log lines are counted, the
 * LogCapture is created before the read that should produce them.
 */
#include "models/config.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// This list lies outside networkProps, although the older routeMode in networkProps decides
// whether it is emptied.
QStringList routeAddressOf(const Config &config)
{
    return config.patchClashConfig.tun.routeAddress;
}

TEST(Config, EmptyMapOrNothingIsTheDefaultDocument)
{
    EXPECT_EQ(Config::fromJson(Json::object()), Config{});
    EXPECT_EQ(Config::strictFromJson(Json::object()), Config{});
    // A null Json, meaning nothing is stored, gives the same result as an empty object.
    EXPECT_EQ(Config::realFromJson(Json()), Config{});
    EXPECT_EQ(Config{}.themeProps.primaryColor, defaultPrimaryColor);
}

TEST(Config, OlderRouteModeBecomesThePrivateRouteSwitch)
{
    // Holds one route, so that an emptied list can be told from one that was left alone.
    const Json tunWithRoutes{{"tun", {{"enable", true}, {"route-address", {"10.0.0.0/8"}}}}};
    struct Case {
        const char *name;
        Json json;
        bool bypass;
        QStringList routes;
    };
    const Case cases[] = {
        {"bypassPrivate empties the routes",
            Json{{"networkProps", {{"routeMode", "bypassPrivate"}}}, {"patchClashConfig", tunWithRoutes}}, true, {}},
        {"another mode", Json{{"networkProps", {{"routeMode", "config"}}}, {"patchClashConfig", tunWithRoutes}}, false,
            {"10.0.0.0/8"}},
        {"not a text", Json{{"networkProps", {{"routeMode", 1}}}, {"patchClashConfig", tunWithRoutes}}, false,
            {"10.0.0.0/8"}},
        {"the current key wins",
            Json{{"networkProps", {{"routeMode", "bypassPrivate"}, {"bypassPrivateRoute", false}}},
                {"patchClashConfig", tunWithRoutes}},
            false, {"10.0.0.0/8"}},
        {"no tun map",
            Json{{"networkProps", {{"routeMode", "bypassPrivate"}}}, {"patchClashConfig", {{"mixed-port", 7000}}}},
            true, Tun{}.routeAddress},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Config config = Config::fromJson(c.json);
        EXPECT_EQ(config.networkProps.bypassPrivateRoute, c.bypass);
        EXPECT_EQ(routeAddressOf(config), c.routes);
    }
}

TEST(Config, OlderOverrideDnsSwitchBecomesAKeySet)
{
    // The third key, cache-algorithm, lies outside the older key set, which makes the filtering
    // visible.
    const Json patch{{"dns-override-keys", {"listen", "nameserver", "cache-algorithm"}}};
    struct Case {
        Json overrideDns;
        DnsOverrideKeys expected;
    };
    // The boolean true keeps listen and nameserver and drops cache-algorithm. The other values
    // shown, including the text "true", null and 1, end as an empty set, so there is no loose
    // conversion to a boolean.
    const Case cases[] = {
        {true, {DnsOverrideKey::listen, DnsOverrideKey::nameserver}},
        {false, {}},
        {"true", {}},
        {nullptr, {}},
        {1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.overrideDns.dump());
        const Config config = Config::fromJson(Json{{"overrideDns", c.overrideDns}, {"patchClashConfig", patch}});
        EXPECT_EQ(config.patchClashConfig.dnsOverrideKeys, c.expected);
    }
    // With no overrideDns key the set passes through whole, cache-algorithm included. An absent
    // key is therefore not the same as a null one, which clears the set.
    const Config untouched = Config::fromJson(Json{{"patchClashConfig", patch}});
    EXPECT_EQ(untouched.patchClashConfig.dnsOverrideKeys,
        (DnsOverrideKeys{DnsOverrideKey::listen, DnsOverrideKey::nameserver, DnsOverrideKey::cacheAlgorithm}));
}

TEST(Config, DamageIsDroppedByPathAndLoggedOnce)
{
    // One damaged document, the path its log line must name, and a check of what survived the
    // repair.
    struct Case {
        Json json;
        QString paths;
        std::function<void(const Config &)> check;
    };
    // Damage is cut out as narrowly as possible. In ["home", 5] the entry at index 1 goes, is
    // named excludeSSIDs[1], and "home" stays. A bad enum text falls back to the field's default
    // while its neighbours keep their stored values. A section that is not a map, such as
    // networkProps: 3, is named by its own key and becomes a default section, and the profile id
    // beside it is still read.
    const Case cases[] = {
        {Json{{"currentProfileId", "7"}, {"excludeSSIDs", {"a"}}}, QStringLiteral("currentProfileId"),
            [](const Config &c) {
                EXPECT_EQ(c.currentProfileId, std::nullopt);
                EXPECT_EQ(c.excludeSSIDs, QStringList{"a"});
            }},
        {Json{{"excludeSSIDs", {"home", 5}}}, QStringLiteral("excludeSSIDs[1]"),
            [](const Config &c) { EXPECT_EQ(c.excludeSSIDs, QStringList{"home"}); }},
        {Json{{"themeProps", "dark"}}, QStringLiteral("themeProps"),
            [](const Config &c) { EXPECT_EQ(c.themeProps, ThemeProps{}); }},
        {Json{{"vpnProps", {{"ipv6", true}, {"accessControlProps", {{"enable", true}, {"mode", "acceptAll"}}}}}},
            QStringLiteral("vpnProps.accessControlProps.mode"),
            [](const Config &c) {
                EXPECT_TRUE(c.vpnProps.ipv6);
                EXPECT_TRUE(c.vpnProps.accessControlProps.enable);
                EXPECT_EQ(c.vpnProps.accessControlProps.mode, AccessControlMode::rejectSelected);
            }},
        {Json{{"proxiesStyleProps", {{"sortType", "speed"}, {"layout", "tight"}}}},
            QStringLiteral("proxiesStyleProps.sortType"),
            [](const Config &c) {
                EXPECT_EQ(c.proxiesStyleProps.sortType, ProxiesSortType::none);
                EXPECT_EQ(c.proxiesStyleProps.layout, ProxiesLayout::tight);
            }},
        {Json{{"networkProps", {{"bypassDomain", {"a", "b", "c", 4}}}}}, QStringLiteral("networkProps.bypassDomain[3]"),
            [](const Config &c) {
                EXPECT_EQ(c.networkProps.bypassDomain, (QStringList{"a", "b", "c"}));
            }},
        {Json{{"networkProps", 3}, {"currentProfileId", 2}}, QStringLiteral("networkProps"),
            [](const Config &c) {
                EXPECT_EQ(c.networkProps, NetworkProps{});
                EXPECT_EQ(c.currentProfileId, 2);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.dump());
        // Shows that the document is really damaged by the strict rules, so that the tolerant read
        // below has something to repair.
        EXPECT_ANY_THROW((void)Config::strictFromJson(c.json));
        // Created after the strict read, so the count below covers the lines of the tolerant read
        // alone.
        test::LogCapture log;
        c.check(Config::fromJson(c.json));
        // Must stop the test on failure, because first() needs a list that is not empty.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(
            QStringLiteral("[APP] Discarded damaged config values ") + c.paths + QStringLiteral(": ")))
            << log.lines().first().toStdString();
    }
}

TEST(Config, SectionsRepairTheirOwnDamageAndTheDocumentLogsNothingMore)
{
    test::LogCapture log;
    // These two sections log under their own names, "app settings" and "theme settings". Two
    // damaged values must give two lines in total: a third would mean the document had reported
    // the same damage again.
    const Config config = Config::fromJson(Json{{"appSettingProps", {{"tabAnimation", "spin"}, {"autoRun", true}}},
        {"themeProps", {{"liquidGlass", "shiny"}}}});
    EXPECT_TRUE(config.appSettingProps.autoRun);
    const QStringList lines = log.lines();
    // Guards the two index accesses below, which need both lines to be there.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[APP] Discarded damaged app settings values tabAnimation: ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[APP] Discarded damaged theme settings values liquidGlass: ")));
}

TEST(Config, WholeNumbersAreReadAsProfileIds)
{
    // A number written with a fraction of zero, 7.0, counts as the whole number 7 instead of as
    // damage.
    EXPECT_EQ(Config::fromJson(Json{{"currentProfileId", 7.0}}).currentProfileId, 7);
    EXPECT_EQ(Config::fromJson(Json{{"currentProfileId", 7}}).currentProfileId, 7);
}

// Changes something in each of the nine written sections, so that a section lost on the way
// through JSON shows up as an inequality. The password stays empty because toJson blanks it, and a
// filled one could not read back equal.
Config everyFieldSet()
{
    Config config;
    config.currentProfileId = 42;
    config.appSettingProps.locale = QStringLiteral("en");
    config.appSettingProps.userAgents.append(QStringLiteral("Mine/1"));
    config.networkProps.bypassPrivateRoute = false;
    config.networkProps.authentication = {true, QStringLiteral("user"), QString()};
    config.vpnProps.accessControlProps.acceptList = {QStringLiteral("com.example")};
    config.themeProps.colorStyle = ColorStyle::monochrome;
    config.proxiesStyleProps.cardType = ProxyCardType::compact;
    // One optional stays unset between two that are set, so the round trip covers both a number
    // and a missing value.
    config.windowProps = {1024, 768, 10.0, std::nullopt, 2.0};
    config.patchClashConfig.mixedPort = 7899;
    config.patchClashConfig.dnsOverrideKeys = {DnsOverrideKey::nameserver};
    config.excludeSSIDs = {QStringLiteral("home"), QStringLiteral("office")};
    return config;
}

TEST(Config, WritesTheCurrentFormAndReadsBackEqual)
{
    const Config config = everyFieldSet();
    const Json json = config.toJson();
    std::vector<std::string> keys;
    // Json keeps its keys in insertion order, so collecting them while iterating checks the order
    // as well as the names.
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    // The member windowProps is stored under tovrinCompactWindowGeometry; the other eight keys
    // match their member names.
    EXPECT_EQ(keys,
        (std::vector<std::string>{"currentProfileId", "appSettingProps", "networkProps", "vpnProps", "themeProps",
            "proxiesStyleProps", "tovrinCompactWindowGeometry", "patchClashConfig", "excludeSSIDs"}));
    // Goes through text and not just the Json value, so that writing and parsing numbers, nulls
    // and strings are part of the comparison.
    const QString text = toJsonText(json);
    EXPECT_EQ(Config::fromJson(parseJson(text)), config);
    EXPECT_EQ(Config::fromJson(parseJson(text)).hash(), config.hash());

    const QString defaultText = toJsonText(Config{}.toJson());
    // An unset profile id is written as null instead of being left out, and null reads back as
    // unset.
    EXPECT_TRUE(defaultText.startsWith(QStringLiteral("{\"currentProfileId\":null,")));
    EXPECT_EQ(Config::fromJson(parseJson(defaultText)), Config{});
}

TEST(Config, TheWrittenFormNeverHoldsASecret)
{
    Config config = everyFieldSet();
    // Set after everyFieldSet() with distinctive texts, so that a search of the output cannot
    // match by accident.
    config.patchClashConfig.secret = QStringLiteral("controller-secret-value");
    config.networkProps.authentication.password = QStringLiteral("inbound-password-value");
    const Json json = config.toJson();
    // The key stays in the written form with an empty text, so the layout is the same with or
    // without a secret.
    EXPECT_EQ(json["patchClashConfig"]["secret"], "");
    EXPECT_EQ(json["networkProps"]["authentication"]["password"], "");
    // toString is a second way for a value to leave the record, so its text is searched as well.
    for (const QString &text : {toJsonText(json), config.toString()}) {
        EXPECT_FALSE(text.contains(QStringLiteral("controller-secret-value")));
        EXPECT_FALSE(text.contains(QStringLiteral("inbound-password-value")));
    }
    // Proves that toString lists real field values, so that the missing secrets above are not the
    // result of an empty text.
    EXPECT_TRUE(config.toString().contains(QStringLiteral("windowProps: WindowProps(width: 1024.0")));
}

TEST(Config, ASecretStillInAStoredTextIsReadAsIs)
{
    // Blanking belongs to writing, not reading. A password "old" in a stored document is loaded
    // unchanged, and the next toJson leaves it out.
    const Config config = Config::fromJson(
        Json{{"networkProps", {{"authentication", {{"enable", true}, {"username", "u"}, {"password", "old"}}}}},
            {"patchClashConfig", {{"secret", "kept"}}}});
    EXPECT_EQ(config.networkProps.authentication.password, QStringLiteral("old"));
    EXPECT_EQ(config.patchClashConfig.secret, QStringLiteral("kept"));
}

/// A document as older versions stored it: every older form at once.
const char *const olderDocument = R"({
  "currentProfileId": 5.0,
  "overrideDns": true,
  "appSettingProps": {
    "locale": "zh_CN",
    "customUserAgent": " Agent/9 ",
    "showLabel": false,
    "isAnimateToPage": false,
    "dashboardWidgets": ["networkSpeed", "tunButton", "connections"],
    "autoLaunch": true,
    "tableColumnWidths": {"connections": {"host": 120}}
  },
  "networkProps": {"routeMode": "bypassPrivate", "systemProxy": false,
                   "authentication": {"enable": true, "username": "me", "password": ""}},
  "vpnProps": {"accessControlProps": {"mode": "acceptSelected", "acceptList": ["com.a"]}},
  "themeProps": {"schemeVariant": "tonalSpot", "liquidGlass": true, "primaryColor": 4294913365,
                 "textScale": {"enable": true, "scale": 1.2}},
  "proxiesStyleProps": {"cardType": "expand", "iconStyle": "none", "sortType": "delay"},
  "tovrinCompactWindowGeometry": {"width": 900, "height": 700, "top": 3},
  "patchClashConfig": {"mixed-port": 7893, "tun": {"enable": true, "route-address": ["1.0.0.0/8"]},
                       "dns-override-keys": ["listen", "nameserver", "cache-algorithm"]},
  "excludeSSIDs": ["home"]
})";

// Reads the document above, compares each translated value with its current form, then writes it
// and reads that with the strict reader.
TEST(Config, EveryOlderFormReadsAndWritesBackInTheCurrentForm)
{
    test::LogCapture log;
    const Config config = Config::fromJson(parseJson(QString::fromUtf8(olderDocument)));
    // Older forms are translated, not repaired, so none of them may be logged as damage.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    EXPECT_EQ(config.currentProfileId, 5);
    const AppSettingProps &app = config.appSettingProps;
    EXPECT_EQ(app.locale, QStringLiteral("zh_CN"));
    // The text " Agent/9 " is trimmed and added after two agents that the document does not name.
    EXPECT_EQ(app.userAgents, (QStringList{"clash-verge/v2.4.2", "ClashforWindows/0.19.23", "Agent/9"}));
    EXPECT_FALSE(app.sidebarExpanded);
    EXPECT_EQ(app.tabAnimation, TabAnimation::fade);
    // Here tunButton becomes networkTakeover and connections becomes connectionStats, both in
    // their stored places. The list gains currentOutbound at the front, although the document does
    // not mention it.
    EXPECT_EQ(app.dashboardWidgets,
        (QList<DashboardWidget>{DashboardWidget::currentOutbound, DashboardWidget::networkSpeed,
            DashboardWidget::networkTakeover, DashboardWidget::connectionStats}));
    EXPECT_TRUE(app.autoLaunch);
    // Stored as the integer 120 and read as a floating-point width.
    EXPECT_EQ(app.tableColumnWidths.value("connections").value("host"), 120.0);
    EXPECT_TRUE(config.networkProps.bypassPrivateRoute);
    EXPECT_FALSE(config.networkProps.systemProxy);
    // The colon stays even when the password is empty.
    EXPECT_EQ(config.networkProps.authentication.credentials(), QStringList{"me:"});
    EXPECT_EQ(config.vpnProps.accessControlProps.mode, AccessControlMode::acceptSelected);
    EXPECT_EQ(config.themeProps.colorStyle, ColorStyle::soft);
    EXPECT_EQ(config.themeProps.liquidGlass, LiquidGlassMode::standard);
    // Larger than a signed 32-bit integer can hold, so the value must not be narrowed while
    // reading.
    EXPECT_EQ(config.themeProps.primaryColor, 4294913365);
    EXPECT_EQ(config.themeProps.textScale, (TextScale{true, 1.2}));
    EXPECT_EQ(config.proxiesStyleProps.cardType, ProxyCardType::loose);
    EXPECT_EQ(config.proxiesStyleProps.iconStyle, ProxiesIconStyle::hidden);
    EXPECT_EQ(config.proxiesStyleProps.sortType, ProxiesSortType::delay);
    // The document gives width, height and top; the two optionals it does not give stay unset and
    // are not turned into zero.
    EXPECT_EQ(config.windowProps, (WindowProps{900, 700, 3.0, std::nullopt, std::nullopt}));
    EXPECT_EQ(config.patchClashConfig.mixedPort, 7893);
    EXPECT_TRUE(config.patchClashConfig.tun.enable);
    EXPECT_TRUE(routeAddressOf(config).isEmpty());
    // The stored cache-algorithm is dropped because overrideDns was true.
    EXPECT_EQ(
        config.patchClashConfig.dnsOverrideKeys, (DnsOverrideKeys{DnsOverrideKey::listen, DnsOverrideKey::nameserver}));
    EXPECT_EQ(config.excludeSSIDs, QStringList{"home"});

    const QString written = toJsonText(config.toJson());
    // Two patterns carry quotes on purpose. A bare proxiesStyle would also match the current key
    // proxiesStyleProps, and the quoted "expand" matches the whole stored word instead of part of
    // a longer one.
    for (const char *older : {"overrideDns", "routeMode", "proxiesStyle\"", "customUserAgent", "showLabel",
             "isAnimateToPage", "schemeVariant", "\"expand\"", "tunButton"}) {
        EXPECT_FALSE(written.contains(QString::fromLatin1(older))) << older;
    }
    // The strict reader accepts the result, so a document written once needs no further repair or
    // translation.
    EXPECT_EQ(Config::strictFromJson(parseJson(written)), config);
}

} // namespace
} // namespace tovrin
