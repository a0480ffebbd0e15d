/*
 * Checks reading, migrating and writing of the theme and proxy-style settings. Both have a strict
 * reader, fromJson, that accepts some older words and maps them to current values, and a writer
 * that emits the current form alone. ThemeProps also has a salvaging reader that drops damaged
 * values, keeps the rest and logs the dropped paths in one message. The round-trip tests tie
 * writer and reader together, so a key added to one side must be added to the other.
 */
#include "models/proxies_style_props.h"
#include "models/theme_props.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(ThemeProps, AbsentSectionSeedsFromTheDefaultColourAnEmptyOneFromTheSystem)
{
    // A null section yields the default primary colour, whereas an empty object leaves the colour
    // unset.
    EXPECT_EQ(ThemeProps::safeFromJson(Json()).primaryColor, defaultPrimaryColor);
    const auto empty = ThemeProps::fromJson(Json::object());
    EXPECT_EQ(empty.primaryColor, std::nullopt);
    ThemeProps expected;
    // Clearing the colour on a default object leaves its other members alone, so the comparison
    // proves that an empty object differs from the defaults in this value at most.
    expected.primaryColor.reset();
    EXPECT_EQ(empty, expected);
    EXPECT_EQ(empty.primaryColors.size(), 8);
}

TEST(ThemeProps, OlderSchemeVariantBecomesAColourStyle)
{
    // The old key counts only while colorStyle is absent. A present colorStyle wins even when it
    // is null, which gives vivid instead of the monochrome named beside it. An old value of the
    // wrong type, such as 3, also ends as vivid rather than throwing.
    const std::pair<Json, ColorStyle> cases[] = {
        {Json{{"schemeVariant", "tonalSpot"}}, ColorStyle::soft},
        {Json{{"schemeVariant", "neutral"}}, ColorStyle::soft},
        {Json{{"schemeVariant", "monochrome"}}, ColorStyle::monochrome},
        {Json{{"schemeVariant", "fidelity"}}, ColorStyle::vivid},
        {Json{{"schemeVariant", 3}}, ColorStyle::vivid},
        {Json{{"colorStyle", "tinted"}, {"schemeVariant", "monochrome"}}, ColorStyle::tinted},
        {Json{{"colorStyle", nullptr}, {"schemeVariant", "monochrome"}}, ColorStyle::vivid},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(ThemeProps::fromJson(json).colorStyle, expected) << json.dump();
    }
}

TEST(ThemeProps, OlderGlassSwitchBecomesAGlassMode)
{
    // Old and new forms share one key, so the reader has to tell them apart by type: a boolean is
    // the old switch, a string is a mode word.
    const std::pair<Json, LiquidGlassMode> cases[] = {
        {Json{{"liquidGlass", true}}, LiquidGlassMode::standard},
        {Json{{"liquidGlass", false}}, LiquidGlassMode::none},
        {Json{{"liquidGlass", "ultra"}}, LiquidGlassMode::ultra},
        {Json::object(), LiquidGlassMode::none},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(ThemeProps::fromJson(json).liquidGlass, expected) << json.dump();
    }
    // Migration shows in the output: the boolean comes back as a word, and the old variant key is
    // replaced by colorStyle.
    const Json written = ThemeProps::fromJson(Json{{"liquidGlass", true}, {"schemeVariant", "tonalSpot"}}).toJson();
    EXPECT_EQ(written["liquidGlass"], "standard");
    EXPECT_EQ(written["colorStyle"], "soft");
    EXPECT_FALSE(written.contains("schemeVariant"));
}

TEST(ThemeProps, SalvagingReaderDropsDamagedKeys)
{
    struct Case {
        Json json;
        QString paths;
        std::function<void(const ThemeProps &)> check;
    };
    // Each row names the path expected in the log and checks what survives. Damage is cut at the
    // deepest path: from {1, "x", 3} just element 1 goes, leaving {1, 3}.
    const Case cases[] = {
        {Json{{"liquidGlass", "shiny"}, {"pureBlack", true}}, QStringLiteral("liquidGlass"),
            [](const ThemeProps &p) {
                EXPECT_EQ(p.liquidGlass, LiquidGlassMode::none);
                EXPECT_TRUE(p.pureBlack);
            }},
        {Json{{"primaryColor", "blue"}}, QStringLiteral("primaryColor"),
            [](const ThemeProps &p) { EXPECT_EQ(p.primaryColor, std::nullopt); }},
        {Json{{"primaryColors", {1, "x", 3}}}, QStringLiteral("primaryColors[1]"),
            [](const ThemeProps &p) {
                EXPECT_EQ(p.primaryColors, (QList<std::int64_t>{1, 3}));
            }},
        {Json{{"textScale", {{"enable", true}, {"scale", "big"}}}}, QStringLiteral("textScale.scale"),
            [](const ThemeProps &p) {
                // The scale alone falls back to 1.0; the enable flag in the same object is kept.
                EXPECT_EQ(p.textScale, (TextScale{true, 1.0}));
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.dump());
        // Made anew for each case and before the read, so that the count below covers this case's
        // message alone.
        test::LogCapture log;
        c.check(ThemeProps::safeFromJson(c.json));
        // Must be fatal, because first() needs a list that isn't empty.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(
            QStringLiteral("[APP] Discarded damaged theme settings values ") + c.paths + QStringLiteral(": ")))
            << log.lines().first().toStdString();
    }
}

TEST(ThemeProps, TextScaleIsStoredAsChosen)
{
    const auto props = ThemeProps::fromJson(Json{{"textScale", {{"enable", true}, {"scale", 2}}}});
    EXPECT_EQ(props.textScale, (TextScale{true, 2.0}));
    // The integer 2 is held as a floating-point scale and is therefore written as 2.0.
    EXPECT_EQ(props.toJson()["textScale"].dump(), R"({"enable":true,"scale":2.0})");
}

TEST(ThemeProps, WritesEveryKeyAndReadsBackEqual)
{
    ThemeProps props;
    // An unset colour has to be written as null and not left out, and then has to read back as
    // unset.
    props.primaryColor.reset();
    props.themeMode = ThemeMode::dark;
    props.fontFamily.emplace(QStringLiteral("Inter"));
    const Json json = props.toJson();
    EXPECT_TRUE(json["primaryColor"].is_null());
    EXPECT_EQ(json["systemFontFamily"], "Inter");
    EXPECT_EQ(json["themeMode"], "dark");
    // This colour is larger than a signed 32-bit integer can hold, so the list needs 64-bit
    // elements.
    EXPECT_EQ(json["primaryColors"][0], 4280246015);
    EXPECT_EQ(ThemeProps::fromJson(json), props);
    EXPECT_EQ(ThemeProps::fromJson(ThemeProps{}.toJson()), ThemeProps{});
    EXPECT_TRUE(props.toString().contains(QStringLiteral("themeMode: ThemeMode.dark")));
}

TEST(ProxiesStyleProps, OlderCardAndIconWordsAreMappedWithoutDamage)
{
    // Unknown words and values that aren't strings fall back to standard without throwing.
    const std::pair<Json, ProxyCardType> cards[] = {
        {"loose", ProxyCardType::loose},
        {"expand", ProxyCardType::loose},
        {"shrink", ProxyCardType::standard},
        {"min", ProxyCardType::compact},
        {"compact", ProxyCardType::compact},
        {3, ProxyCardType::standard},
        {"huge", ProxyCardType::standard},
        {true, ProxyCardType::standard},
    };
    for (const auto &[value, expected] : cards) {
        EXPECT_EQ(proxyCardTypeSafeFromJson(value), expected) << value.dump();
    }
    // The word standard belongs to the older set here and means filled, which is also the fallback
    // for a value such as 7.
    const std::pair<Json, ProxiesIconStyle> icons[] = {
        {"none", ProxiesIconStyle::hidden},
        {"standard", ProxiesIconStyle::filled},
        {"icon", ProxiesIconStyle::plain},
        {"plain", ProxiesIconStyle::plain},
        {"hidden", ProxiesIconStyle::hidden},
        {7, ProxiesIconStyle::filled},
    };
    for (const auto &[value, expected] : icons) {
        EXPECT_EQ(proxiesIconStyleSafeFromJson(value), expected) << value.dump();
    }
    // The strict reader goes through the same mapping for these two keys, so an older word is
    // accepted and then written in its current form.
    const auto props = ProxiesStyleProps::fromJson(Json{{"cardType", "expand"}, {"iconStyle", "none"}});
    EXPECT_EQ(props.toJson()["cardType"], "loose");
    EXPECT_EQ(props.toJson()["iconStyle"], "hidden");
}

TEST(ProxiesStyleProps, WordsOutsideTheStrictEnumerationsAreDamage)
{
    // Unlike the card and icon words, these keys have no fallback: an unknown word or a wrong type
    // throws.
    EXPECT_THROW((void)ProxiesStyleProps::fromJson(Json{{"sortType", "speed"}}), EnumWordError);
    EXPECT_ANY_THROW((void)ProxiesStyleProps::fromJson(Json{{"layout", 1}}));
    EXPECT_ANY_THROW((void)ProxiesStyleProps::fromJson(Json{{"hideTimeoutProxies", "no"}}));
}

TEST(ProxiesStyleProps, WritesEveryKeyAndReadsBackEqual)
{
    const ProxiesStyleProps props{ProxiesType::tab, ProxiesSortType::delay, ProxiesLayout::tight,
        ProxiesIconStyle::plain, ProxyCardType::compact, true};
    EXPECT_EQ(props.toJson().dump(),
        R"({"type":"tab","sortType":"delay","layout":"tight","iconStyle":"plain","cardType":"compact","hideTimeoutProxies":true})");
    EXPECT_EQ(ProxiesStyleProps::fromJson(props.toJson()), props);
    EXPECT_EQ(ProxiesStyleProps::fromJson(Json()), ProxiesStyleProps{});
}

} // namespace
} // namespace tovrin
