/*
 * Checks how a colour scheme is seeded and cached, and how the brightness and the window blur
 * request follow the theme. make() builds a container with a counting builder, setPrimary()
 * changes the seed and scheme() reads the result, so builder->builds tells a cache hit from a
 * build. The cache behind colorSchemes() is shared by the whole process, which is why the fixture
 * clears it before and after each test.
 */
#include "providers/app.h"
#include "providers/config.h"
#include "providers/fakes/color_scheme_builder_fake.h"
#include "providers/state/theme.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// fromRgba() takes the alpha from the top byte, so this is opaque with red 0x1F, green 0x5E and
// blue 0xFF.
const QColor defaultAccent = QColor::fromRgba(0xFF1F5EFF);

struct ThemeStateTest : ::testing::Test {
    void SetUp() override { colorSchemes().clear(); }
    void TearDown() override { colorSchemes().clear(); }

    void make(ThemeProps theme, Brightness system = Brightness::light)
    {
        Config config;
        config.themeProps = std::move(theme);
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        overrides.push_back(colorSchemeBuilderProvider.overrideWithBuild(builder));
        overrides.push_back(systemBrightnessProvider.overrideWithBuild(system));
        // Replaces an earlier container but keeps the builder and the cache, so counts run on over
        // several make() calls in one test.
        container = std::make_unique<ProviderContainer>(overrides);
    }
    void setPrimary(std::optional<std::int64_t> color)
    {
        container->notifier(themeSettingProvider).update([color](ThemeProps props) {
            props.primaryColor = color;
            return props;
        });
    }
    // Without pureBlack the theme's own setting decides; a given value goes before it.
    ColorSchemeHandle scheme(Brightness brightness, std::optional<bool> pureBlack = std::nullopt)
    {
        return container->read(genColorSchemeProvider({brightness, pureBlack}));
    }

    std::shared_ptr<CountingColorSchemeBuilder> builder = std::make_shared<CountingColorSchemeBuilder>();
    std::unique_ptr<ProviderContainer> container;
};

ThemeProps themeWithPrimary(std::optional<std::int64_t> color)
{
    ThemeProps props;
    props.primaryColor = color;
    return props;
}

TEST_F(ThemeStateTest, TheSeedIsThePrimaryColourElseTheSystemSeedElseTheAccent)
{
    make(themeWithPrimary(0xFF00FF00));
    // All three system colours are set to show that the primary colour still wins. Once it is
    // removed, dark takes the second and light the third.
    container->notifier(dynamicColorProvider).set({QColor(Qt::red), QColor(Qt::blue), QColor(Qt::yellow)});
    EXPECT_EQ(fakeScheme(scheme(Brightness::dark)).seed, QColor(0xFF00FF00));
    EXPECT_EQ(fakeScheme(scheme(Brightness::light)).seed, QColor(0xFF00FF00));

    setPrimary(std::nullopt);
    EXPECT_EQ(fakeScheme(scheme(Brightness::dark)).seed, QColor(Qt::blue));
    EXPECT_EQ(fakeScheme(scheme(Brightness::light)).seed, QColor(Qt::yellow));

    // With no colour for the brightness itself, the first one is used.
    container->notifier(dynamicColorProvider).set({QColor(Qt::red), std::nullopt, std::nullopt});
    EXPECT_EQ(fakeScheme(scheme(Brightness::dark)).seed, QColor(Qt::red));
}

TEST_F(ThemeStateTest, WithoutPrimaryOrSystemSeedsTheDefaultAccentSeedsBoth)
{
    make(themeWithPrimary(std::nullopt));
    EXPECT_EQ(container->read(dynamicColorProvider), DynamicColorState{});
    EXPECT_EQ(fakeScheme(scheme(Brightness::dark)).seed, defaultAccent);
    EXPECT_EQ(fakeScheme(scheme(Brightness::light)).seed, defaultAccent);
    EXPECT_EQ(fakeScheme(scheme(Brightness::light)).brightnessValue, Brightness::light);
}

TEST_F(ThemeStateTest, PureBlackComesFromTheCallElseTheTheme)
{
    ThemeProps theme = themeWithPrimary(0xFF112233);
    theme.pureBlack = true;
    theme.colorStyle = ColorStyle::soft;
    make(theme);
    EXPECT_TRUE(fakeScheme(scheme(Brightness::dark)).pureBlack);
    // An explicit false overrides the theme's true, so a given false is not the same as nothing
    // given.
    EXPECT_FALSE(fakeScheme(scheme(Brightness::dark, false)).pureBlack);
    EXPECT_FALSE(fakeScheme(scheme(Brightness::light)).pureBlack); // only dark schemes turn black
    EXPECT_EQ(fakeScheme(scheme(Brightness::dark)).style, ColorStyle::soft);
}

TEST_F(ThemeStateTest, TheSameInputsGiveTheSameSchemeWithoutABuild)
{
    make(themeWithPrimary(0xFF112233));
    const ColorSchemeHandle first = scheme(Brightness::dark);
    EXPECT_EQ(builder->builds, 1);

    // Another container, same inputs: the cache is process-wide.
    make(themeWithPrimary(0xFF112233));
    EXPECT_EQ(scheme(Brightness::dark), first);
    EXPECT_EQ(builder->builds, 1);
}

TEST_F(ThemeStateTest, The65thKeyEvictsTheLeastRecentlyUsed)
{
    make(themeWithPrimary(0xFF000000));
    // Fills the cache to its 64 entries with the seeds 0xFF000000 to 0xFF00003F, one build for
    // each.
    for (std::int64_t i = 0; i < 64; ++i) {
        setPrimary(0xFF000000 + i);
        (void)scheme(Brightness::light);
    }
    EXPECT_EQ(builder->builds, 64);
    EXPECT_EQ(colorSchemes().size(), 64u);

    setPrimary(0xFF000000); // a hit moves key 0 to the newest end
    (void)scheme(Brightness::light);
    EXPECT_EQ(builder->builds, 64);

    setPrimary(0xFF000000 + 64); // the 65th key evicts key 1
    (void)scheme(Brightness::light);
    EXPECT_EQ(builder->builds, 65);
    EXPECT_EQ(colorSchemes().size(), 64u);

    // Key 0 was used again before the eviction and is still held, so the count stays at 65.
    // Without that hit it would have been the oldest and gone.
    setPrimary(0xFF000000);
    (void)scheme(Brightness::light);
    EXPECT_EQ(builder->builds, 65);
    // Key 1 had become the oldest and was dropped, so reading it builds again and the count goes
    // to 66.
    setPrimary(0xFF000001);
    (void)scheme(Brightness::light);
    EXPECT_EQ(builder->builds, 66);
}

TEST(ColorSchemeCache, KeepsTheNewestUpToItsCapacity)
{
    ColorSchemeCache cache;
    auto keyOf = [](std::uint32_t seed) { return ColorSchemeKey{seed, Brightness::dark, ColorStyle::vivid, false}; };
    // One put more than fits: key 0, the oldest, has to go, while key 1 stays.
    for (std::uint32_t i = 0; i < ColorSchemeCache::capacity + 1; ++i) {
        cache.put(keyOf(i), std::make_shared<FakeColorScheme>());
    }
    EXPECT_EQ(cache.size(), ColorSchemeCache::capacity);
    EXPECT_FALSE(cache.contains(keyOf(0)));
    EXPECT_TRUE(cache.contains(keyOf(1)));
    // Every field is part of the key.
    EXPECT_FALSE(cache.contains(ColorSchemeKey{1, Brightness::light, ColorStyle::vivid, false}));
    EXPECT_FALSE(cache.contains(ColorSchemeKey{1, Brightness::dark, ColorStyle::soft, false}));
    EXPECT_FALSE(cache.contains(ColorSchemeKey{1, Brightness::dark, ColorStyle::vivid, true}));
    // A key that was never put gives an empty result and not a null scheme.
    EXPECT_EQ(cache.take(keyOf(999)), std::nullopt);
}

TEST_F(ThemeStateTest, ThemeModeSystemFollowsThePlatform)
{
    struct Case {
        ThemeMode mode;
        Brightness afterSwitch;
    };
    // The platform starts light and then turns dark. Only the system mode moves with it; the two
    // fixed modes keep the brightness they started with.
    const Case cases[] = {
        {ThemeMode::system, Brightness::dark},
        {ThemeMode::light, Brightness::light},
        {ThemeMode::dark, Brightness::dark},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toWord(c.mode).toStdString());
        ThemeProps theme;
        theme.themeMode = c.mode;
        make(theme, Brightness::light);
        const Brightness start = container->read(currentBrightnessProvider);
        EXPECT_EQ(start, c.mode == ThemeMode::dark ? Brightness::dark : Brightness::light);
        container->notifier(systemBrightnessProvider).set(Brightness::dark);
        EXPECT_EQ(container->read(currentBrightnessProvider), c.afterSwitch);
    }
}

TEST_F(ThemeStateTest, TheBlurRequestIsNeverEnabledAndTintsWithTheSurfaceContainer)
{
    ThemeProps theme = themeWithPrimary(0xFF336699);
    theme.themeMode = ThemeMode::dark;
    make(theme);
    WindowBlurRequest request = container->read(windowBlurRequestProvider);
    EXPECT_EQ(request.brightness, Brightness::dark);
    EXPECT_FALSE(request.enabled);
    // The fake scheme's surface container is the lighter seed, which tells it from the plain seed
    // expected further down.
    EXPECT_EQ(request.tint, QColor(0xFF336699).lighter());

    // The builder's flag is not part of the cache key, so without this the second read would get
    // the scheme built before the flag was set.
    colorSchemes().clear();
    builder->withoutSurfaceContainer = true;
    make(theme);
    EXPECT_EQ(container->read(windowBlurRequestProvider).tint, QColor(0xFF336699));
}

TEST(GenColorSchemeProvider, MembersPrintTheirArgumentAfterTheName)
{
    EXPECT_EQ(genColorSchemeProvider({Brightness::dark, std::nullopt}).toString(),
        QStringLiteral("genColorSchemeProvider(Brightness.dark, null)"));
    EXPECT_EQ(genColorSchemeProvider({Brightness::light, true}).toString(),
        QStringLiteral("genColorSchemeProvider(Brightness.light, true)"));
    // Two members made separately from equal arguments have to compare equal.
    EXPECT_EQ(genColorSchemeProvider({Brightness::light, true}), genColorSchemeProvider({Brightness::light, true}));
}

} // namespace
