/*
 * Loads NullStatus and NullStatusSwitcher into small QML scenes, finds their parts by object name
 * and compares sizes, delays and fade progress with fixed numbers. The layout tests render one
 * frame and read the result. The switcher tests set isLoading, isSearching and isEmpty on the root
 * and watch which layer is shown. Where a fade has to be followed through time, a
 * ManualAnimationDriver moves the clock. The reduced-motion flag lives in the Motion singleton and
 * outlasts a scene, so every switcher test sets it before building its own.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/env/kit_localizations.h"
#include "ui/env/motion.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

TEST(NullStatusQml, CompactBelowAWindowHeightOf560)
{
    // The two heights sit on either side of the switch: 559 gives the compact 120 illustration
    // with a gap of 12, while 560 itself already gets 160 and 16.
    const std::tuple<int, double, double> cases[] = {{559, 120, 12}, {560, 160, 16}};
    for (const auto &[height, size, gap] : cases) {
        QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
NullStatus { title: "Nothing here"; illustration: NullStatusIllustration.Rules }
)",
            {400, height});
        ASSERT_TRUE(scene.ok());
        (void)scene.grab();
        EXPECT_EQ(test::findItem(scene.root(), "illustration")->property("size").toDouble(), size) << height;
        EXPECT_EQ(test::findItem(scene.root(), "illustrationGap")->height(), gap) << height;
        EXPECT_EQ(test::findItem(scene.root(), "illustration")->property("illustration").toInt(), 5);
    }
}

TEST(NullStatusQml, EntranceDelaysAndPlacement)
{
    // Three variants stand side by side at the same size, so differences in delay and visibility
    // come from the title, description and action alone.
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Row {
    NullStatus { objectName: "titleOnly"; width: 400; height: 700; title: "" }
    NullStatus { objectName: "withAction"; width: 400; height: 700; title: "T"; action: Rectangle { implicitWidth: 80; implicitHeight: 36 } }
    NullStatus { objectName: "withBoth"; width: 400; height: 700; title: "T"; description: "D"; action: Rectangle { implicitWidth: 80; implicitHeight: 36 } }
}
)",
        {1200, 700});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    auto *titleOnly = qobject_cast<QQuickItem *>(scene.find("titleOnly"));
    // Each part enters 60 ms after the one before it: the illustration at 0, the title at 60, then
    // whichever of description and action is there.
    EXPECT_EQ(test::findItem(titleOnly, "enterIllustration")->property("delay").toInt(), 0);
    EXPECT_EQ(test::findItem(titleOnly, "enterTitle")->property("delay").toInt(), 60);
    EXPECT_FALSE(test::findItem(titleOnly, "enterDescription")->isVisible());
    EXPECT_FALSE(test::findItem(titleOnly, "enterAction")->isVisible());
    // An empty title still takes a line.
    EXPECT_GT(test::findItem(titleOnly, "nullStatusTitle")->height(), 10);
    auto *withAction = qobject_cast<QQuickItem *>(scene.find("withAction"));
    EXPECT_TRUE(test::findItem(withAction, "enterAction")->isVisible());
    // With no description the action takes its turn, so it starts at 120 instead of the 180
    // expected further down.
    EXPECT_EQ(test::findItem(withAction, "enterAction")->property("delay").toInt(), 120);
    auto *withBoth = qobject_cast<QQuickItem *>(scene.find("withBoth"));
    EXPECT_EQ(test::findItem(withBoth, "enterDescription")->property("delay").toInt(), 120);
    EXPECT_EQ(test::findItem(withBoth, "enterAction")->property("delay").toInt(), 180);
    // 40 % of the free height above the block, centred across, at most 320 wide.
    QQuickItem *scroll = test::findItem(withBoth, "nullStatusScroll");
    // For example, a block 300 high leaves 400 free and starts at 160.
    EXPECT_NEAR(scroll->y(), (700 - scroll->height()) * 0.4, 0.5);
    QQuickItem *column = test::findItem(withBoth, "nullStatusColumn");
    // The item is 400 wide, so the capped column leaves (400 - 320) / 2 = 40 on each side.
    EXPECT_EQ(column->width(), 320);
    EXPECT_EQ(column->x(), 40);
}

namespace {

// Starts out loading. contentBuilt counts how often the child component is completed, which shows
// both a build that comes too early and a needless rebuild.
const QByteArray switcherScene = R"(
import QtQuick
import Tovrin.Ui
NullStatusSwitcher {
    id: switcher
    objectName: "switcher"
    property int contentBuilt: 0
    isLoading: true
    child: Component { Rectangle { color: "red"; Component.onCompleted: switcher.contentBuilt++ } }
    empty: Component { NullStatus { objectName: "pageEmpty"; title: "Empty" } }
}
)";

// A layer's progress is 0 when hidden and 1 when fully shown. The name must belong to an item in
// the scene, even for a layer that shows nothing yet.
double progressOf(QmlScene &scene, const char *layer)
{
    return test::findItem(scene.root(), layer)->property("progress").toDouble();
}

} // namespace

TEST(NullStatusSwitcherQml, FirstLoadIsBlankThenContentWithoutAFade)
{
    ManualAnimationDriver driver;
    Motion::instance().setReducedMotion(false);
    QmlScene scene(switcherScene, {400, 600});
    ASSERT_TRUE(scene.ok());
    QObject *switcher = scene.root();
    EXPECT_EQ(switcher->property("contentBuilt").toInt(), 0);
    EXPECT_EQ(progressOf(scene, "contentLayer"), 0);
    EXPECT_EQ(progressOf(scene, "emptyLayer"), 0);
    // The clock isn't advanced after this, so content at progress 1 proves a switch without a
    // fade.
    switcher->setProperty("isLoading", false);
    EXPECT_EQ(switcher->property("contentBuilt").toInt(), 1);
    EXPECT_EQ(progressOf(scene, "contentLayer"), 1);
    // A later reload keeps the content.
    switcher->setProperty("isLoading", true);
    EXPECT_EQ(progressOf(scene, "contentLayer"), 1);
    EXPECT_EQ(switcher->property("contentBuilt").toInt(), 1);
}

TEST(NullStatusSwitcherQml, EmptyWhileSearchingCrossFadesToNoResults)
{
    ManualAnimationDriver driver;
    Motion::instance().setReducedMotion(false);
    QmlScene scene(switcherScene, {400, 600});
    ASSERT_TRUE(scene.ok());
    QObject *switcher = scene.root();
    switcher->setProperty("isLoading", false);
    switcher->setProperty("isSearching", true); // not empty: still the content
    EXPECT_EQ(progressOf(scene, "contentLayer"), 1);
    switcher->setProperty("isEmpty", true);
    // At 100 ms both layers are partway: the 150 ms fade out isn't over and the 300 ms fade in has
    // begun.
    driver.advanceBy(100);
    EXPECT_GT(progressOf(scene, "contentLayer"), 0);
    EXPECT_GT(progressOf(scene, "noResultsLayer"), 0);
    EXPECT_LT(progressOf(scene, "noResultsLayer"), 1);
    driver.advanceBy(60);
    EXPECT_EQ(progressOf(scene, "contentLayer"), 0); // out in 150 ms
    // 100 + 60 + 150 = 310 ms since the switch, just past the 300 ms fade in.
    driver.advanceBy(150);
    EXPECT_EQ(progressOf(scene, "noResultsLayer"), 1); // in over 300 ms
    QQuickItem *noResults = test::findItem(scene.root(), "noResults");
    ASSERT_NE(noResults, nullptr);
    EXPECT_EQ(noResults->property("title").toString(), UiLocalizations::instance().noSearchResults());
    EXPECT_EQ(noResults->property("illustration").toInt(), 19); // search
    // Clearing the query, still empty: the page's own empty state.
    switcher->setProperty("isSearching", false);
    // Long enough for both the fade out and the fade in.
    driver.advanceBy(310);
    EXPECT_EQ(progressOf(scene, "emptyLayer"), 1);
    EXPECT_EQ(progressOf(scene, "noResultsLayer"), 0);
    EXPECT_NE(test::findItem(scene.root(), "pageEmpty"), nullptr);
}

TEST(NullStatusSwitcherQml, ReducedMotionSwitchesAtOnce)
{
    Motion::instance().setReducedMotion(true);
    QmlScene scene(switcherScene, {400, 600});
    ASSERT_TRUE(scene.ok());
    QObject *switcher = scene.root();
    switcher->setProperty("isLoading", false);
    switcher->setProperty("isEmpty", true);
    EXPECT_EQ(progressOf(scene, "emptyLayer"), 1);
    EXPECT_EQ(progressOf(scene, "contentLayer"), 0);
    // Puts the shared flag back for tests that run later in the same process.
    Motion::instance().setReducedMotion(false);
}
