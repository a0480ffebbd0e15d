/*
 * Drives ThemeCrossFade through real theme changes and reads the result from rendered pixels. The
 * scene is a single rectangle, white in light and black in dark, so the grey at its centre shows
 * how much of the old picture still covers the new look. seek() puts a fade at a fixed point,
 * which keeps the colour checks independent of the clock. The theme controller, the motion setting
 * and the application state source are shared by the process, so the fixture restores them after
 * each test.
 */
#include "qml_scene.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/env/motion.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme_cross_fade/theme_cross_fade.h"

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

ColorScheme fadeScheme(Brightness b)
{
    return seededColorScheme(b, QColor::fromRgba(0xFF3A7BD5));
}

class ThemeCrossFadeTest : public ::testing::Test {
protected:
    // The light scheme is set before the scene exists, so building it starts no fade and the first
    // grab renders a plain white look.
    void SetUp() override
    {
        saved_ = ThemeController::instance().theme();
        ThemeController::instance().setColorScheme(fadeScheme(Brightness::light));
        ThemeCrossFade::setApplicationStateSource([this] { return state_; });
        scene_ = std::make_unique<QmlScene>(R"(
import QtQuick
import Tovrin.Ui
Item {
    ThemeCrossFade {
        objectName: "fade"
        anchors.fill: parent
        Rectangle { anchors.fill: parent; color: Theme.dark ? "black" : "white" }
    }
}
)",
            QSize(200, 120));
        fade_ = qobject_cast<ThemeCrossFade *>(scene_->find("fade"));
        ASSERT_NE(fade_, nullptr);
        (void)scene_->grab();
    }

    // The scene goes first, while the state source it may ask is still in place; that source
    // captures this fixture and must not outlive it.
    void TearDown() override
    {
        scene_.reset();
        ThemeCrossFade::setApplicationStateSource({});
        Motion::instance().setReducedMotion(false);
        ThemeController::instance().setTheme(saved_);
    }

    QColor middle()
    {
        // The image is in device pixels: at a ratio of 2 the centre (100, 60) is pixel (200, 120).
        const QImage image = scene_->grab();
        const double dpr = image.devicePixelRatio();
        return image.pixelColor(int(100 * dpr), int(60 * dpr));
    }

    ThemeData saved_;
    // Read through the source set in SetUp, so a test changes the reported state by assigning
    // here.
    Qt::ApplicationState state_ = Qt::ApplicationActive;
    std::unique_ptr<QmlScene> scene_;
    ThemeCrossFade *fade_ = nullptr;
};

} // namespace

TEST_F(ThemeCrossFadeTest, TheOldLookFadesOutOverTheNew)
{
    EXPECT_EQ(middle(), QColor(Qt::white));
    ThemeController::instance().setColorScheme(fadeScheme(Brightness::dark));
    ASSERT_TRUE(fade_->fading());
    fade_->seek(0);
    // At 0 the picture of the old look covers the black that already lies below.
    EXPECT_TRUE(tovrin::test::near(middle(), QColor(Qt::white), 3));
    fade_->seek(0.5);
    EXPECT_TRUE(tovrin::test::near(middle(), QColor(128, 128, 128), 31)) << middle().name().toStdString();

    // A second change pictures the mixed look and starts again.
    ThemeController::instance().setColorScheme(fadeScheme(Brightness::light));
    // Grey at 0 proves that the new picture was taken from the half-faded look; a picture of
    // either plain theme would be white or black.
    fade_->seek(0);
    EXPECT_TRUE(tovrin::test::near(middle(), QColor(128, 128, 128), 31)) << middle().name().toStdString();
    fade_->seek(1);
    EXPECT_EQ(middle(), QColor(Qt::white));
}

TEST_F(ThemeCrossFadeTest, TheFadeEndsAndDropsItsPicture)
{
    ThemeController::instance().setColorScheme(fadeScheme(Brightness::dark));
    ASSERT_TRUE(fade_->fading());
    EXPECT_TRUE(tovrin::test::waitFor([&] { return !fade_->fading(); }));
    EXPECT_EQ(middle(), QColor(Qt::black));
}

TEST_F(ThemeCrossFadeTest, NoFadeWhereNoneIsWanted)
{
    // An equal theme notifies nobody.
    ThemeController::instance().setColorScheme(fadeScheme(Brightness::light));
    EXPECT_FALSE(fade_->fading());

    Motion::instance().setReducedMotion(true);
    ThemeController::instance().setColorScheme(fadeScheme(Brightness::dark));
    EXPECT_FALSE(fade_->fading());
    EXPECT_EQ(middle(), QColor(Qt::black));
    Motion::instance().setReducedMotion(false);

    // Each pass flips the brightness, since an equal theme would notify nobody and the check would
    // pass without testing the state.
    for (Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
        state_ = state;
        ThemeController::instance().setColorScheme(
            fadeScheme(ThemeController::instance().dark() ? Brightness::light : Brightness::dark));
        EXPECT_FALSE(fade_->fading()) << state;
    }
}

TEST_F(ThemeCrossFadeTest, AResizeHidesThePicture)
{
    ThemeController::instance().setColorScheme(fadeScheme(Brightness::dark));
    ASSERT_TRUE(fade_->fading());
    fade_->seek(0.2);
    EXPECT_GT(middle().red(), 150);
    scene_->view().resize(220, 130);
    // The new size reaches the item through the event loop, so the test waits for it before
    // looking at the picture.
    EXPECT_TRUE(tovrin::test::waitFor([&] { return fade_->width() == 220; }));
    EXPECT_EQ(fade_->snapshotOpacity(), 0);
    EXPECT_EQ(middle(), QColor(Qt::black));
    EXPECT_TRUE(fade_->fading()); // still dropped only when the fade ends
}
