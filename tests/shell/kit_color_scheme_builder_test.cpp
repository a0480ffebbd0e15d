/*
 * Checks that `KitColorSchemeBuilder` gives the same colours as calling the kit's own functions,
 * first directly and then through the providers that the state layer reads. Schemes travel as
 * `ColorSchemeHandle`, and `kitColorScheme` gets the kit's scheme back out of a handle for
 * comparison.
 */
#include "manager/theme/kit_color_scheme_builder.h"
#include "providers/config.h"
#include "providers/state/theme.h"
#include "ui/color/seeded_color_scheme.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

const QColor kitSeed = QColor::fromRgba(0xFF1F5EFF);

TEST(KitColorSchemeBuilder, BuildsTheKitsSchemes)
{
    KitColorSchemeBuilder builder;
    const ColorSchemeHandle dark = builder.seededColorScheme(Brightness::dark, kitSeed, ColorStyle::tinted);
    EXPECT_EQ(kitColorScheme(dark), seededColorScheme(Brightness::dark, kitSeed, ColorStyle::tinted));
    EXPECT_EQ(dark->brightness(), Brightness::dark);
    EXPECT_EQ(dark->surface(), kitColorScheme(dark).surface());
    EXPECT_EQ(dark->surfaceContainer(), kitColorScheme(dark).raw(ColorRole::surfaceContainer));

    const ColorSchemeHandle black = builder.toPureBlack(dark, true);
    EXPECT_EQ(kitColorScheme(black), ColorSchemeExtension::toPureBlack(kitColorScheme(dark), true));
    // With nothing to change, the handle passed in comes back: once because pure black is off, and
    // below because the scheme is light.
    EXPECT_EQ(builder.toPureBlack(dark, false), dark);
    const ColorSchemeHandle light = builder.seededColorScheme(Brightness::light, kitSeed, ColorStyle::vivid);
    EXPECT_EQ(builder.toPureBlack(light, true), light);
}

TEST(KitColorSchemeBuilder, ServesTheStateLayersSchemes)
{
    // The store behind `colorSchemes()` lies outside the container. Clearing it first keeps a
    // scheme left by another test from being served here, and clearing it last leaves none behind.
    colorSchemes().clear();
    ThemeProps theme;
    theme.primaryColor = 0xFF336699;
    theme.themeMode = ThemeMode::dark;
    Config config;
    config.themeProps = theme;
    std::vector<BuildOverride> overrides = buildConfigOverrides(config);
    overrides.push_back(colorSchemeBuilderProvider.overrideWithBuild(
        std::shared_ptr<ColorSchemeBuilder>(std::make_shared<KitColorSchemeBuilder>())));
    ProviderContainer container(overrides);
    const ColorScheme &scheme
        = kitColorScheme(container.read(genColorSchemeProvider({Brightness::dark, std::nullopt})));
    // The key carried no seed, so the theme's primary colour is used, with the style that the
    // theme left at its default.
    EXPECT_EQ(scheme, seededColorScheme(Brightness::dark, QColor::fromRgba(0xFF336699), ColorStyle::vivid));
    EXPECT_EQ(container.read(windowBlurRequestProvider).tint, scheme.surfaceContainer());
    colorSchemes().clear();
}

} // namespace
