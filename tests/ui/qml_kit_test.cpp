/*
 * Loads small QML scenes and checks what the kit's types hand to QML: surface tiers, shape
 * painting, motion durations, text settings, route state and localized strings. Most tests find
 * items by object name and read properties that the snippet binds to the value under test, so a
 * later change also proves that the binding follows. Two tests grab the scene and compare pixels
 * instead. Motion and the theme controller are shared by the whole process, so tests that change
 * them put them back at the end.
 */
#include "qml_scene.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/env/motion.h"
#include "ui/shape/shape_box.h"
#include "ui/surface/surface_level.h"
#include "ui/theme/theme_controller.h"

#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

// Traces the tier down the tree: the root has no scope around it and reads 0, the outer scope sets
// 1, and the nested scope binds to the raised level, 1 + 1 = 2, which the deepest item reads.
TEST(SurfaceScopeQml, TierIsPageByDefaultAndNestedScopesRaiseIt)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    objectName: "root"
    property int level: SurfaceScope.level
    SurfaceScope {
        objectName: "outer"
        level: SurfaceLevel.Card
        Item {
            objectName: "inner"
            property int level: SurfaceScope.level
            property int raised: SurfaceScope.raisedLevel
        }
        SurfaceScope {
            objectName: "nested"
            level: SurfaceScope.raisedLevel
            Item { objectName: "deep"; property int level: SurfaceScope.level }
        }
    }
}
)");
    ASSERT_TRUE(scene.ok());
    QObject *root = scene.root();
    QObject *outer = scene.find("outer");
    auto *inner = qobject_cast<QQuickItem *>(scene.find("inner"));
    QObject *deep = scene.find("deep");
    EXPECT_EQ(root->property("level").toInt(), 0);
    EXPECT_EQ(inner->property("level").toInt(), 1);
    EXPECT_EQ(inner->property("raised").toInt(), 2);
    EXPECT_EQ(deep->property("level").toInt(), 2);

    // Bindings follow a change of the outer scope, all the way down.
    outer->setProperty("level", 2);
    // With the outer scope at 2 its raised level becomes 3, and the nested scope passes that on to
    // the deepest item.
    EXPECT_EQ(inner->property("level").toInt(), 2);
    EXPECT_EQ(deep->property("level").toInt(), 3);

    // And a move out of the scope.
    inner->setParentItem(scene.root());
    EXPECT_EQ(inner->property("level").toInt(), 0);
}

TEST(SurfaceScopeQml, GrabShowsTheTierColours)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: SurfaceScope.color
    SurfaceBox {
        x: 100; width: 100; height: 120
        SurfaceBox { x: 50; width: 50; height: 60 }
    }
}
)");
    ASSERT_TRUE(scene.ok());
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    const QImage image = scene.grab();
    ASSERT_FALSE(image.isNull());
    const double dpr = image.devicePixelRatio();
    // Takes scene coordinates and scales them, since the grabbed image is in device pixels: at a
    // ratio of 2, (110, 100) reads pixel (220, 200).
    const auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    // The first point lies left of both boxes, the second in the outer box below the 60 high inner
    // one, and the third in the inner box, which spans x 150 to 200.
    EXPECT_TRUE(test::near(at(10, 10), SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme)));
    EXPECT_TRUE(test::near(at(110, 100), SurfaceLevelExt::colorOf(SurfaceLevel::card, scheme)));
    EXPECT_TRUE(test::near(at(170, 30), SurfaceLevelExt::colorOf(SurfaceLevel::block, scheme)));
}

TEST(ShapeBoxQml, DrawsOnlyWhatShowsAndRepaintsWhenItShowsAgain)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "#ff0000"
    ShapeBox { objectName: "box"; x: 20; y: 20; width: 160; height: 80; topRadius: 20; bottomRadius: 20 }
}
)");
    ASSERT_TRUE(scene.ok());
    auto *box = qobject_cast<ShapeBox *>(scene.find(QStringLiteral("box")));
    ASSERT_NE(box, nullptr);
    // The box covers x 20 to 180 and y 20 to 100, so (100, 60) is its middle. Every call grabs
    // afresh, so a missed repaint would show as the old colour.
    const auto centre = [&] {
        const QImage image = scene.grab();
        const double dpr = image.devicePixelRatio();
        return image.pixelColor(int(100 * dpr), int(60 * dpr));
    };
    // Row 21 is inside a 2 wide ring along the top edge, and x 100 is well clear of the rounded
    // corners.
    const auto ring = [&] {
        const QImage image = scene.grab();
        const double dpr = image.devicePixelRatio();
        return image.pixelColor(int(100 * dpr), int(21 * dpr));
    };
    EXPECT_FALSE(box->paintsAnything());
    EXPECT_TRUE(test::near(centre(), QColor(0xff, 0, 0)));
    box->setColor(QColor(0, 0, 0xff));
    EXPECT_TRUE(box->paintsAnything());
    EXPECT_TRUE(test::near(centre(), QColor(0, 0, 0xff)));
    // The blue already painted has to go again, not merely stop being updated.
    box->setColor(Qt::transparent);
    EXPECT_TRUE(test::near(centre(), QColor(0xff, 0, 0)));
    // A ring shows without a fill; a transparent ring is nothing.
    box->setBorderWidth(2);
    EXPECT_FALSE(box->paintsAnything());
    box->setBorderColor(QColor(0, 0xff, 0));
    EXPECT_TRUE(box->paintsAnything());
    EXPECT_TRUE(test::near(ring(), QColor(0, 0xff, 0)));
    EXPECT_TRUE(test::near(centre(), QColor(0xff, 0, 0)));
}

TEST(ThemeController, EqualThemeNotifiesNobody)
{
    ThemeController &controller = ThemeController::instance();
    // A copy, since it is compared during the change and restored at the end.
    const ThemeData before = controller.theme();
    int about = 0;
    int changed = 0;
    const auto a = QObject::connect(&controller, &ThemeController::aboutToChange, [&] {
        ++about;
        // Holds only while the test makes a single real change; a second one would find the
        // counter already at 1.
        EXPECT_EQ(changed, 0); // before the new theme is in
        EXPECT_EQ(controller.theme(), before);
    });
    const auto c = QObject::connect(&controller, &ThemeController::themeChanged, [&] { ++changed; });
    controller.setTheme(before);
    EXPECT_EQ(about, 0);
    EXPECT_EQ(changed, 0);

    const ColorScheme dark = seededColorScheme(Brightness::dark, QColor::fromRgba(0xFF1F5EFF));
    controller.setColorScheme(dark);
    EXPECT_EQ(about, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(controller.dark());
    EXPECT_EQ(controller.colors()->surface(), dark.surface());
    // Setting the same scheme again is no change, so the count stays at 1.
    controller.setColorScheme(dark);
    EXPECT_EQ(changed, 1);

    // Disconnect before restoring the theme: the restore is a real change and would trip the check
    // in the first handler. The handlers also hold references to locals, while the controller
    // outlives this test.
    QObject::disconnect(a);
    QObject::disconnect(c);
    controller.setTheme(before);
}

TEST(MotionQml, ReducedMotionGivesZeroDurations)
{
    // Set explicitly, so the first readings do not depend on what an earlier test left behind. In
    // the snippet, the comma expression reads the flag first, which makes the binding run again
    // when it flips; its value is that of the duration call.
    Motion::instance().setReducedMotion(false);
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item { property int d: Motion.reducedMotion, Motion.duration(300) }
)");
    ASSERT_TRUE(scene.ok());
    EXPECT_EQ(scene.root()->property("d").toInt(), 300);
    EXPECT_EQ(motionDuration(300), 300);
    Motion::instance().setReducedMotion(true);
    EXPECT_EQ(scene.root()->property("d").toInt(), 0);
    EXPECT_EQ(motionDuration(300), 0);
    Motion::instance().setReducedMotion(false);
}

TEST(KitTextQml, MarkupIsShownLiterally)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    AppText { objectName: "kit"; text: "<b>x</b>" }
    Text { objectName: "rich"; textFormat: Text.RichText; text: "<b>x</b>" }
    AppText { objectName: "title"; text: "X"; textStyle: AppTextStyle.Title1; emphasized: true }
}
)");
    ASSERT_TRUE(scene.ok());
    QObject *kit = scene.find("kit");
    EXPECT_EQ(kit->property("textFormat").toInt(), 0); // Text.PlainText
    // Shown literally the string is eight characters wide, while rich text shows a single bold x,
    // so a factor of three tells them apart with any usual font.
    EXPECT_GT(kit->property("implicitWidth").toDouble(), 3 * scene.find("rich")->property("implicitWidth").toDouble());
    const QFont title = scene.find("title")->property("font").value<QFont>();
    EXPECT_EQ(title.pixelSize(), 24);
    EXPECT_EQ(title.weight(), 700);
}

// An item outside any route scope reads false, while the page inside follows the scope's flag both
// at load and after it flips.
TEST(RouteScopeQml, ArrivingFollowsTheNavigator)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    property bool outside: RouteScope.arriving
    RouteScope {
        objectName: "route"
        arriving: true
        Item { objectName: "page"; property bool arriving: RouteScope.arriving }
    }
}
)");
    ASSERT_TRUE(scene.ok());
    EXPECT_FALSE(scene.root()->property("outside").toBool());
    EXPECT_TRUE(scene.find("page")->property("arriving").toBool());
    scene.find("route")->setProperty("arriving", false);
    EXPECT_FALSE(scene.find("page")->property("arriving").toBool());
}

TEST(UiLocalizationsQml, TextsComeFromTheCatalogue)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item { property string search: UiLocalizations.search; property string submit: UiLocalizations.submit }
)");
    ASSERT_TRUE(scene.ok());
    EXPECT_FALSE(scene.root()->property("search").toString().isEmpty());
    // Two different strings show that the properties do not both fall back to one common text.
    EXPECT_NE(scene.root()->property("search"), scene.root()->property("submit"));
}
