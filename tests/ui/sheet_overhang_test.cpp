/*
 * Checks two things that go with a sliding sheet: the gradient behind a floating header, as
 * computed stops and as drawn pixels, and a footer that rises as the sheet sinks below its lower
 * detent. The footer tests drag a TestSheet's model, whose lift reaches the footer through the
 * surrounding scope, and measure where the footer ends up in the scene.
 */
#include "fake_sheet_route.h"
#include "qml_scene.h"

#include "ui/sheet/floating_header.h"
#include "ui/sheet/sheet_overhang_lift.h"
#include "ui/view/sheet_provider.h"

#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;
using tovrin::test::TestSheet;

namespace {

TEST(FloatingHeaderScrim, SolidToItsShareThenFadingInEightEasedSteps)
{
    struct Case {
        double height;
        double extension;
        double solidFraction;
        double solidEnd;
    };
    // The extension is part of the height: with 100 and 20, half of the remaining 80 is solid, and
    // 40 / 100 = 0.4. A fraction of 0 starts the fade at the very top.
    const Case cases[] = {
        {80, 0, 0.5, 0.5},
        {100, 20, 0.5, 0.4},
        {80, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        const QGradientStops stops = floatingHeaderScrimStops(Qt::white, c.height, c.extension, c.solidFraction, 0.9);
        // Ten stops are the start, the end of the solid part and eight steps after it, so stop 5
        // is step 4 of 8.
        ASSERT_EQ(stops.size(), 10);
        EXPECT_EQ(stops[0].first, 0);
        EXPECT_NEAR(stops[0].second.alphaF(), 0.9, 1e-3);
        EXPECT_DOUBLE_EQ(stops[1].first, c.solidEnd);
        EXPECT_NEAR(stops[1].second.alphaF(), 0.9, 1e-3);
        // Half-way down the fade, ease-in-out is at one half.
        EXPECT_DOUBLE_EQ(stops[5].first, c.solidEnd + (1 - c.solidEnd) / 2);
        EXPECT_NEAR(stops[5].second.alphaF(), 0.45, 1e-3);
        EXPECT_DOUBLE_EQ(stops[9].first, 1);
        EXPECT_EQ(stops[9].second.alpha(), 0);
    }
}

TEST(FloatingHeaderScrim, AnEightyHighHeaderIsSolidThenFadesToNothing)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "black"
    FloatingHeader {
        width: parent.width
        height: 80
        color: "white"
        scrimOpacity: 0.9
        solidFraction: 0.5
        extension: 0
    }
}
)",
        {100, 120});
    ASSERT_TRUE(scene.ok());
    const QImage image = scene.grab();
    // White over black turns the red channel into the scrim's opacity: 0.9 × 255 = 229.5 down to y
    // = 40, then falling to 0 at 80.
    const auto whiteAt = [&](int y) { return image.pixelColor(50, y).red(); };
    EXPECT_NEAR(whiteAt(20), 0.9 * 255, 2);
    EXPECT_NEAR(whiteAt(38), 0.9 * 255, 2);
    EXPECT_GT(whiteAt(60), 10);
    EXPECT_LT(whiteAt(60), 0.9 * 255 - 10);
    EXPECT_LE(whiteAt(79), 1);
    EXPECT_EQ(whiteAt(100), 0);
}

class SheetOverhangLiftTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static local registers the QML type once per process, though SetUp runs before each
        // test of the fixture.
        static const int type = qmlRegisterType<TestSheet>("TovrinOverhangTest", 1, 0, "TestSheet");
        (void)type;
        scene = std::make_unique<QmlScene>(R"(
import QtQuick
import Tovrin.Ui
import TovrinOverhangTest
Item {
    property alias sheet: sheet
    property alias other: other
    property int taps: 0
    TestSheet { id: sheet }
    TestSheet { id: other }
    SheetOverhangScope {
        objectName: "scope"
        anchors.fill: parent
        overhang: sheet.model
        SheetOverhangLift {
            objectName: "footer"
            y: 740; width: parent.width; height: 60
            MouseArea { anchors.fill: parent; onClicked: taps++ }
        }
    }
    SheetOverhangLift {
        objectName: "unscoped"
        y: 740; width: 100; height: 60
    }
}
)",
            QSize(400, 800));
        ASSERT_TRUE(scene->ok());
        sheet = qvariant_cast<TestSheet *>(scene->root()->property("sheet"));
        footer = qobject_cast<QQuickItem *>(scene->find(QStringLiteral("footer")));
        ASSERT_NE(footer, nullptr);
    }
    // Read in scene coordinates, so that a shift made by a transform counts as well as one in y.
    [[nodiscard]] double footerTop() const { return footer->mapToScene(QPointF(0, 0)).y(); }

    std::unique_ptr<QmlScene> scene;
    TestSheet *sheet = nullptr;
    QQuickItem *footer = nullptr;
};

TEST_F(SheetOverhangLiftTest, AFooterRisesByWhatTheSheetSlidesBelowItsLowerDetent)
{
    EXPECT_EQ(footerTop(), 740);
    // 100 below the lower detent of 450: the route's presentation goes to
    // 1 - 100/450, and the footer rises by the same 100.
    sheet->model()->dragBy(-100);
    EXPECT_NEAR(sheet->route.presentation()->value(), 1 - 100.0 / 450, 1e-12);
    EXPECT_NEAR(footerTop(), 640, 1e-4);
    // Hit tests move with it.
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(200, 670));
    EXPECT_EQ(scene->root()->property("taps").toInt(), 1);
    // The footer now covers 640 to 700: the click at 670 counted, and this one at 770, inside its
    // old place of 740 to 800, must not.
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(200, 770));
    EXPECT_EQ(scene->root()->property("taps").toInt(), 1);

    // Without a scope nothing moves.
    auto *unscoped = qobject_cast<QQuickItem *>(scene->find(QStringLiteral("unscoped")));
    EXPECT_EQ(unscoped->mapToScene(QPointF(0, 0)).y(), 740);
}

TEST_F(SheetOverhangLiftTest, ItMovesToTheNotifierItsScopeHoldsNow)
{
    sheet->model()->dragBy(-100);
    EXPECT_NEAR(footerTop(), 640, 1e-4);
    auto *other = qvariant_cast<TestSheet *>(scene->root()->property("other"));
    qobject_cast<SheetOverhangScope *>(scene->find(QStringLiteral("scope")))->setOverhang(other->model());
    // The second sheet has not been dragged, so its lift of 0 applies at once and the footer drops
    // back.
    EXPECT_EQ(footerTop(), 740);
    // The first sheet's lift no longer moves it; the second's does.
    sheet->model()->dragBy(-50);
    EXPECT_EQ(footerTop(), 740);
    // 740 − 45 = 695, with the first sheet now 150 down and ignored.
    other->model()->dragBy(-45);
    EXPECT_NEAR(footerTop(), 695, 1e-4);
}

} // namespace
