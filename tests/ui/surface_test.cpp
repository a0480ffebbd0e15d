/*
 * Checks how surface colours are chosen from a colour scheme and carried into a whole theme.
 * Schemes are seeded from one blue, mapped to tiers by SurfaceLevelExt, lifted by
 * ElevatedSurfaceExt for dark surfaces that float, and written into component themes by
 * withAppSurfaces. The last test runs the whole chain through buildAppTheme. Expected values are
 * read from the same scheme wherever possible, so the tests pin which role is used rather than a
 * literal colour.
 */
#include "ui/color/seeded_color_scheme.h"
#include "ui/surface/surface_theme.h"
#include "ui/theme/theme_controller.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// The seed is the same for both brightnesses, so a light and a dark scheme differ by brightness
// alone.
ColorScheme schemeOf(Brightness b)
{
    return seededColorScheme(b, QColor::fromRgba(0xFF1F5EFF));
}

} // namespace

TEST(SurfaceLevel, TierColours)
{
    // One row gives the role a tier must use in each brightness; the dark column climbs from
    // surface upwards, while the light one does not follow a single direction.
    struct Case {
        SurfaceLevel level;
        ColorRole light, dark;
    };
    const Case cases[] = {
        {SurfaceLevel::page, ColorRole::surfaceContainer, ColorRole::surface},
        {SurfaceLevel::card, ColorRole::surfaceBright, ColorRole::surfaceContainer},
        {SurfaceLevel::block, ColorRole::surfaceContainer, ColorRole::surfaceContainerHigh},
        {SurfaceLevel::inset, ColorRole::surfaceContainerHighest, ColorRole::surfaceContainerHighest},
    };
    const ColorScheme light = schemeOf(Brightness::light);
    const ColorScheme dark = schemeOf(Brightness::dark);
    for (const Case &c : cases) {
        EXPECT_EQ(SurfaceLevelExt::colorOf(c.level, light), light.color(c.light));
        EXPECT_EQ(SurfaceLevelExt::colorOf(c.level, dark), dark.color(c.dark));
    }
    // With surface as the one role set, each tier has to fall back to it instead of giving an
    // invalid colour.
    ColorScheme bare;
    bare = bare.with(ColorRole::surface, QColor(9, 9, 9));
    for (SurfaceLevel level : {SurfaceLevel::page, SurfaceLevel::card, SurfaceLevel::block, SurfaceLevel::inset}) {
        EXPECT_EQ(SurfaceLevelExt::colorOf(level, bare), QColor(9, 9, 9));
    }
    // Raising moves one tier up and stops at inset, so nesting deeper than the tiers go is still
    // valid.
    EXPECT_EQ(SurfaceLevelExt::raised(SurfaceLevel::page), SurfaceLevel::card);
    EXPECT_EQ(SurfaceLevelExt::raised(SurfaceLevel::block), SurfaceLevel::inset);
    EXPECT_EQ(SurfaceLevelExt::raised(SurfaceLevel::inset), SurfaceLevel::inset);
    EXPECT_EQ(enumToString(SurfaceLevel::inset), "SurfaceLevel.inset");
    EXPECT_EQ(ChromeSurfaceExt::chromeSurface(dark), dark.surfaceContainerLow());
    EXPECT_EQ(ChromeSurfaceExt::chromeSurface(light), light.surfaceContainerHighest());
}

TEST(ElevatedSurface, LiftsTheEightSurfacesOfADarkScheme)
{
    const ColorScheme light = schemeOf(Brightness::light);
    // A light scheme comes back unchanged; the lift applies to dark.
    EXPECT_EQ(ElevatedSurfaceExt::elevated(light), light);
    const ColorScheme dark = schemeOf(Brightness::dark);
    const ColorScheme lifted = ElevatedSurfaceExt::elevated(dark);
    // The lift is the tone step from the dark page to the dark card. The assertion keeps it well
    // above the 0.6 tolerance used below, otherwise a scheme that was not lifted at all could
    // pass.
    const double d = ColorExtension::tone(dark.surfaceContainer()) - ColorExtension::tone(dark.surface());
    ASSERT_GT(d, 4);
    // The page tier inside has the tone the card tier has outside.
    EXPECT_NEAR(ColorExtension::tone(SurfaceLevelExt::colorOf(SurfaceLevel::page, lifted)),
        ColorExtension::tone(SurfaceLevelExt::colorOf(SurfaceLevel::card, dark)), 0.6);
    // These roles move by the same step as the page, which keeps their distances to one another.
    for (ColorRole role : {ColorRole::surfaceDim, ColorRole::surfaceBright, ColorRole::surfaceContainerLowest,
             ColorRole::surfaceContainerHighest}) {
        EXPECT_NEAR(ColorExtension::tone(lifted.color(role)), ColorExtension::tone(dark.color(role)) + d, 0.6);
    }
    // Accent and text colours stay, so only the surfaces beneath them change.
    EXPECT_EQ(lifted.primary(), dark.primary());
    EXPECT_EQ(lifted.onSurface(), dark.onSurface());
}

TEST(FocusRing, Sides)
{
    const ColorScheme scheme = schemeOf(Brightness::light);
    const BorderSide inside = focusRingSide(scheme);
    EXPECT_EQ(inside.color, scheme.primary());
    EXPECT_EQ(inside.width, 2.0);
    EXPECT_EQ(inside.strokeAlign, -1.0);
    EXPECT_EQ(focusRingSide(scheme, true).strokeAlign, 2.0);
    const ButtonStyle ring = focusRingStyle(scheme, true);
    // Focus decides even when hover is set too; hover alone resolves to no side, which leaves the
    // border to whatever else defines it.
    EXPECT_EQ(ring.side->resolve(StateFocused | StateHovered), focusRingSide(scheme, true));
    EXPECT_EQ(ring.side->resolve(StateHovered), std::nullopt);
    // The ring carries no shape, so merging it into a button style cannot replace that button's
    // own.
    EXPECT_FALSE(ring.shape);
}

TEST(WithAppSurfaces, ComponentColours)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ThemeData theme;
        theme.colorScheme = schemeOf(b);
        // A style with just a shape, set beforehand, shows that the focus ring is merged in and
        // does not overwrite the style.
        ButtonStyle own;
        own.shape = StateProperty<AppShape>::all(AppShape::all(5));
        theme.filledButtonTheme.style = own;
        const ThemeData t = AppSurfaceThemeExt::withAppSurfaces(theme);
        const ColorScheme &s = theme.colorScheme;
        const bool dark = b == Brightness::dark;
        // Floating surfaces share one colour: a higher container in dark, the bright surface in
        // light.
        const QColor overlay = dark ? s.surfaceContainerHigh() : s.surfaceBright();
        EXPECT_EQ(t.dialogTheme.backgroundColor, overlay);
        EXPECT_EQ(t.popupMenuTheme.color, overlay);
        EXPECT_EQ(t.menuTheme.style->backgroundColor->resolve(0), overlay);
        EXPECT_EQ(t.navigationBarTheme.backgroundColor, overlay);
        // The indicator lies on the bar, so it takes a different role from the bar in both
        // brightnesses.
        EXPECT_EQ(t.navigationBarTheme.indicatorColor, dark ? s.surfaceContainerHighest() : s.surfaceContainer());
        EXPECT_EQ(t.navigationBarTheme.iconTheme->resolve(StateSelected)->color, s.primary());
        EXPECT_EQ(t.navigationBarTheme.iconTheme->resolve(0)->color, s.onSurfaceVariant());
        EXPECT_EQ(t.cardTheme.color, SurfaceLevelExt::colorOf(SurfaceLevel::card, s));
        EXPECT_EQ(t.cardTheme.elevation, 0.0);
        EXPECT_EQ(t.scaffoldBackgroundColor, SurfaceLevelExt::colorOf(SurfaceLevel::page, s));
        // A modal sheet starts again at the page tier, like the scaffold.
        EXPECT_EQ(t.bottomSheetTheme.modalBackgroundColor, SurfaceLevelExt::colorOf(SurfaceLevel::page, s));
        EXPECT_NEAR(t.dividerTheme.color->alphaF(), 0.14, 0.01);
        // Filled buttons take the ring with alignment 2, text buttons the one with -1.
        EXPECT_EQ(t.filledButtonTheme.style->side->resolve(StateFocused)->strokeAlign, 2.0);
        EXPECT_EQ(t.filledButtonTheme.style->shape, own.shape); // kept from the existing style
        EXPECT_EQ(t.textButtonTheme.style->side->resolve(StateFocused)->strokeAlign, -1.0);
        EXPECT_EQ(t.iconButtonTheme.style->side->resolve(0), std::nullopt);
    }
}

TEST(AppTheme, PassesAndElevation)
{
    const ThemeData light = buildAppTheme(schemeOf(Brightness::light));
    // Light themes store no elevated scheme, and elevated() then returns an equal theme.
    EXPECT_FALSE(light.elevatedColorScheme);
    EXPECT_EQ(AppSurfaceThemeExt::elevated(light), light);
    EXPECT_EQ(light.cardTheme.shape, AppShape::all(16));
    EXPECT_EQ(light.textTheme.bodyLarge.fontSize, 15);

    const ThemeData dark = buildAppTheme(schemeOf(Brightness::dark));
    // Fatal on failure, because the optional is dereferenced below.
    ASSERT_TRUE(dark.elevatedColorScheme);
    const ThemeData inside = AppSurfaceThemeExt::elevated(dark);
    EXPECT_EQ(inside.colorScheme, *dark.elevatedColorScheme->scheme);
    EXPECT_EQ(inside.canvasColor, inside.colorScheme.surface());
    // Component colours must be derived again from the lifted scheme; a theme that only swapped
    // its colorScheme would keep the outer dialog colour.
    EXPECT_EQ(inside.dialogTheme.backgroundColor, inside.colorScheme.surfaceContainerHigh());
}
