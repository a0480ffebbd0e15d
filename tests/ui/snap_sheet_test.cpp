/*
 * Pushes snap sheets over a page in a 400 by 800 window and checks where they rest, how wheel,
 * drag and close move them, and how they are drawn. show() pushes the route, run() then plays
 * laid-out frames until the sheet settles, and the tests read the route's model, its animation and
 * the sheet's rectangle on screen. Wheel and mouse events carry their own timestamps, which run()
 * does not move, so gesture timing and animation timing are set apart from each other. The last
 * test needs no window and looks at the sheet's surface alone.
 */
#include "laid_out_frames.h"
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/scroll/sheet_scroll.h"
#include "ui/shape/shape_box.h"
#include "ui/sheet/sheet_surface.h"
#include "ui/sheet/snap_sheet_route.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/view_metrics.h"

#include <QQmlComponent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// Three kinds of content for the sheet: a list that fills it, a block 300 high and a tall one 600
// high. component() falls back to the tall one for any name it does not know, so a misspelt name
// raises no error.
const QByteArray snapSheetScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    ViewMetrics {
        objectName: "metrics"
        anchors.fill: parent
        Navigator {
            objectName: "nav"
            anchors.fill: parent
            initialPage: Component {
                Rectangle {
                    objectName: "first"
                    color: "white"
                    AppText { x: 24; y: 80; text: UiLocalizations.sort }
                }
            }
        }
    }
    Component {
        id: list
        ListView {
            objectName: "sheetList"
            SheetContent.fills: true
            ScrollBehavior.bar: true
            model: 100
            property var scroller: null
            delegate: ListTile { width: ListView.view.width; title: UiLocalizations.sort + " " + (index + 1) }
            Component.onCompleted: { scroller = ScrollControllers.sheetScrollController(this); scroller.view = this }
        }
    }
    Component {
        id: block
        Rectangle {
            objectName: "block"; implicitHeight: 300; color: "transparent"
            AppText { x: 24; y: 24; text: UiLocalizations.sort }
        }
    }
    Component {
        id: tall
        Rectangle { objectName: "tall"; implicitHeight: 600; color: "transparent" }
    }
    function component(name) { return name === "list" ? list : name === "block" ? block : tall; }
}
)";

/// A popup over the sheet that is not a snap sheet.
class PlainPopupRoute : public Route {
public:
    // Not opaque, so the sheet below stays on show while this popup is up.
    [[nodiscard]] bool opaque() const override { return false; }

protected:
    AnimationController *createAnimationController() override
    {
        auto *controller = new AnimationController(this);
        controller->setDuration(200);
        return controller;
    }
    void buildContent(QQuickItem *) override { }
};

class SnapSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(snapSheetScene, QSize(400, 800));
        ASSERT_TRUE(scene->ok());
    }

    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    // Returns as soon as the route is pushed, with the sheet still at the start of its entry, so
    // callers run() before they read a resting position. The pointer is for looking at the route;
    // the tests never delete it.
    SnapSheetRoute *show(const char *content, QColor barrier = QColor(0, 0, 0, 0x52))
    {
        QVariant component;
        // An untyped QML function takes and returns QVariant, so the name and the result both have
        // to be wrapped in one for the call to match.
        QMetaObject::invokeMethod(scene->root(), "component", Q_RETURN_ARG(QVariant, component),
            Q_ARG(QVariant, QString::fromLatin1(content)));
        auto *route = new SnapSheetRoute(
            QStringLiteral("Dismiss"), PageSpec{qvariant_cast<QQmlComponent *>(component), {}}, barrier);
        nav()->push(route);
        return route;
    }
    /// The sheet's top edge and width on the screen.
    [[nodiscard]] static QRectF sheetRect(SnapSheetRoute *route)
    {
        // Mapping the item's own rectangle takes in movement and scale alike: a sheet pushed back
        // by another one reads 400 * 0.9165 = 366.6 wide.
        QQuickItem *sheet = route->viewport()->sheet();
        return sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
    }
    void wheel(QPointF at, int angle, quint64 time)
    {
        // No pixel delta and no scroll phase, as a plain mouse wheel reports it. With nothing to
        // mark where a stream begins or ends, the timestamp is what tells events apart.
        QWheelEvent event(at, scene->view().mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(&scene->view(), &event);
    }
    // Moves in whole steps of 10 px and drops the rest: 250 gives 25 moves, and less than 10 gives
    // none. At the default 10 ms a step the pointer goes at 1000 px/s, and the release follows one
    // step later, so the drag ends as a fling.
    void dragBy(QPointF from, double dy, int stepMs = 10)
    {
        QTest::mousePress(&scene->view(), Qt::LeftButton, {}, from.toPoint());
        QPointF at = from;
        const int steps = int(std::abs(dy) / 10);
        for (int i = 0; i < steps; ++i) {
            at.ry() += dy > 0 ? 10 : -10;
            QMouseEvent move(
                QEvent::MouseMove, at, at, scene->view().mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            move.setTimestamp(time_ += stepMs);
            QCoreApplication::sendEvent(&scene->view(), &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, scene->view().mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        release.setTimestamp(time_ += stepMs);
        QCoreApplication::sendEvent(&scene->view(), &release);
    }

    /// Moves time on frame by frame, each frame laid out as a window does
    /// before it draws.
    void run(int ms) { test::playLaidOut(driver, scene->root(), ms, 10); }

    ManualAnimationDriver driver;
    std::unique_ptr<QmlScene> scene;
    // Carried on from one drag to the next, so event times never run backwards within a test.
    // wheel() does not use it.
    quint64 time_ = 100000;
};

TEST_F(SnapSheetTest, OpensFromRestOntoTheLowerDetentWithoutPassingIt)
{
    SnapSheetRoute *route = show("list");
    double highest = 0;
    // Watches each change of the value, since an overshoot between two checks would not show in
    // the resting value.
    QObject::connect(route->animation(), &AnimationValue::valueChanged,
        [&] { highest = std::max(highest, route->animation()->value()); });
    run(100);
    const double early = route->animation()->value();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 1);
    run(700);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::completed);
    EXPECT_LE(highest, 1);
    EXPECT_EQ(route->model()->height(), 450);
    EXPECT_EQ(sheetRect(route), QRectF(0, 350, 400, 450));
    // A list fills the sheet.
    EXPECT_EQ(route->content()->height(), 450);
    // The list sets no limit of its own, so both detents are open to it: 450, where it rests now,
    // and 720 further up.
    EXPECT_EQ(route->model()->stops(), (sheet::Stops{450, 720}));
}

TEST_F(SnapSheetTest, ShortContentRestsOnOneDetent)
{
    SnapSheetRoute *route = show("block");
    run(700);
    // The upper stop follows the content's height but does not fall below the lower one. Content
    // 300 high leaves both at 450, while the tall content's 600 puts the upper one at 600.
    EXPECT_EQ(route->model()->stops(), (sheet::Stops{450, 450}));
    // The content keeps its own height and the sheet is still 450 high, unlike the list, which is
    // stretched to fill it.
    EXPECT_EQ(route->content()->height(), 300);
    EXPECT_EQ(sheetRect(route).top(), 350);
}

TEST_F(SnapSheetTest, TheBarrierTintsWithThePresentationAndDismissesOnTap)
{
    SnapSheetRoute *tinted = show("block", QColor(0, 0, 0, 0x80));
    // Read before any frame has run: the tint starts from nothing and reaches the full barrier
    // colour with the sheet.
    EXPECT_EQ(tinted->barrier()->color().alpha(), 0);
    run(700);
    EXPECT_EQ(tinted->barrier()->color(), QColor(0, 0, 0, 0x80));
    nav()->pop();
    // The first sheet has to be gone before the next is shown, or its tint would still colour the
    // pixel tested below.
    run(700);

    SnapSheetRoute *clear = show("block", QColor(0, 0, 0, 0));
    run(700);
    EXPECT_TRUE(clear->barrier()->plain());
    EXPECT_TRUE(test::near(scene->grab().pixelColor(200, 200), Qt::white));
    // y = 200 lies above the sheet's top edge at 350, so the click lands on the barrier.
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_FALSE(nav()->isPresent(clear));
    run(700);
    EXPECT_EQ(nav()->depth(), 1);
}

TEST_F(SnapSheetTest, AWheelStreamMovesOneDetentUntilItPauses)
{
    // Content 600 high gives the sheet a second detent to move to; the short block would have
    // none.
    SnapSheetRoute *route = show("tall");
    run(700);
    ASSERT_EQ(route->model()->height(), 450);
    const QPointF onSheet(200, 700);
    wheel(onSheet, -120, 10000); // towards the end: up a detent (the content's 600)
    run(700);
    EXPECT_EQ(route->model()->stops(), (sheet::Stops{450, 600}));
    EXPECT_EQ(route->model()->height(), 600);
    wheel(onSheet, 120, 10300); // 300 ms later: dropped, and the window starts again
    run(700);
    EXPECT_EQ(route->model()->height(), 600);
    // Counted from the first event this one would be 700 ms late. It is dropped because the event
    // at 10300, though dropped itself, started the wait again.
    wheel(onSheet, 120, 10700); // 400 ms after that: still within the window
    run(700);
    EXPECT_EQ(route->model()->height(), 600);
    // 500 ms after the last event the stream counts as paused, so this one acts and takes the
    // sheet down a detent.
    wheel(onSheet, 120, 11200);
    run(700);
    EXPECT_EQ(route->model()->height(), 450);
}

TEST_F(SnapSheetTest, ARefusedCloseSpringsBackToFullyShown)
{
    SnapSheetRoute *route = show("list");
    run(700);
    int asked = 0;
    // The first function refuses the pop, and the second is told of each attempt, which is how the
    // test counts them.
    route->addPopGuard({[] { return false; }, [&](bool, const QVariant &) { ++asked; }});
    // Flung down from the list's start: the drag slides the sheet out.
    dragBy({200, 500}, 250);
    // The release itself asks to close, before any frame has run, and asks once for the whole
    // drag.
    EXPECT_EQ(asked, 1);
    run(700);
    EXPECT_EQ(route->animation()->value(), 1);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::completed);
    EXPECT_EQ(nav()->currentRoute(), route);
    EXPECT_EQ(sheetRect(route).top(), 350);
}

TEST_F(SnapSheetTest, AClosingFlingStartsTheReverseSpringWithItsVelocity)
{
    SnapSheetRoute *route = show("list");
    run(700);
    // As the model does after a drag to route value 0.5 and a fling of
    // 900 px/s down (b = 450).
    route->drag(0.5);
    // Connected after the drag, so the list holds the values of the closing run and not the jump
    // to 0.5.
    QList<double> values;
    QObject::connect(
        route->animation(), &AnimationValue::valueChanged, [&] { values.append(route->animation()->value()); });
    // The velocity is in route values per second: 900 px/s over a sheet 450 px high is 2, and
    // negative means closing.
    route->close(-900.0 / 450);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::reverse);
    EXPECT_EQ(route->closeVelocity(), 0); // used up by the reverse spring
    run(200);
    // The run expected from the state at the close: value 0.5 and velocity -2.
    const sheet::SheetSpring expected(0, 1, 0.5, -2, SnapSheetRoute::presentationTolerance);
    // Also guards the loop below, which reads the first ten values by index.
    ASSERT_GE(values.size(), 10);
    // The controller counts from its first frame, which leaves the value
    // where it is.
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(values[i], expected.x(0.01 * (i + 1)), 1e-9) << i;
    }
    run(700);
    EXPECT_EQ(nav()->depth(), 1);

    // A later close in code starts from rest.
    SnapSheetRoute *next = show("list");
    run(700);
    next->addPopGuard({[] { return false; }, {}});
    // The guard refuses this close, so no reverse spring comes to use up the velocity. It stays at
    // -3 until the window's next frame clears it; otherwise a later close would set off with the
    // speed of this one.
    next->close(-3);
    EXPECT_EQ(next->closeVelocity(), -3);
    ASSERT_TRUE(test::waitForFrames(scene->view())); // the frame after the refused close
    EXPECT_EQ(next->closeVelocity(), 0);
    EXPECT_TRUE(next->createSimulation(false)->startVelocity() == 0);
}

TEST_F(SnapSheetTest, ASecondSheetPushesTheFirstBackLikeACard)
{
    SnapSheetRoute *first = show("list");
    run(700);
    ASSERT_EQ(sheetRect(first), QRectF(0, 350, 400, 450));
    // A popup of another kind comes first, to show that being covered is not enough: the first
    // sheet gives way to another snap sheet and not to this.
    auto *popup = new PlainPopupRoute();
    nav()->push(popup);
    run(700);
    EXPECT_EQ(sheetRect(first), QRectF(0, 350, 400, 450));
    nav()->pop();
    run(700);

    show("block");
    run(700);
    const QRectF covered = sheetRect(first);
    // Scaled about its middle, the sheet is 366.6 wide and leaves 16.7 free on each side. Its top
    // edge rises by 14 to 336, so it shows above the sheet in front.
    EXPECT_NEAR(covered.width(), 400 * 0.9165, 1e-4);
    EXPECT_NEAR(covered.center().x(), 200, 1e-4);
    EXPECT_NEAR(covered.top(), 350 - 14, 1e-4);
    // Two languages in two brightnesses give four pictures, named like
    // sheet/stacked-dark.zh_CN.mobile.
    for (const char *locale : {"en", "zh_CN"}) {
        loadStartupLocalizations(QString::fromLatin1(locale));
        for (const bool dark : {false, true}) {
            ThemeController::instance().setColorScheme(
                seededColorScheme(dark ? Brightness::dark : Brightness::light, QColor(0x3b, 0x6e, 0xd8)));
            // Lets posted updates from the new language and colours arrive before the picture is
            // taken.
            QCoreApplication::processEvents();
            test::saveScreenshot(
                QStringLiteral("sheet/stacked-%1.%2.mobile")
                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), QString::fromLatin1(locale)),
                scene->grab());
        }
    }
    nav()->pop();
    run(700);
    EXPECT_EQ(sheetRect(first), QRectF(0, 350, 400, 450));
    for (const char *locale : {"en", "zh_CN"}) {
        loadStartupLocalizations(QString::fromLatin1(locale));
        for (const bool dark : {false, true}) {
            ThemeController::instance().setColorScheme(
                seededColorScheme(dark ? Brightness::dark : Brightness::light, QColor(0x3b, 0x6e, 0xd8)));
            QCoreApplication::processEvents();
            test::saveScreenshot(
                QStringLiteral("sheet/lower-detent-%1.%2.mobile")
                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), QString::fromLatin1(locale)),
                scene->grab());
        }
    }
    // Theme and language belong to the whole process and not to the scene, so they are put back
    // for the tests that run after this one.
    ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, QColor(0x3b, 0x6e, 0xd8)));
    loadStartupLocalizations(QStringLiteral("en"));
}

TEST_F(SnapSheetTest, TheSheetRisesAboveTheKeyboardItsContentNeverSees)
{
    auto *metrics = qobject_cast<ViewMetrics *>(scene->root()->findChild<QObject *>(QStringLiteral("metrics")));
    ASSERT_NE(metrics, nullptr);
    SnapSheetRoute *route = show("list");
    run(700);
    ViewMetricsData data;
    // The keyboard is reported in both the insets and the padding, and the content must see
    // neither of them.
    data.viewInsets.setBottom(300);
    data.viewPadding.setBottom(300);
    metrics->setMetrics(data);
    run(100);
    QCoreApplication::processEvents();
    (void)scene->grab();
    EXPECT_EQ(route->viewport()->keyboard(), 300);
    // The keyboard takes 300 of the 800, which lowers the upper stop from 720 to 486. The lower
    // one still fits and stays at 450.
    EXPECT_EQ(route->model()->stops(), (sheet::Stops{450, 486}));
    EXPECT_EQ(sheetRect(route).bottom(), 800 - 300);
    // The sheet keeps its height and moves up as a whole, from a top edge of 350 to 50.
    EXPECT_EQ(sheetRect(route).top(), 800 - 300 - 450);
    // The sheet has already made room for the keyboard. Content that pads itself by these values
    // would otherwise make room a second time.
    const ViewMetricsData inside = ViewMetrics::of(route->content());
    EXPECT_EQ(inside.viewInsets.bottom(), 0);
    EXPECT_EQ(inside.viewPadding.bottom(), 0);
}

TEST_F(SnapSheetTest, TheSurfaceKeepsItsPaintedCornersWhileTheSheetIsDragged)
{
    SnapSheetRoute *route = show("list");
    run(700);
    auto *surface = route->viewport()->findChild<SheetSurface *>(QStringLiteral("sheetSurface"));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->size(), QSizeF(400, 450));
    // Drags the model directly and never lets go, so the sheet stays at 450 + 200 = 650, between
    // its stops at 450 and 720, instead of settling on one.
    route->model()->dragBy(200);
    run(20);
    EXPECT_EQ(surface->size(), QSizeF(400, 650));
    // The corners' band is painted once: it keeps its size as the sheet grows.
    EXPECT_EQ(surface->band()->size(), QSizeF(400, SheetSurface::bandHeight));

    const QImage shot = scene->grab();
    const QRectF sheet = sheetRect(route);
    const int top = int(sheet.top());
    const QColor page = surface->color();
    // The rounded corner shows what lies under the sheet, as just above it.
    EXPECT_TRUE(test::near(shot.pixelColor(1, top + 1), shot.pixelColor(1, top - 4)));
    // From just inside the top edge down to 3 px above the window's bottom. The colour has to be
    // the same throughout, so a gap or seam below the painted band would show.
    for (const QPoint at : {QPoint(200, top + 1), QPoint(380, top + 100), QPoint(380, top + 400), QPoint(380, 797)}) {
        EXPECT_TRUE(test::near(shot.pixelColor(at), page)) << at.x() << "," << at.y();
    }
}

TEST(SheetSurfaceTest, OnlyTheTopBandIsPainted)
{
    struct Case {
        double height;
        double band;
    };
    // The band is as high as the surface until it reaches bandHeight and grows no further: all of
    // 120, but the same band for 450 and 720.
    for (const Case c : {Case{120, 120}, Case{SheetSurface::bandHeight, SheetSurface::bandHeight},
             Case{450, SheetSurface::bandHeight}, Case{720, SheetSurface::bandHeight}}) {
        SheetSurface surface;
        surface.setTopRadius(28);
        surface.setSize({400, c.height});
        EXPECT_EQ(surface.band()->size(), QSizeF(400, c.band)) << c.height;
        // The band takes over the surface's top radius. Its lower corners stay square, as the rest
        // of the sheet carries on straight below them.
        EXPECT_EQ(surface.band()->topRadius(), 28);
        EXPECT_EQ(surface.band()->bottomRadius(), 0);
    }
}

} // namespace
