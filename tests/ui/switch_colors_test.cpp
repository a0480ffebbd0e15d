#include "ui/color/seeded_color_scheme.h"
#include "ui/theme/switch_colors.h"
#include "ui/theme/theme_controller.h"

#include "qml_scene.h"
#include "support/item_lookup.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

/// The seed without a desktop accent: the brand's own blue.
constexpr QRgb brandSeed = 0xFF1F5EFF;

// On and off must differ by more than the knob's place: the tracks keep
// 3:1 in light and dark, for the brand's seed in every style and for seeds
// that sit near the off track's tone (a pale yellow, a mid grey).
TEST(SwitchColorsTest, OnAndOffTracksDifferByThreeToOne)
{
    const struct {
        const char *name;
        QRgb seed;
        ColorStyle style;
    } seeds[] = {
        {"brand vivid", brandSeed, ColorStyle::vivid},
        {"brand tinted", brandSeed, ColorStyle::tinted},
        {"brand soft", brandSeed, ColorStyle::soft},
        {"brand monochrome", brandSeed, ColorStyle::monochrome},
        {"pale yellow", 0xFFFFF176, ColorStyle::vivid},
        {"mid grey", 0xFF808080, ColorStyle::vivid},
        {"near black", 0xFF101010, ColorStyle::vivid},
    };
    for (const auto &row : seeds) {
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            const ColorScheme scheme = seededColorScheme(brightness, QColor::fromRgba(row.seed), row.style);
            const SwitchColors colors = switchColors(scheme);
            const char *mode = brightness == Brightness::dark ? "dark" : "light";
            EXPECT_GE(contrastRatio(colors.trackOn, colors.trackOff), minimumSwitchTrackContrast)
                << row.name << ' ' << mode << ": " << colors.trackOn.name().toStdString() << " on "
                << colors.trackOff.name().toStdString();
            EXPECT_EQ(colors.trackOff, scheme.surfaceContainerHighest()) << row.name << ' ' << mode;
            EXPECT_EQ(colors.handleOn, scheme.onPrimary()) << row.name << ' ' << mode;
        }
    }
}

// Where the primary colour already stands apart it is the on track itself.
TEST(SwitchColorsTest, TheBrandsLightPrimaryIsTheOnTrackUnchanged)
{
    const ColorScheme light = seededColorScheme(Brightness::light, QColor::fromRgba(brandSeed));
    EXPECT_EQ(switchColors(light).trackOn, light.primary());
    EXPECT_EQ(light.primary(), QColor::fromRgba(brandSeed)) << "the seed is the brand's own";
}

TEST(SwitchColorsTest, ContrastRatiosAreWcags)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

// The kit's switch draws the theme's colours, not the desktop palette's
// grey: its track follows the value in both brightnesses.
TEST(SwitchColorsTest, TheKitSwitchDrawsTheThemesTracks)
{
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        ThemeController::instance().setColorScheme(seededColorScheme(brightness, QColor::fromRgba(brandSeed)));
        test::QmlScene scene(QByteArray(R"(
import QtQuick
import Tovrin.Ui
Item {
    CommonSwitch { objectName: "on"; checked: true }
    CommonSwitch { objectName: "off"; y: 40; checked: false }
}
)"),
            {120, 80});
        ASSERT_TRUE(scene.ok());
        const SwitchColors colors = switchColors(ThemeController::instance().theme().colorScheme);
        QQuickItem *onTrack = test::findItem(qobject_cast<QQuickItem *>(scene.find("on")), "switchTrack");
        QQuickItem *offTrack = test::findItem(qobject_cast<QQuickItem *>(scene.find("off")), "switchTrack");
        ASSERT_NE(onTrack, nullptr);
        ASSERT_NE(offTrack, nullptr);
        EXPECT_EQ(onTrack->property("color").value<QColor>(), colors.trackOn);
        EXPECT_EQ(offTrack->property("color").value<QColor>(), colors.trackOff);
    }
    ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, QColor::fromRgba(brandSeed)));
}

} // namespace
} // namespace tovrin
