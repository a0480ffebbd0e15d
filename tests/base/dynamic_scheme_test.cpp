/*
 * Checks the colour pipeline in layers: the hct conversions between ARGB and hue, chroma and tone,
 * then TonalPalette, which turns one hue and chroma into colours by tone, then DynamicScheme,
 * which gives every role tested here a tone and a palette. Most expectations are tones with a
 * small tolerance, because an ARGB colour has only eight bits per channel and can't hit a tone
 * exactly. The scheme tests build from a seed colour, a variant and a dark flag, then ask for
 * tones, colours or the palettes themselves.
 */
#include "base/dynamic_scheme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tovrin;

namespace {

// Takes the shorter way round the circle, so 350 and 10 are 20 apart, not 340. Both hues must lie
// within 0 to 360: a larger difference would make the second term negative and slip through any
// upper bound.
double hueDistance(double a, double b)
{
    const double d = std::abs(a - b);
    return std::min(d, 360.0 - d);
}

} // namespace

TEST(HctSolver, RoundTripsColoursOfEveryHue)
{
    const std::uint32_t colours[] = {0xFF1F5EFF, 0xFFFF9800, 0xFF4CAF50, 0xFF6750A4, 0xFFB3261E, 0xFF00FFFF, 0xFF808080,
        0xFFFFEB3B, 0xFF3F51B5, 0xFF795548};
    for (std::uint32_t argb : colours) {
        // The comparison is exact, with no tolerance: the solver has to land on the very same
        // eight-bit channels. The list holds a mid grey too, where chroma is small and hue says
        // little.
        const hct::Hct h = hct::fromArgb(argb);
        EXPECT_EQ(hct::toArgb(h.hue, h.chroma, h.tone), argb) << std::hex << argb;
    }
}

TEST(HctSolver, OutOfGamutKeepsHueAndToneAndLowersChroma)
{
    // Chroma 200 is far outside sRGB; pure red only reaches about 113. The solver therefore has to
    // give something up, and it must be chroma, while tone and hue stay.
    for (double hue : {0.0, 60.0, 120.0, 200.0, 282.0, 330.0}) {
        for (double tone : {5.0, 30.0, 50.0, 70.0, 95.0}) {
            const hct::Hct got = hct::fromArgb(hct::toArgb(hue, 200.0, tone));
            EXPECT_NEAR(got.tone, tone, 0.5) << hue << " " << tone;
            EXPECT_LT(got.chroma, 200.0);
            // Near black, white or grey a single channel step swings the hue widely, so hue is
            // compared only where enough chroma is left to define it.
            if (got.chroma > 5.0) {
                EXPECT_LT(hueDistance(got.hue, hue), 3.0) << hue << " " << tone;
            }
        }
    }
}

TEST(TonalPalette, GivesRoundedTonesAndCachesThem)
{
    const TonalPalette palette = TonalPalette::fromArgb(0xFF0000FF);
    EXPECT_EQ(palette.tone(40), 0xFF343DFFu);
    // Tones are rounded to whole numbers before the colour is made, so 39.6 gives the colour of
    // 40.
    EXPECT_EQ(palette.tone(39.6), 0xFF343DFFu);
    EXPECT_EQ(palette.tone(100), 0xFFFFFFFFu);
    EXPECT_EQ(palette.tone(0), 0xFF000000u);
    // A tone that is not a number must still give a definite colour, here the white of tone 100.
    EXPECT_EQ(palette.tone(std::nan("")), 0xFFFFFFFFu);
    // This palette has already been asked for several tones and the new one for none, so equality
    // has to rest on hue and chroma, not on the colours computed so far.
    EXPECT_EQ(palette, TonalPalette(palette.hue(), palette.chroma()));
}

TEST(DynamicScheme, RoleTonesAtStandardContrast)
{
    // Roles whose tone no contrast rule moves, for every variant.
    struct Case {
        DynamicRole role;
        double light, dark;
    };
    const Case cases[] = {
        {DynamicRole::surface, 98, 6},
        {DynamicRole::surfaceDim, 87, 6},
        {DynamicRole::surfaceBright, 98, 24},
        {DynamicRole::surfaceContainerLowest, 100, 4},
        {DynamicRole::surfaceContainerLow, 96, 10},
        {DynamicRole::surfaceContainer, 94, 12},
        {DynamicRole::surfaceContainerHigh, 92, 17},
        {DynamicRole::surfaceContainerHighest, 90, 22},
        {DynamicRole::onSurface, 10, 90},
        {DynamicRole::onSurfaceVariant, 30, 80},
        {DynamicRole::outline, 50, 60},
        {DynamicRole::outlineVariant, 80, 30},
        {DynamicRole::inverseSurface, 20, 90},
        {DynamicRole::onInverseSurface, 95, 20},
        {DynamicRole::shadow, 0, 0},
        {DynamicRole::scrim, 0, 0},
        {DynamicRole::error, 40, 80},
        {DynamicRole::errorContainer, 90, 30},
    };
    // The same table serves all three variants: they may change the palettes behind these roles
    // but not the tones.
    for (SchemeVariant variant : {SchemeVariant::content, SchemeVariant::tonalSpot, SchemeVariant::monochrome}) {
        for (bool dark : {false, true}) {
            const DynamicScheme s = DynamicScheme::make(0xFF1F5EFF, variant, dark);
            for (const Case &c : cases) {
                EXPECT_NEAR(s.toneOf(c.role), dark ? c.dark : c.light, 0.5)
                    << static_cast<int>(variant) << " dark " << dark << " role " << static_cast<int>(c.role);
                // Measures the lightness of the finished colour, so an argbOf that disagreed with
                // toneOf would show up. The slack covers channel rounding.
                EXPECT_NEAR(hct::lstarFromArgb(s.argbOf(c.role)), s.toneOf(c.role), 0.6);
            }
        }
    }
}

TEST(DynamicScheme, TonalSpotPrimaryAndPalettes)
{
    const DynamicScheme light = DynamicScheme::make(0xFF1F5EFF, SchemeVariant::tonalSpot, false);
    // The dark scheme is derived from the light one, so this also checks that withDark recomputes
    // the tones: primary goes from 40 to 80.
    const DynamicScheme dark = light.withDark(true);
    EXPECT_NEAR(light.toneOf(DynamicRole::primary), 40, 0.5);
    EXPECT_NEAR(light.toneOf(DynamicRole::onPrimary), 100, 0.5);
    EXPECT_NEAR(light.toneOf(DynamicRole::primaryContainer), 90, 0.5);
    EXPECT_NEAR(dark.toneOf(DynamicRole::primary), 80, 0.5);
    EXPECT_NEAR(dark.toneOf(DynamicRole::onPrimary), 20, 0.5);
    EXPECT_NEAR(light.primaryPalette.chroma(), 36, 1e-9);
    EXPECT_NEAR(light.secondaryPalette.chroma(), 16, 1e-9);
    EXPECT_NEAR(light.tertiaryPalette.chroma(), 24, 1e-9);
    // Adding 60 can carry the hue past a full turn, so the expected value is brought back into
    // range before it is compared.
    EXPECT_NEAR(light.tertiaryPalette.hue(), hct::sanitizeDegrees(light.sourceColorHct.hue + 60), 1e-9);
    // Compares addresses, not values: paletteOf must hand out the scheme's own member, which is
    // why the result may not outlive the scheme.
    EXPECT_EQ(&light.paletteOf(DynamicRole::outline), &light.neutralVariantPalette);
    EXPECT_EQ(&light.paletteOf(DynamicRole::surface), &light.neutralPalette);
}

TEST(DynamicScheme, ContentKeepsTheSourceChromaAndFindsAnAnalogousTertiary)
{
    const hct::Hct source = hct::fromArgb(0xFF1F5EFF);
    const DynamicScheme s = DynamicScheme::make(0xFF1F5EFF, SchemeVariant::content, false);
    EXPECT_NEAR(s.primaryPalette.chroma(), source.chroma, 1e-9);
    // The neutrals take an eighth of the source chroma, and the variant adds 4: a source chroma of
    // 80 would give 10 and 14.
    EXPECT_NEAR(s.neutralPalette.chroma(), source.chroma / 8, 1e-9);
    EXPECT_NEAR(s.neutralVariantPalette.chroma(), source.chroma / 8 + 4, 1e-9);
    // The tertiary is a neighbour on the temperature wheel, not the source.
    const double distance = hueDistance(s.tertiaryPalette.hue(), source.hue);
    EXPECT_GT(distance, 10.0);
    EXPECT_LT(distance, 120.0);
    // The container sits at the source's own tone; the primary keeps 10 away.
    const double container = s.toneOf(DynamicRole::tertiaryContainer);
    // The small allowance keeps a gap of exactly 10 from failing through floating-point rounding.
    EXPECT_GE(std::abs(s.toneOf(DynamicRole::tertiary) - container), 10.0 - 1e-9);
    EXPECT_GE(std::abs(s.toneOf(DynamicRole::primary) - s.toneOf(DynamicRole::primaryContainer)), 10.0 - 1e-9);
}

TEST(DynamicScheme, MonochromeIsGrey)
{
    const DynamicScheme s = DynamicScheme::make(0xFFFF9800, SchemeVariant::monochrome, true);
    for (DynamicRole role : {DynamicRole::primary, DynamicRole::secondary, DynamicRole::tertiaryContainer,
             DynamicRole::surface, DynamicRole::outline}) {
        const std::uint32_t argb = s.argbOf(role);
        // A colour is grey exactly when its red, green and blue bytes are equal; the alpha byte is
        // left out.
        EXPECT_TRUE(((argb >> 16) & 0xFF) == ((argb >> 8) & 0xFF) && ((argb >> 8) & 0xFF) == (argb & 0xFF))
            << std::hex << argb;
    }
    // In this variant the dark primary is white, not the tone 80 that tonalSpot gives.
    EXPECT_NEAR(s.toneOf(DynamicRole::primary), 100, 0.5);
}

TEST(DynamicScheme, ForegroundsKeepTheirContrast)
{
    struct Pair {
        DynamicRole on, under;
        double ratio;
    };
    const Pair pairs[] = {
        {DynamicRole::onPrimary, DynamicRole::primary, 7},
        {DynamicRole::onPrimaryContainer, DynamicRole::primaryContainer, 7},
        {DynamicRole::onSecondaryContainer, DynamicRole::secondaryContainer, 7},
        {DynamicRole::onTertiaryContainer, DynamicRole::tertiaryContainer, 7},
        {DynamicRole::onErrorContainer, DynamicRole::errorContainer, 7},
        {DynamicRole::onSurface, DynamicRole::surfaceDim, 7},
    };
    for (std::uint32_t seed : {0xFF1F5EFFu, 0xFFFFEB3Bu, 0xFF4CAF50u, 0xFFE91E63u}) {
        for (SchemeVariant variant : {SchemeVariant::content, SchemeVariant::tonalSpot}) {
            const DynamicScheme s = DynamicScheme::make(seed, variant, false);
            for (const Pair &p : pairs) {
                // A mid-tone background can't reach every ratio: then the most there is.
                const double under = s.toneOf(p.under);
                // The best contrast against any tone is reached at black or white. By the usual
                // luminance formula a background of tone 50 gets about 4.7 from black and 4.5 from
                // white, so 7 is lowered to 4.7 there.
                const double reachable = std::min(
                    p.ratio, std::max(dynamic_color::ratioOfTones(under, 0), dynamic_color::ratioOfTones(under, 100)));
                EXPECT_GE(dynamic_color::ratioOfTones(s.toneOf(p.on), under), reachable - 0.05)
                    << std::hex << seed << std::dec << " role " << static_cast<int>(p.on);
            }
        }
    }
}

TEST(DynamicScheme, DislikedYellowGreensAreLifted)
{
    const hct::Hct bile{100.0, 40.0, 40.0};
    EXPECT_NEAR(dynamic_color::fixIfDisliked(bile).tone, 70.0, 0.5);
    const hct::Hct light{100.0, 40.0, 70.0};
    // Already at 70, so the colour must come back unchanged; hence the exact comparison. The blue
    // below has the dark tone of the first case but a hue the rule leaves alone.
    EXPECT_EQ(dynamic_color::fixIfDisliked(light).tone, 70.0);
    const hct::Hct blue{280.0, 40.0, 40.0};
    EXPECT_EQ(dynamic_color::fixIfDisliked(blue).tone, 40.0);
}
