/*
 * Checks the colours derived from a seed: fallbacks between roles, tones, chroma limits, palette
 * reuse, pure black and the helper colours. Seeds are made from hue, chroma and tone, or given as
 * ARGB, and passed to seededColorScheme. The results are often measured back in HCT with small
 * tolerances, since 8-bit channels round the values. Exact comparison is kept for colours that
 * must pass through unchanged or are fixed.
 */
#include "ui/color/seeded_color_scheme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tovrin;

namespace {

// The colour may come out with less chroma than asked for when sRGB cannot hold it at that tone.
// Measure the result with hctOf where the exact hue or chroma matters.
QColor seedOf(double hue, double chroma, double tone)
{
    return QColor::fromRgba(hct::toArgb(hue, chroma, tone));
}

hct::Hct hctOf(const QColor &c)
{
    return hct::fromArgb(c.rgba());
}

// Gives the shorter way round the hue circle: 350 and 10 differ by 340, and 360 - 340 gives 20.
// Both hues must lie between 0 and 360.
double hueDistance(double a, double b)
{
    const double d = std::abs(a - b);
    return std::min(d, 360.0 - d);
}

// The match is exact on the 8-bit channels, so even a tint of one step fails.
bool isGrey(const QColor &c)
{
    return c.red() == c.green() && c.green() == c.blue();
}

// The surfaceBright role is not in this list, so the grey check names it separately.
const ColorRole neutralRoles[] = {ColorRole::surface, ColorRole::surfaceDim, ColorRole::surfaceContainerLowest,
    ColorRole::surfaceContainerLow, ColorRole::surfaceContainer, ColorRole::surfaceContainerHigh,
    ColorRole::surfaceContainerHighest, ColorRole::outlineVariant};

} // namespace

TEST(ColorScheme, UnsetRolesReadTheirFallbacks)
{
    ColorScheme s;
    s = s.with(ColorRole::primary, QColor(1, 2, 3))
            .with(ColorRole::onPrimary, QColor(4, 5, 6))
            .with(ColorRole::surface, QColor(7, 8, 9))
            .with(ColorRole::onSurface, QColor(10, 11, 12))
            .with(ColorRole::error, QColor(13, 14, 15))
            .with(ColorRole::secondary, QColor(16, 17, 18));
    // The roles set above all have different colours, so each match shows which role the fallback
    // ended on.
    EXPECT_EQ(s.surfaceContainerHigh(), QColor(7, 8, 9));
    EXPECT_EQ(s.onSurfaceVariant(), QColor(10, 11, 12));
    EXPECT_EQ(s.errorContainer(), QColor(13, 14, 15));
    EXPECT_EQ(s.primaryContainer(), QColor(1, 2, 3));
    EXPECT_EQ(s.tertiaryContainer(), QColor(16, 17, 18)); // tertiary -> secondary
    EXPECT_EQ(s.outline(), QColor(10, 11, 12)); // onBackground -> onSurface
    // No role set above is black, so this default is a fixed colour and not another role's value.
    EXPECT_EQ(s.scrim(), QColor(Qt::black));
    EXPECT_EQ(s.surfaceTint(), QColor(1, 2, 3));
    // The raw value stays empty although the getter returned the surface colour, so callers can
    // tell a set role from a fallback.
    EXPECT_FALSE(s.raw(ColorRole::surfaceContainerHigh));
    EXPECT_EQ(colorRoleName(ColorRole::surfaceContainerHigh), "surfaceContainerHigh");
}

TEST(SeededColorScheme, AccentKeepsTheSeedWhereItsToneAllows)
{
    struct Case {
        const char *what;
        Brightness brightness;
        double seedTone;
        double primaryTone; // NaN: the seed itself
        bool whiteOnPrimary;
    };
    // NaN marks the rows where primary must be the seed itself. It does not equal even itself,
    // hence the isnan test below.
    const double seed = NAN;
    // In light, tone 50 is kept, 80 comes down to 60 and 20 goes up to 35. In dark, 80 comes down
    // to 75 and 20 goes up to 50, while 55 and 60 each rise by 3. Text on primary is white up to a
    // primary tone of 60 and turns dark at 63 and 75.
    const Case cases[] = {
        {"light tone 50", Brightness::light, 50, seed, true},
        {"light tone 80", Brightness::light, 80, 60, true},
        {"light tone 20", Brightness::light, 20, 35, true},
        {"dark tone 80", Brightness::dark, 80, 75, false},
        {"dark tone 20", Brightness::dark, 20, 50, true},
        {"dark tone 55", Brightness::dark, 55, 58, true},
        {"dark tone 60", Brightness::dark, 60, 63, false},
    };
    for (double hue : {20.0, 140.0, 265.0}) {
        for (const Case &c : cases) {
            const QColor s = seedOf(hue, 40, c.seedTone);
            const ColorScheme scheme = seededColorScheme(c.brightness, s, ColorStyle::vivid);
            if (std::isnan(c.primaryTone)) {
                EXPECT_EQ(scheme.primary(), s) << c.what;
            } else {
                EXPECT_NEAR(ColorExtension::tone(scheme.primary()), c.primaryTone, 0.5) << c.what << " hue " << hue;
                // Correcting the tone must not change the hue, so primary is compared with the
                // measured hue of the seed, not with the requested one.
                EXPECT_LT(hueDistance(hctOf(scheme.primary()).hue, hctOf(s).hue), 3.0) << c.what;
            }
            if (c.whiteOnPrimary) {
                EXPECT_EQ(scheme.onPrimary(), QColor(Qt::white)) << c.what;
            } else {
                EXPECT_NEAR(ColorExtension::tone(scheme.onPrimary()), 10, 0.5) << c.what;
            }
            EXPECT_EQ(scheme.surfaceTint(), scheme.primary()) << c.what;
        }
    }
}

TEST(SeededColorScheme, SeedAlphaIsKeptWhenTheToneFits)
{
    QColor s = seedOf(265, 40, 50);
    s.setAlpha(128);
    const ColorScheme scheme = seededColorScheme(Brightness::light, s);
    // Tone 50 needs no correction in light, so the seed comes back as given, and this comparison
    // includes its alpha.
    EXPECT_EQ(scheme.primary(), s);
    EXPECT_EQ(scheme.primary().alpha(), 128);
}

TEST(SeededColorScheme, SoftAndMonochromeTakePrimaryFromTheScheme)
{
    // The vivid style keeps a seed of tone 50 as primary in light. These two styles must take the
    // dynamic scheme's primary instead, even for such a seed.
    const QColor s = seedOf(265, 60, 50);
    for (ColorStyle style : {ColorStyle::soft, ColorStyle::monochrome}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const ColorScheme scheme = seededColorScheme(b, s, style);
            const DynamicScheme dyn = dynamicScheme(s, b == Brightness::dark, style);
            EXPECT_EQ(scheme.primary().rgba(), dyn.argbOf(DynamicRole::primary));
            EXPECT_EQ(scheme.onPrimary().rgba(), dyn.argbOf(DynamicRole::onPrimary));
        }
    }
}

TEST(SeededColorScheme, NeutralsAreGreyOrLightlyTinted)
{
    for (double hue : {30.0, 150.0, 265.0}) {
        for (double tone : {30.0, 50.0, 70.0}) {
            // A strongly coloured seed is used so that any chroma leaking into the neutrals would
            // show.
            const QColor s = seedOf(hue, 80, tone);
            for (Brightness b : {Brightness::light, Brightness::dark}) {
                for (ColorStyle style : {ColorStyle::vivid, ColorStyle::soft, ColorStyle::monochrome}) {
                    const ColorScheme scheme = seededColorScheme(b, s, style);
                    for (ColorRole role : neutralRoles) {
                        EXPECT_TRUE(isGrey(scheme.color(role))) << colorRoleName(role).toStdString();
                    }
                    EXPECT_TRUE(isGrey(scheme.surfaceBright()));
                }
                const ColorScheme tinted = seededColorScheme(b, s, ColorStyle::tinted);
                const DynamicScheme dyn = dynamicScheme(s, b == Brightness::dark, ColorStyle::tinted);
                for (ColorRole role : neutralRoles) {
                    EXPECT_LE(hctOf(tinted.color(role)).chroma, 10.5) << colorRoleName(role).toStdString();
                }
                // The lower bound is needed because plain grey would also pass the chroma limit
                // above.
                EXPECT_GT(hctOf(tinted.surfaceContainerHighest()).chroma, 2.0);
                // Tinting may add chroma but must leave the tone where the dynamic scheme puts it.
                EXPECT_NEAR(ColorExtension::tone(tinted.surfaceContainerHigh()),
                    dyn.toneOf(DynamicRole::surfaceContainerHigh), 0.5);
            }
        }
    }
}

TEST(SeededColorScheme, SurfaceTonesFollowTheRoles)
{
    const ColorScheme dark = seededColorScheme(Brightness::dark, seedOf(265, 60, 50));
    EXPECT_NEAR(ColorExtension::tone(dark.surface()), 6, 0.5);
    EXPECT_NEAR(ColorExtension::tone(dark.surfaceContainerHigh()), 17, 0.5);
    EXPECT_NEAR(ColorExtension::tone(dark.surfaceBright()), 24, 0.5);
    const ColorScheme light = seededColorScheme(Brightness::light, seedOf(265, 60, 50));
    // In light the bright surface is exactly white, a little above the plain surface at tone 98.
    EXPECT_EQ(light.surfaceBright().rgba(), 0xFFFFFFFFu);
    EXPECT_NEAR(ColorExtension::tone(light.surface()), 98, 0.5);
    // These three roles are left unset, so reading them goes through the fallbacks.
    EXPECT_FALSE(light.raw(ColorRole::surfaceVariant));
    EXPECT_FALSE(light.raw(ColorRole::background));
    EXPECT_FALSE(light.raw(ColorRole::onBackground));
}

TEST(SeededColorScheme, ContainerChromaIsCapped)
{
    const QColor vividRed = QColor::fromRgba(0xFFFF0000);
    // If red did not start well above the limit, the checks below would pass without any capping.
    ASSERT_GT(hctOf(vividRed).chroma, 100);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const ColorScheme scheme = seededColorScheme(b, vividRed);
        EXPECT_LE(hctOf(scheme.primaryContainer()).chroma, 48.5);
        EXPECT_LE(hctOf(scheme.onPrimaryContainer()).chroma, 48.5);
        // Capping the chroma must leave the tone alone: 30 in dark and 90 in light.
        EXPECT_NEAR(ColorExtension::tone(scheme.primaryContainer()), b == Brightness::dark ? 30 : 90, 0.5);
    }
}

TEST(SeededColorScheme, BrightnessSwitchReusesThePalettes)
{
    const QColor a = seedOf(200, 50, 45);
    const QColor other = seedOf(20, 50, 45);
    (void)seededColorScheme(Brightness::light, a, ColorStyle::vivid);
    // The counter is not reset between tests, so only the growth from here counts. The light call
    // above has already prepared this seed. Dark vivid and dark tinted add 0, soft adds 1 because
    // it needs its own build, and another seed in soft adds 1 more, which makes 2.
    const int start = dynamicSchemeFreshBuilds();
    (void)seededColorScheme(Brightness::dark, a, ColorStyle::vivid);
    EXPECT_EQ(dynamicSchemeFreshBuilds(), start);
    (void)seededColorScheme(Brightness::dark, a, ColorStyle::tinted);
    EXPECT_EQ(dynamicSchemeFreshBuilds(), start);
    (void)seededColorScheme(Brightness::dark, a, ColorStyle::soft);
    EXPECT_EQ(dynamicSchemeFreshBuilds(), start + 1);
    (void)seededColorScheme(Brightness::dark, other, ColorStyle::soft);
    EXPECT_EQ(dynamicSchemeFreshBuilds(), start + 2);
    // A reused scheme equals a fresh one.
    EXPECT_EQ(seededColorScheme(Brightness::light, other, ColorStyle::soft).primary().rgba(),
        DynamicScheme::make(other.rgba(), SchemeVariant::tonalSpot, false).argbOf(DynamicRole::primary));
}

TEST(ColorSchemeExtension, KitColours)
{
    const ColorScheme light = seededColorScheme(Brightness::light, QColor::fromRgba(0xFF1F5EFF));
    const ColorScheme dark = seededColorScheme(Brightness::dark, QColor::fromRgba(0xFF1F5EFF));
    // The reference hues are measured from plain orange and green. The helpers may change tone and
    // chroma for each brightness, so only hue and tone are compared.
    const double orange = hct::fromArgb(0xFFFF9800).hue;
    const double green = hct::fromArgb(0xFF4CAF50).hue;
    EXPECT_NEAR(ColorExtension::tone(ColorSchemeExtension::warning(light)), 40, 0.5);
    EXPECT_NEAR(ColorExtension::tone(ColorSchemeExtension::warning(dark)), 80, 0.5);
    EXPECT_LT(hueDistance(hctOf(ColorSchemeExtension::warning(dark)).hue, orange), 3);
    EXPECT_NEAR(ColorExtension::tone(ColorSchemeExtension::success(light)), 40, 0.5);
    EXPECT_LT(hueDistance(hctOf(ColorSchemeExtension::success(light)).hue, green), 3);
    EXPECT_EQ(ColorSchemeExtension::destructive(dark), QColor(0xFF, 0x42, 0x45));
    EXPECT_EQ(ColorSchemeExtension::destructive(light), QColor(0xFF, 0x38, 0x3C));
    EXPECT_NEAR(ColorSchemeExtension::alertScrim(dark).alphaF(), 0.48, 1e-4);
    EXPECT_NEAR(ColorSchemeExtension::alertScrim(light).alphaF(), 0.2, 1e-4);
    EXPECT_NEAR(ColorSchemeExtension::modalScrim(light).alphaF(), 0.32, 1e-4);
    // An empty scheme has no scrim set, so this reads the black fallback. Using rgb leaves the
    // alpha out of the comparison.
    EXPECT_EQ(ColorSchemeExtension::modalScrim(ColorScheme{}).rgb(), QColor(Qt::black).rgb());
}

TEST(ColorSchemeExtension, PureBlack)
{
    const ColorScheme dark = seededColorScheme(Brightness::dark, QColor::fromRgba(0xFF1F5EFF));
    const ColorScheme light = seededColorScheme(Brightness::light, QColor::fromRgba(0xFF1F5EFF));
    // The scheme is returned unchanged when the switch is off, and also for a light scheme with
    // the switch on.
    EXPECT_EQ(ColorSchemeExtension::toPureBlack(dark, false), dark);
    EXPECT_EQ(ColorSchemeExtension::toPureBlack(light, true), light);

    const ColorScheme black = ColorSchemeExtension::toPureBlack(dark, true);
    // This is the tone that the dark surface loses on its way to black, about 6. The raised
    // surfaces must drop by the same amount, which keeps the steps between them:
    // surfaceContainerHigh goes from 17 to 11.
    const double s = ColorExtension::tone(dark.surface());
    for (ColorRole role : {ColorRole::surface, ColorRole::surfaceDim, ColorRole::surfaceContainerLowest}) {
        EXPECT_EQ(black.color(role).rgba(), 0xFF000000u);
    }
    for (ColorRole role : {ColorRole::surfaceContainerLow, ColorRole::surfaceContainer, ColorRole::surfaceContainerHigh,
             ColorRole::surfaceContainerHighest, ColorRole::surfaceBright}) {
        EXPECT_NEAR(ColorExtension::tone(black.color(role)), ColorExtension::tone(dark.color(role)) - s, 0.5)
            << colorRoleName(role).toStdString();
    }
    EXPECT_NEAR(ColorExtension::tone(black.surfaceContainerHigh()), 11, 0.6);
    // Every role outside the eight surfaces must stay as it was. Raw values are compared, so an
    // unset role must also stay unset. If pure black is made to change another role, that role has
    // to be added to this skip list.
    for (ColorRole role : allColorRoles()) {
        if (role == ColorRole::surface || role == ColorRole::surfaceDim || role == ColorRole::surfaceContainerLowest
            || role == ColorRole::surfaceContainerLow || role == ColorRole::surfaceContainer
            || role == ColorRole::surfaceContainerHigh || role == ColorRole::surfaceContainerHighest
            || role == ColorRole::surfaceBright) {
            continue;
        }
        EXPECT_EQ(black.raw(role), dark.raw(role)) << colorRoleName(role).toStdString();
    }
}

TEST(ColorExtension, OpacityReplacesAlpha)
{
    // Starting at half alpha shows that the helpers replace it and do not multiply: opacity30 must
    // give 0.3, not 0.15. The tolerance is finer than an 8-bit step of 1/255, so alpha rounded to
    // 8 bits would fail.
    QColor half = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f);
    EXPECT_NEAR(ColorExtension::opacity30(half).alphaF(), 0.3, 1e-4);
    EXPECT_NEAR(ColorExtension::opacity0(half).alphaF(), 0.0, 1e-4);
    EXPECT_NEAR(ColorExtension::opacity10(half).alphaF(), 0.1, 1e-4);
    EXPECT_NEAR(ColorExtension::opacity12(half).alphaF(), 0.12, 1e-4);
    EXPECT_NEAR(ColorExtension::opacity60(half).alphaF(), 0.6, 1e-4);
    EXPECT_EQ(ColorExtension::opacity60(half).rgb(), half.rgb());
}

TEST(ColorExtension, ShiftToneClampsAndIsOpaque)
{
    const QColor c = QColor::fromRgba(hct::toArgb(265, 30, 95));
    struct Case {
        double delta;
        double tone;
    };
    // From tone 95, +10 would reach 105 and stops at 100, -10 gives 85, and -200 stops at 0. A NaN
    // delta ends at 100 and does not spread into the colour.
    const Case cases[] = {{10, 100}, {-10, 85}, {-200, 0}, {NAN, 100}};
    for (const Case &cs : cases) {
        QColor translucent = c;
        // The input is made translucent so that the alpha check below proves the result is opaque.
        translucent.setAlpha(40);
        const QColor got = ColorExtension::shiftTone(translucent, cs.delta);
        EXPECT_NEAR(ColorExtension::tone(got), cs.tone, 0.5) << cs.delta;
        EXPECT_EQ(got.alpha(), 255);
    }
}

TEST(MessageColors, ReadTheSchemeTiers)
{
    const ColorScheme dark = seededColorScheme(Brightness::dark, QColor::fromRgba(0xFF1F5EFF));
    const MessageColorScheme m = messageColorSchemeOf(dark);
    EXPECT_TRUE(m.dark);
    EXPECT_EQ(m.cardSurface, dark.surfaceContainer());
    EXPECT_EQ(m.blockSurface, dark.surfaceContainerHigh());
    // The expected values come from the same helpers the rest of the kit uses, so the message
    // icons must follow any change made there.
    EXPECT_EQ(MessageLevelExt::iconColor(MessageLevel::warning, m), ColorSchemeExtension::warning(dark));
    EXPECT_EQ(MessageLevelExt::iconColor(MessageLevel::success, m), ColorSchemeExtension::success(dark));
    EXPECT_EQ(MessageLevelExt::containerColor(MessageLevel::error, m), dark.errorContainer());
    ColorScheme bare;
    // Only onSurface is set, so the info icon has to reach it directly or through a fallback.
    bare = bare.with(ColorRole::onSurface, QColor(1, 2, 3));
    EXPECT_EQ(MessageLevelExt::iconColor(MessageLevel::info, messageColorSchemeOf(bare)), QColor(1, 2, 3));
}
