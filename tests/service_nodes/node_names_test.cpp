/*
 * Pins the rules that turn raw node names and delays into what the node views show. The functions
 * are called directly with tables of input and expected result, so no container is needed. They
 * build on each other in one place: the badge colour is worked out from the country code, so its
 * rows also rely on the name rules of the first table.
 */
#include "tovrin/views/nodes/tovrin_nodes.h"
#include "ui/color/seeded_color_scheme.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Flags, Chinese and English country names and standalone codes all lead to a two-letter code.
// USA1 shows that a digit may follow an alias, aUSb that a Latin letter may not touch a code, and
// KRX that the first two of three capitals are not taken as one.
TEST(NodeNames, CountryCodeOf)
{
    const struct {
        const char *name;
        std::optional<QString> code;
    } cases[] = {
        {"🇯🇵 Tokyo", QStringLiteral("JP")},
        {"🇭🇰 HK-01", QStringLiteral("HK")},
        {"香港 01", QStringLiteral("HK")},
        {"Node US-West", QStringLiteral("US")},
        {"USA1", QStringLiteral("US")},
        {"Hong Kong 02", QStringLiteral("HK")},
        {"Japan 03", QStringLiteral("JP")}, // contained
        {"japan 03", std::nullopt}, // the containment is case-sensitive
        {"usa", std::nullopt},
        {"SGP 1", std::nullopt}, // three capitals that are no alias
        {"美国 via 香港", QStringLiteral("HK")}, // the earlier row wins
        {"UK London", QStringLiteral("GB")},
        {"KRX", std::nullopt},
        {"aUSb", std::nullopt}, // glued to Latin letters
        {"伦敦 1", QStringLiteral("GB")},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(countryCodeOf(QString::fromUtf8(c.name)), c.code) << c.name;
    }
}

// A flag is a pair of regional indicators and goes wherever it stands, also when repeated. The
// blank it leaves at the edge goes with it, while blanks inside the name stay as they are.
TEST(NodeNames, DisplayNameDropsFlagsAndOuterBlanks)
{
    const struct {
        const char *name;
        const char *shown;
    } cases[] = {
        {"🇯🇵 Tokyo 01 ", "Tokyo 01"}, {"HK-01 🇭🇰🇭🇰", "HK-01"}, {"  Plain  node ", "Plain  node"},
        {"🇺", "🇺"}, // a lone regional indicator is no flag
    };
    for (const auto &c : cases) {
        EXPECT_EQ(displayNodeName(QString::fromUtf8(c.name)), QString::fromUtf8(c.shown)) << c.name;
    }
}

// EXPIRE shows that the match ignores case, and Expert that the first letters alone do not make a
// notice.
TEST(NodeNames, InformationalNodes)
{
    for (const char *name :
        {"剩余流量：10 GB", "Expire: 2025-01-01", "EXPIRE soon", "套餐到期：2026", "官网 tovrin.test"}) {
        EXPECT_TRUE(isInformationalNode(QString::fromUtf8(name))) << name;
    }
    for (const char *name : {"🇯🇵 Tokyo", "HK-01", "Expert"}) {
        EXPECT_FALSE(isInformationalNode(QString::fromUtf8(name))) << name;
    }
}

TEST(NodeNames, BadgeColourBySumOfTheCodeMod7)
{
    // The fallback for names without a country, chosen to differ from the badge colours below so
    // that a wrong fallback is noticed.
    const QColor primary(0x12, 0x34, 0x56);
    const struct {
        std::optional<QString> name;
        QRgb colour;
    } cases[] = {
        {QStringLiteral("US 1"), 0xFF1F5EFF}, // (85 + 83) mod 7 = 0
        {QStringLiteral("Japan"), 0xFF1F5EFF},
        {QStringLiteral("HK"), 0xFF1F5EFF},
        {QStringLiteral("SG"), 0xFF1F5EFF},
        {QStringLiteral("DE"), 0xFFE64980},
        {QStringLiteral("UK"), 0xFFE64980}, // GB
        {QStringLiteral("TW"), 0xFF7950F2},
        {QStringLiteral("Brazil"), 0xFFFF6B3D},
        {QStringLiteral("Thailand"), 0xFF12B886},
        {QStringLiteral("Canada"), 0xFFF59F00},
        {QStringLiteral("Russia"), 0xFFF59F00},
        {QStringLiteral("Auto"), primary.rgba()}, // no country
        {std::nullopt, primary.rgba()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(countryBadgeColor(c.name, primary).rgba(), c.colour)
            << c.name.value_or(QStringLiteral("none")).toStdString();
    }
}

// The rows sit on both sides of each bound: green up to 299, amber from 300 to 799, the error
// colour from 800. No delay and 0 both read as not measured. A timeout has a text but keeps the
// neutral colour, not the error one.
TEST(NodeNames, DelayTextAndColourBounds)
{
    const ColorScheme scheme = seededColorScheme(Brightness::light, QColor(0x3b, 0x6e, 0xd8));
    const QColor green(0xFF34C759);
    const QColor amber(0xFFF8C645);
    const struct {
        std::optional<std::int64_t> delay;
        const char *text;
        QColor colour;
    } cases[] = {
        {std::nullopt, "", scheme.onSurfaceVariant()},
        {0, "", scheme.onSurfaceVariant()},
        {-1, "Timeout", scheme.onSurfaceVariant()},
        {1, "1 ms", green},
        {120, "120 ms", green},
        {299, "299 ms", green},
        {300, "300 ms", amber},
        {799, "799 ms", amber},
        {800, "800 ms", scheme.error()},
    };
    for (const auto &c : cases) {
        const std::string what = c.delay ? std::to_string(*c.delay) : "none";
        EXPECT_EQ(delayText(c.delay), QString::fromLatin1(c.text)) << what;
        EXPECT_EQ(delayColor(scheme, c.delay), c.colour) << what;
    }
}

} // namespace
} // namespace tovrin
