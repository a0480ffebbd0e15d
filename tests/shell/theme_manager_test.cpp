/*
 * Checks that settings and platform values held in a provider container reach the kit: text scale,
 * view size, insets, glass mode, colour themes and the loaded language. A test writes a provider,
 * often through setThemeProps(), and reads the result at the far end, such as a QML scope,
 * KitEnvironment or ThemeController. Some results follow at once, but the view size and the loaded
 * locale are published later, so settleTheme() has to run before they are read. KitEnvironment,
 * ThemeController, the colour scheme store and the current localizations outlive a single
 * container, so several tests put them back at the end.
 */
#include "l10n/app_localizations.h"
#include "manager/locale_manager.h"
#include "manager/theme/app_theme.h"
#include "manager/theme/app_theme_follow.h"
#include "manager/theme/kit_color_scheme_builder.h"
#include "manager/theme_manager.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/global_state.h"
#include "providers/state/theme.h"
#include "state/provider_scope.h"
#include "ui/env/kit_environment.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/liquid_glass/liquid_glass_host.h"
#include "ui/surface/surface_theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/typography/measure.h"
#include "ui/view/view_metrics.h"
#include "ui/view/view_scope.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

// The suite imports its static QML modules once (window_header_test.cpp).

namespace tovrin {
namespace {

// Runs the event loop a fixed number of times, because handling one event can post another. A
// single pass could stop halfway through such a chain, while a fixed count cannot hang.
void settleTheme()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Edits a copy of the current theme settings and stores it as the new value, so a test names only
// the fields it changes and the others keep their values.
void setThemeProps(ProviderContainer &container, const std::function<void(ThemeProps &)> &change)
{
    container.notifier(themeSettingProvider).update([&change](ThemeProps props) {
        change(props);
        return props;
    });
}

// The setting's scale counts only while it is switched on, otherwise the platform's does, and the
// result is held between 0.8 and 1.4. So 2.0 from the setting gives 1.4, and with the setting off
// its 1.2 is ignored and the platform's 0.5 gives 0.8.
TEST(ThemeManagerTextScale, TheSettingWinsWhenOnAndEitherIsClamped)
{
    struct Case {
        const char *name;
        TextScale setting;
        double platform;
        double factor;
    };
    const Case cases[] = {
        {"setting above the range", TextScale{true, 2.0}, 1.0, 1.4},
        {"disabled on a small platform scale", TextScale{false, 1.2}, 0.5, 0.8},
        {"setting within the range", TextScale{true, 1.1}, 0.5, 1.1},
        {"disabled on a platform scale within the range", TextScale{false, 1.4}, 1.2, 1.2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh objects for each case, so no scale carries over. The container holds a pointer to
        // global and the manager uses the container, so this order of declaration destroys them
        // from the user back to the used.
        GlobalState global;
        ProviderContainer container{{globalStateProvider.overrideWithBuild(&global)}};
        ThemeManager manager(container);
        manager.setPlatformTextScale(c.platform);
        setThemeProps(container, [&c](ThemeProps &props) { props.textScale = c.setting; });
        EXPECT_DOUBLE_EQ(manager.textScale(), c.factor);
        // The manager must have put a measure into the global state by now; the next line
        // dereferences it.
        ASSERT_NE(global.measure, nullptr);
        EXPECT_DOUBLE_EQ(global.measure->textScale(), c.factor);
        EXPECT_DOUBLE_EQ(KitEnvironment::instance().textScale(), c.factor);
    }
    // The environment is shared by the whole process, so the last case's 1.2 would leak into later
    // tests.
    KitEnvironment::instance().setTextScaleFactor(1.0);
}

// The limit itself is still accepted: of a height of 800, thirty percent is 240, so 240 stays and
// 300 becomes 20. With no height yet, 0 is not above 0 and stays 0.
TEST(ThemeManagerMediaQuery, ATopInsetAboveThirtyPercentOfTheHeightBecomesTwenty)
{
    struct Case {
        double top;
        double height;
        double corrected;
    };
    const Case cases[] = {{300, 800, 20}, {200, 800, 200}, {240, 800, 240}, {0, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(appMediaTopInset(c.top, c.height), c.corrected) << c.top << " on " << c.height;
    }
}

/// The theme's QML layer on a container of the test's own, with a page
/// inside that reads the scopes.
class AppThemeScopesTest : public ::testing::Test {
protected:
    AppThemeScopesTest()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Has to come before the component is created, since the ThemeManager inside the QML needs
        // this container when it is built.
        ProviderScope::install(engine, container);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Tovrin.Manager
AppThemeScopes {
    manager: ThemeManager {}
    width: 1000
    height: 800
    Item { objectName: "page"; anchors.fill: parent }
})",
            QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        // ASSERT_NE cannot be used in a constructor, because it returns from the function with a
        // value-less return that only void functions allow.
        EXPECT_NE(root, nullptr) << component.errorString().toStdString();
        // The view size is reported only after the first frame, so the tests would otherwise start
        // without one.
        settleTheme();
    }
    ~AppThemeScopesTest() override
    {
        // The item tree goes first, so that the resets below come after the objects that write
        // these values. The environment is shared by the process and would carry them into other
        // tests.
        root.reset();
        KitEnvironment::instance().setMobileView(false);
        KitEnvironment::instance().setTextScaleFactor(1.0);
    }
    AppThemeScopesTest(const AppThemeScopesTest &) = delete;
    AppThemeScopesTest &operator=(const AppThemeScopesTest &) = delete;

    [[nodiscard]] QQuickItem *page() const { return root->findChild<QQuickItem *>(QStringLiteral("page")); }
    // The host is not in the test's own QML: AppThemeScopes brings it along under this object
    // name. The result is null when there is none.
    [[nodiscard]] LiquidGlassHost *host() const
    {
        return root->findChild<LiquidGlassHost *>(QStringLiteral("appLiquidGlassHost"));
    }

    // The order of these fields matters: destruction runs backwards, so the items go before their
    // engine, the engine before the container it was given, and the container before the state it
    // points to.
    GlobalState global;
    ProviderContainer container{{globalStateProvider.overrideWithBuild(&global)}};
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
};

// Width decides between desktop and mobile, and the window controls take up room only on a desktop
// from version 11: 78 by 32 there, nothing on version 10 or at a width of 500.
TEST_F(AppThemeScopesTest, TheLayoutsSizeBecomesTheViewAndItsLayout)
{
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(container.read(viewSizeProvider), QSizeF(1000, 800)) << "reported after the first frame";
    EXPECT_EQ(ViewScope::of(page())->size(), QSizeF(1000, 800));
    EXPECT_FALSE(ViewScope::isMobileOf(page(), false));
    EXPECT_FALSE(KitEnvironment::instance().isMobileView());

    struct Case {
        const char *name;
        double width;
        std::int64_t version;
        bool mobile;
        QSizeF controls;
    };
    const Case cases[] = {
        {"desktop from version 11", 1000, 11, false, QSizeF(78, 32)},
        {"desktop before version 11", 1000, 10, false, QSizeF(0, 0)},
        {"mobile from version 11", 500, 11, true, QSizeF(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both inputs are set before settling, because the new width reaches the view size
        // provider only through the event loop.
        container.notifier(versionProvider).set(c.version);
        root->setWidth(c.width);
        settleTheme();
        EXPECT_EQ(ViewScope::isMobileOf(page(), false), c.mobile);
        EXPECT_EQ(KitEnvironment::instance().isMobileView(), c.mobile);
        EXPECT_EQ(ViewScope::windowControlsOf(page()), c.controls);
    }
}

// Same rule as appMediaTopInset(), here with the root's height of 800: 300 is above 240 and
// becomes 20, 200 is kept. Padding and view padding must agree.
TEST_F(AppThemeScopesTest, TheTopInsetIsCorrectedAgainstTheViewsHeight)
{
    for (const auto &[reported, kept] : {std::pair{300.0, 20.0}, std::pair{200.0, 200.0}}) {
        root->setProperty("reportedTopInset", reported);
        EXPECT_DOUBLE_EQ(ViewMetrics::of(page()).padding.top(), kept) << reported;
        EXPECT_DOUBLE_EQ(ViewMetrics::of(page()).viewPadding.top(), kept) << reported;
    }
}

// Switching the glass off has to reach both the scope that items read and the host. The quality is
// compared only while glass is on, since it has no meaning otherwise.
TEST_F(AppThemeScopesTest, TheGlassModeSetsTheScopeAndTheHost)
{
    struct Case {
        LiquidGlassMode mode;
        bool on;
        LiquidGlassQuality quality;
    };
    const Case cases[] = {
        {LiquidGlassMode::standard, true, LiquidGlassQuality::standard},
        {LiquidGlassMode::ultra, true, LiquidGlassQuality::ultra},
        {LiquidGlassMode::none, false, LiquidGlassQuality::standard},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        setThemeProps(container, [&c](ThemeProps &props) { props.liquidGlass = c.mode; });
        EXPECT_EQ(liquidGlassSettingOf(c.mode), (LiquidGlassSetting{c.on, c.quality}));
        EXPECT_EQ(LiquidGlassScope::of(page()), c.on);
        if (c.on) {
            EXPECT_EQ(LiquidGlassScope::qualityOf(page()), c.quality);
        }
        ASSERT_NE(host(), nullptr);
        EXPECT_EQ(host()->active(), c.on);
    }
}

// 1.2 lies within the allowed range, so it arrives unclamped.
TEST_F(AppThemeScopesTest, TheTextScaleReachesTheMeasure)
{
    setThemeProps(container, [](ThemeProps &props) { props.textScale = TextScale{true, 1.2}; });
    EXPECT_DOUBLE_EQ(MeasureScope::of(page()).textScale(), 1.2);
}

/// The themes of a container whose schemes come from the kit's builder.
class WatchAppThemeTest : public ::testing::Test {
protected:
    // The schemes are kept outside the container and would survive it. Clearing before and after
    // makes each test build its own and leaves none behind.
    WatchAppThemeTest() { colorSchemes().clear(); }
    ~WatchAppThemeTest() override { colorSchemes().clear(); }
    WatchAppThemeTest(const WatchAppThemeTest &) = delete;
    WatchAppThemeTest &operator=(const WatchAppThemeTest &) = delete;

    ProviderContainer container{{colorSchemeBuilderProvider.overrideWithBuild(
        std::shared_ptr<ColorSchemeBuilder>(std::make_shared<KitColorSchemeBuilder>()))}};
};

// Compares pointers, not contents: reading again with equal inputs must return the very same
// object, so that users can tell by identity that nothing changed.
TEST_F(WatchAppThemeTest, EqualInputsGiveTheSameThemeAndAFontChangeANewOne)
{
    const std::shared_ptr<const AppTheme> first = watchAppTheme(container, Brightness::light);
    EXPECT_EQ(watchAppTheme(container, Brightness::light).get(), first.get());
    const std::shared_ptr<const AppTheme> dark = watchAppTheme(container, Brightness::dark);
    EXPECT_NE(dark.get(), first.get());
    // Reading the dark theme in between must not push out the light one.
    EXPECT_EQ(watchAppTheme(container, Brightness::light).get(), first.get()) << "one theme per brightness";

    setThemeProps(container, [](ThemeProps &props) { props.fontFamily = QStringLiteral("JetBrainsMono"); });
    const std::shared_ptr<const AppTheme> mono = watchAppTheme(container, Brightness::light);
    EXPECT_NE(mono.get(), first.get());
    EXPECT_EQ(mono->fontFamily, QStringLiteral("JetBrainsMono"));
    // The theme object is new but its colour data is equal, so a font change alone causes no
    // change of colours.
    EXPECT_EQ(mono->data, first->data) << "the font changes no colour";
    EXPECT_EQ(watchAppTheme(container, Brightness::light).get(), mono.get());
}

// While an AppThemeFollow lives, the mode decides: system takes the platform's brightness, and
// light or dark override it, here against a dark platform.
TEST_F(WatchAppThemeTest, TheKitsThemeFollowsTheModeAndThePlatformsBrightness)
{
    // The controller is shared by the process, so its theme is saved here and restored in the last
    // line.
    const ThemeData before = ThemeController::instance().theme();
    container.notifier(systemBrightnessProvider).set(Brightness::dark);
    {
        AppThemeFollow follow(container);
        EXPECT_TRUE(ThemeController::instance().dark()) << "the system mode follows the platform";
        setThemeProps(container, [](ThemeProps &props) { props.themeMode = ThemeMode::light; });
        EXPECT_FALSE(ThemeController::instance().dark());
        EXPECT_EQ(ThemeController::instance().theme(), watchAppTheme(container, Brightness::light)->data);
        setThemeProps(container, [](ThemeProps &props) { props.themeMode = ThemeMode::dark; });
        EXPECT_TRUE(ThemeController::instance().dark());
    }
    // The controller was left dark, so asking for light now would show up if the ended follow were
    // still listening.
    setThemeProps(container, [](ThemeProps &props) { props.themeMode = ThemeMode::light; });
    EXPECT_TRUE(ThemeController::instance().dark()) << "an ended follow changes nothing";
    ThemeController::instance().setTheme(before);
}

// Without pure black, raised surfaces get an elevated version of the dark scheme. With it the base
// turns darker, so the unchanged dark scheme already serves as the raised one. A light theme has
// none.
TEST_F(WatchAppThemeTest, DarkThemesRaiseSurfacesFromTheSchemeWithoutPureBlack)
{
    const std::shared_ptr<const AppTheme> plain = watchAppTheme(container, Brightness::dark);
    // The reference scheme is read straight from the provider, independent of the pure black
    // setting that changes below.
    const ColorScheme &scheme
        = kitColorScheme(container.read(genColorSchemeProvider(GenColorSchemeKey{Brightness::dark, std::nullopt})));
    ASSERT_TRUE(plain->data.elevatedColorScheme.has_value());
    EXPECT_EQ(plain->data.elevatedColorScheme->scheme, ElevatedSurfaceExt::elevated(scheme));

    setThemeProps(container, [](ThemeProps &props) { props.pureBlack = true; });
    const std::shared_ptr<const AppTheme> black = watchAppTheme(container, Brightness::dark);
    EXPECT_NE(black->data.colorScheme, plain->data.colorScheme);
    ASSERT_TRUE(black->data.elevatedColorScheme.has_value());
    EXPECT_EQ(black->data.elevatedColorScheme->scheme, scheme) << "the scheme without pure black";
    EXPECT_FALSE(watchAppTheme(container, Brightness::light)->data.elevatedColorScheme.has_value());
}

// Back points along the reading direction and has to flip in right-to-left layouts, while a close
// glyph has no direction.
TEST_F(WatchAppThemeTest, TheBackGlyphMirrorsAndTheCloseGlyphDoesNot)
{
    const std::shared_ptr<const AppTheme> theme = watchAppTheme(container, Brightness::light);
    ASSERT_NE(theme->backButtonIcon, nullptr);
    ASSERT_NE(theme->closeButtonIcon, nullptr);
    EXPECT_TRUE(theme->backButtonIcon->mirror);
    EXPECT_FALSE(theme->closeButtonIcon->mirror);
    for (const FontPlatform platform : {FontPlatform::macOS, FontPlatform::linux, FontPlatform::windows}) {
        EXPECT_TRUE(appBackButtonIcon(platform).mirror);
    }
    // Compares addresses, so the two platforms must return separate icon objects.
    EXPECT_NE(&appBackButtonIcon(FontPlatform::macOS), &appBackButtonIcon(FontPlatform::linux))
        << "a chevron on Apple's platforms, an arrow elsewhere";
}

// Changes made before the event loop runs are merged: en_GB is loaded and replaced without being
// reported, and listeners hear of zh_CN once.
TEST(LocaleManagerTest, TwoQuickLanguageChangesSetTheLoadedLocaleOnceToTheLast)
{
    loadStartupLocalizations(QStringLiteral("en"));
    ProviderContainer container;
    LocaleManager manager(container);
    settleTheme();
    EXPECT_EQ(container.read(loadedLocaleProvider), QLocale(QStringLiteral("en")));
    QList<std::optional<QLocale>> reported;
    // Kept in a named variable so that the subscription lasts until the end of the test.
    const ProviderSubscription subscription = container.listen(
        loadedLocaleProvider, [&reported](const std::optional<QLocale> &locale) { reported.append(locale); });
    (void)AppLocalizations::load(Locale::fromLanguageTag(QStringLiteral("en_GB")));
    (void)AppLocalizations::load(Locale::fromLanguageTag(QStringLiteral("zh_CN")));
    EXPECT_TRUE(reported.isEmpty()) << "only after the next frame";
    settleTheme();
    EXPECT_EQ(reported, (QList<std::optional<QLocale>>{QLocale(QStringLiteral("zh_CN"))}));
    // The current catalogue is shared by the process; English is restored for the tests that
    // follow.
    loadStartupLocalizations(QStringLiteral("en"));
    settleTheme();
}

// The catalogue is switched as soon as the setting is written, so name and text are checked before
// settling. Only the loaded locale provider lags behind.
TEST(LocaleManagerTest, AChangedLanguageSettingLoadsItsCatalogueWithoutARestart)
{
    loadStartupLocalizations(QStringLiteral("en"));
    ProviderContainer container;
    LocaleManager manager(container);
    const auto setLocale = [&container](const std::optional<QString> &locale) {
        AppSettingProps props = container.read(appSettingProvider);
        props.locale = locale;
        container.notifier(appSettingProvider).set(props);
    };
    // Starts from English, so the first step is a real change; the third returns to a language
    // loaded before.
    const struct {
        std::optional<QString> setting;
        const char *loaded;
        const char *text;
    } steps[] = {
        {QStringLiteral("zh_CN"), "zh_CN", "退出时最小化"},
        {QStringLiteral("en"), "en", "Minimize on exit"},
        {QStringLiteral("zh_CN"), "zh_CN", "退出时最小化"},
    };
    for (const auto &step : steps) {
        setLocale(step.setting);
        EXPECT_EQ(AppLocalizations::currentLocaleName(), QString::fromLatin1(step.loaded));
        // The expected text is decoded as UTF-8 because it contains Chinese characters, which
        // Latin-1 would garble; the locale names are plain ASCII.
        EXPECT_EQ(currentAppLocalizations().minimizeOnExit(), QString::fromUtf8(step.text));
        settleTheme();
        EXPECT_EQ(container.read(loadedLocaleProvider), QLocale(QString::fromLatin1(step.loaded)));
    }
    loadStartupLocalizations(QStringLiteral("en"));
    settleTheme();
}

} // namespace
} // namespace tovrin
