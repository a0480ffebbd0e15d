/*
 * Checks the bar that ScrollBehavior.bar gives a vertical list: its size and fading, its look
 * under the pointer, the top of its track, scrubbing by touch and its behaviour in a sheet.
 * Animations run on a ManualAnimationDriver, so a test changes something, advances the driver and
 * then reads the bar. In the fixture's tests, input events are stamped from the time counter,
 * directly for the mouse and through TouchClock for touch. The sheet test builds its own scene and
 * does not use the fixture. Theme and language are shared by the whole process, so TearDown resets
 * both.
 */
#include "fake_sheet_route.h"
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/scroll/common_scroll_bar.h"
#include "ui/scroll/scroll_behavior.h"
#include "ui/scroll/sheet_scroll.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/inset_scopes.h"
#include "ui/view/view_metrics.h"

#include <QMouseEvent>
#include <QQmlEngine>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;
using tovrin::test::TestSheet;

namespace {

const QColor scrollBarTestSeed(0x3b, 0x6e, 0xd8);

// Rows without a background of their own, so the thumb is drawn over the
// page; the list sits at the left, 200 wide.
const QByteArray scrollBarTestScene = R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: Theme.colors.surface
    ViewMetrics {
        objectName: "metrics"
        anchors.fill: parent
        FloatingBarScope {
            objectName: "floating"
            anchors.fill: parent
            BaseScrollBehavior {
                objectName: "behavior"
                anchors.fill: parent
                ListView {
                    objectName: "list"
                    width: 200; height: 400
                    ScrollBehavior.bar: true
                    model: 100
                    delegate: Item {
                        width: ListView.view.width; height: 40
                        AppText { x: 16; anchors.verticalCenter: parent.verticalCenter; text: UiLocalizations.sort + " " + (index + 1) }
                    }
                }
                ListView {
                    objectName: "row"
                    x: 210; width: 190; height: 100
                    orientation: ListView.Horizontal
                    ScrollBehavior.bar: true
                    model: 20
                    delegate: Rectangle { width: 60; height: 100; color: "grey" }
                }
            }
        }
    }
}
)";

// Gives the touch events a window gets the test's own time: QTest stamps
// them with the wall clock, and a loaded machine that stalls between a move
// and the release makes a fling look like a finger that rested first.
class TouchClock : public QObject {
public:
    // Keeps a reference to the time, not a copy: the test advances its counter and the next touch
    // event gets the new value. The window and the counter must both outlive this object.
    TouchClock(QWindow &window, const quint64 &time)
        : window_(window)
        , time_(time)
    {
        window_.installEventFilter(this);
    }
    ~TouchClock() override { window_.removeEventFilter(this); }
    TouchClock(const TouchClock &) = delete;
    TouchClock &operator=(const TouchClock &) = delete;

protected:
    // Changes the stamp in place and returns false, so the event goes on to the window as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            // The four types listed are delivered as QTouchEvent, which derives from QInputEvent;
            // the cast relies on that, so a type added here must be an input event too.
            static_cast<QInputEvent *>(event)->setTimestamp(time_);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWindow &window_;
    const quint64 &time_;
};

class ScrollBarTest : public ::testing::Test {
protected:
    // The bar is not in the QML: it is found as a child of the list, where ScrollBehavior.bar put
    // it. The checks run in this order because each step uses the pointer before it.
    void SetUp() override
    {
        ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, scrollBarTestSeed));
        scene = std::make_unique<QmlScene>(scrollBarTestScene, QSize(400, 400));
        ASSERT_TRUE(scene->ok());
        list = qobject_cast<QQuickItem *>(scene->find(QStringLiteral("list")));
        ASSERT_NE(list, nullptr);
        bar = list->findChild<CommonScrollBar *>();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, scrollBarTestSeed));
        loadStartupLocalizations(QStringLiteral("en"));
    }
    // The event goes straight to the window with sendEvent, so it has been handled when this
    // returns and the bar can be read at once. Each call moves the time on by 16, which keeps the
    // stamps rising.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, at, scene->view().mapToGlobal(at), button, held, Qt::NoModifier);
        event.setTimestamp(time += 16);
        QCoreApplication::sendEvent(&scene->view(), &event);
    }
    // No button and none held: a plain move, which hovers and does not drag.
    void hoverAt(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    /// The thumb's colour at this alpha composed over the page.
    [[nodiscard]] static QColor expectedOver(QColor page, double alpha)
    {
        const QColor base = ThemeController::instance().theme().colorScheme.onSurface();
        const auto mix = [&](int b, int p) { return int(std::lround(b * alpha + p * (1 - alpha))); };
        return {mix(base.red(), page.red()), mix(base.green(), page.green()), mix(base.blue(), page.blue())};
    }
    // Saves the present state once in each language, with the scene kept alive so that its texts
    // follow the change. A state of "idle-dark" is saved as scroll/bar-idle-dark.en and
    // scroll/bar-idle-dark.zh_CN. English is set again afterwards because the test goes on with
    // the same scene.
    void saveBoth(const QString &state)
    {
        for (const char *locale : {"en", "zh_CN"}) {
            loadStartupLocalizations(QString::fromLatin1(locale));
            test::saveScreenshot(
                QStringLiteral("scroll/bar-%1.%2").arg(state, QString::fromLatin1(locale)), scene->grab());
        }
        loadStartupLocalizations(QStringLiteral("en"));
    }

    std::unique_ptr<QmlScene> scene;
    // The list and the bar belong to the scene; these pointers are valid as long as it is.
    QQuickItem *list = nullptr;
    CommonScrollBar *bar = nullptr;
    // Shared by the mouse and touch helpers, and not set back between the cases of one test.
    quint64 time = 1000;
};

TEST(CommonScrollBarRates, ScrubRateHalvesPer48PxAcrossOnTouchPlatformsOnly)
{
    struct Case {
        double cross;
        bool touch;
        double rate;
    };
    // The rate halves once for each full 48: 47 gives none, 100 gives two and so 0.25. It stops at
    // three halvings, so 900 gives the same 0.125 as 150. Without touch, the distance across has
    // no effect.
    const Case cases[] = {
        {0, true, 1},
        {47, true, 1},
        {48, true, 0.5},
        {100, true, 0.25},
        {150, true, 0.125},
        {900, true, 0.125},
        {100, false, 1},
    };
    for (const Case &c : cases) {
        // Powers of two are exact in a double, so plain equality works here.
        EXPECT_EQ(CommonScrollBar::scrubRateFor(c.cross, c.touch), c.rate) << c.cross << " " << c.touch;
    }
}

TEST_F(ScrollBarTest, AVerticalListGetsAThinPillThatFadesWhenScrollingStops)
{
    ManualAnimationDriver driver;
    auto *row = qobject_cast<QQuickItem *>(scene->find(QStringLiteral("row")));
    // The horizontal list asks for a bar in the scene too, and gets none.
    EXPECT_EQ(row->findChild<CommonScrollBar *>(), nullptr);
    EXPECT_EQ(bar->shown(), 0);
    list->setProperty("contentY", 200);
    // A list of 100 rows is 4000 high in a view of 400. A proportional thumb would be 400 * 400 /
    // 4000 = 40, less than the minimum of 48 expected below.
    const QRectF thumb = bar->thumbRect();
    EXPECT_EQ(thumb.width(), 6);
    EXPECT_EQ(thumb.right(), 200 - 2);
    EXPECT_GE(thumb.height(), 48);
    // Scrolling shows the bar at full strength at once, without a fade-in: the driver has not
    // moved yet.
    EXPECT_EQ(bar->shown(), 1);
    // The bar holds at full strength for at least 1200, is part-way through its fade at 1330 and
    // is gone by 1530.
    driver.advanceBy(1200);
    EXPECT_EQ(bar->shown(), 1);
    driver.advanceBy(130);
    EXPECT_GT(bar->shown(), 0);
    EXPECT_LT(bar->shown(), 1);
    driver.advanceBy(200);
    EXPECT_EQ(bar->shown(), 0);
    // A thumb at least 48 long even over a very long list.
    list->setProperty("model", 5000);
    list->setProperty("contentY", 100);
    // The list is now 200000 high, so a proportional thumb would be less than 1 high.
    EXPECT_EQ(bar->thumbRect().height(), 48);
}

TEST_F(ScrollBarTest, HoverThickensAndDarkensItAndLeavingClearsIt)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        // A new driver for each mode, so the second round does not inherit animation time from the
        // first.
        ManualAnimationDriver driver;
        ThemeController::instance().setColorScheme(
            seededColorScheme(dark ? Brightness::dark : Brightness::light, scrollBarTestSeed));
        // Keeps the thumb on show without scrolling. Otherwise it would fade out while the colours
        // are sampled.
        bar->setThumbVisibility(true);
        list->setProperty("contentY", 0);
        driver.advanceBy(10);
        const QColor page = ThemeController::instance().theme().colorScheme.surface();
        QRectF thumb = bar->thumbRect();
        // The sample is taken at the thumb's centre, x = 195, where the row's text, which starts
        // at 16, does not reach.
        QColor drawn = scene->grab().pixelColor(thumb.center().toPoint());
        EXPECT_TRUE(test::near(drawn, expectedOver(page, dark ? 0.35 : 0.25)))
            << drawn.name().toStdString() << " " << expectedOver(page, dark ? 0.35 : 0.25).name().toStdString();
        const QString shade = dark ? QStringLiteral("dark") : QStringLiteral("light");
        saveBoth(QStringLiteral("idle-") + shade);

        // x = 196 lies within the thin pill, which spans 192 to 198.
        hoverAt({196, thumb.center().y()});
        EXPECT_TRUE(bar->hovered());
        // Thickness is animated: between 6 and 10 after 60, and at its full 10 after 140 in all.
        driver.advanceBy(60);
        EXPECT_GT(bar->thickness(), 6);
        EXPECT_LT(bar->thickness(), 10);
        driver.advanceBy(80);
        EXPECT_EQ(bar->thickness(), 10);
        thumb = bar->thumbRect();
        // The right edge stays 2 from the list's side, so the pill grows towards the content.
        EXPECT_EQ(thumb.left(), 200 - 2 - 10);
        drawn = scene->grab().pixelColor(thumb.center().toPoint());
        EXPECT_TRUE(test::near(drawn, expectedOver(page, dark ? 0.65 : 0.5)))
            << drawn.name().toStdString() << " " << expectedOver(page, dark ? 0.65 : 0.5).name().toStdString();
        saveBoth(QStringLiteral("hovered-") + shade);

        // Leaving the bar clears the hover.
        hoverAt({100, 100});
        EXPECT_FALSE(bar->hovered());
        driver.advanceBy(200);
        EXPECT_EQ(bar->thickness(), 6);
    }
}

TEST_F(ScrollBarTest, TheTrackKeepsClearOfAFloatingBar)
{
    // The scene nests these two around the list, and the bar takes its track from both: the safe
    // area from the metrics, the floating bar's height from the scope.
    auto *metrics = qobject_cast<ViewMetrics *>(scene->find(QStringLiteral("metrics")));
    auto *floating = qobject_cast<FloatingBarScope *>(scene->find(QStringLiteral("floating")));
    EXPECT_EQ(bar->trackTop(), 0);
    ViewMetricsData data;
    data.padding.setTop(28);
    data.viewPadding.setTop(28);
    metrics->setMetrics(data);
    floating->setValue(80);
    // The safe area's 28 plus a clearance of 52.
    EXPECT_EQ(bar->trackTop(), 80);
    list->setProperty("contentY", 0);
    EXPECT_EQ(bar->thumbRect().top(), 80);
    // A floating bar within the safe area adds nothing.
    floating->setValue(20);
    // The larger of the two values counts, they are not added: 28 and 80 gave 80 above, 28 and 20
    // give 28.
    EXPECT_EQ(bar->trackTop(), 28);
}

// Drags the thumb by 40 in each case. The list must move by that distance times the rate, and a
// release must fling it unless the finger had slowed the scrub by moving sideways on a touch
// platform.
TEST_F(ScrollBarTest, ASidewaysScrubOnATouchPlatformIsSlowAndNeverFlings)
{
    struct Case {
        bool touchPlatform;
        double sideways;
        double rate;
        bool flings;
    };
    const Case cases[] = {
        {true, 100, 0.25, false},
        {false, 100, 1, true},
        {true, 0, 1, true},
    };
    // Static, so a single touch device serves all the cases.
    static QPointingDevice *touchScreen = QTest::createTouchDevice();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.touchPlatform);
        SCOPED_TRACE(c.sideways);
        ManualAnimationDriver driver;
        bar->setTouchPlatform(c.touchPlatform);
        bar->setThumbVisibility(true);
        list->setProperty("contentY", 0);
        driver.advanceBy(10);
        QQuickView &view = scene->view();
        // Made anew for each case and gone at its end, so there is one filter on the window at a
        // time.
        const TouchClock clock(view, time);
        const QRectF thumb = bar->thumbRect();
        // The thumb's travel and the list's scroll range turn finger distance into list distance.
        // With a thumb of 48 they are 352 and 3600, so 40 down scrolls by about 409 at full rate
        // and about 102 at a rate of 0.25.
        const double travel = 400 - thumb.height();
        const double range = list->property("contentHeight").toDouble() - 400;
        QPoint at = thumb.center().toPoint();
        QTest::touchEvent(&view, touchScreen).press(0, at, &view);
        EXPECT_TRUE(bar->dragging());
        // The sideways move comes first and has no vertical part, so the 40 that follow are all
        // scrubbed at the reduced rate.
        at.rx() -= int(c.sideways);
        time += 5;
        QTest::touchEvent(&view, touchScreen).move(0, at, &view);
        // Four moves of 10, stamped 5 apart, end in a quick motion with no rest, which is what a
        // fling needs. The short wait lets the window handle each move before the next.
        for (int i = 0; i < 4; ++i) {
            at.ry() += 10;
            time += 5;
            QTest::qWait(5);
            QTest::touchEvent(&view, touchScreen).move(0, at, &view);
        }
        // Qt holds the last touch move for the next frame; the release
        // delivers it.
        time += 5;
        QTest::touchEvent(&view, touchScreen).release(0, at, &view);
        EXPECT_FALSE(bar->dragging());
        const double released = list->property("contentY").toDouble();
        EXPECT_NEAR(released, 40 * c.rate * range / travel, 1e-6);
        driver.advanceBy(300);
        // After the release the list may move on only by a fling, so a position beyond the
        // released one shows that there was one.
        EXPECT_EQ(list->property("contentY").toDouble() > released, c.flings);
        list->setProperty("contentY", 0);
        // Ends a flick that may still be running, so it cannot move the list in the next case.
        QMetaObject::invokeMethod(list, "cancelFlick");
    }
}

TEST(CommonScrollBarInSheet, HiddenUntilTheSheetIsOpenAndKeptWhileTheThumbIsDragged)
{
    // The static makes the registration happen once per process; the QML below imports the type
    // under this name.
    static const int type = qmlRegisterType<TestSheet>("TovrinBarTest", 1, 0, "TestSheet");
    (void)type;
    ManualAnimationDriver driver;
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import TovrinBarTest
Item {
    property alias sheet: sheet
    TestSheet { id: sheet }
    SheetScrollScope {
        model: sheet.model
        width: parent.width
        height: 720
        anchors.bottom: parent.bottom
        ListView {
            id: list
            objectName: "list"
            anchors.fill: parent
            ScrollBehavior.bar: true
            model: 100
            property var scroller: null
            delegate: Rectangle { width: ListView.view.width; height: 40 }
            Component.onCompleted: { scroller = ScrollControllers.sheetScrollController(list); scroller.view = list }
        }
    }
}
)",
        {400, 800});
    ASSERT_TRUE(scene.ok());
    auto *sheet = qvariant_cast<TestSheet *>(scene.root()->property("sheet"));
    auto *list = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("list")));
    auto *bar = list->findChild<CommonScrollBar *>();
    ASSERT_NE(bar, nullptr);
    // Asks for a permanent thumb, and yet the presence has to stay 0 below: the sheet's state
    // outweighs it.
    bar->setThumbVisibility(true);
    driver.advanceBy(10);
    // On the lower detent: no bar, and none drawn.
    EXPECT_EQ(bar->presence(), 0);
    EXPECT_EQ(bar->thumbColor().alpha(), 0);
    // Dragging the sheet to 720, the full height of the scroll scope, opens it. The bar fades in
    // over time: partly there after 120, complete after 320.
    sheet->dragTo(720);
    driver.advanceBy(120);
    EXPECT_GT(bar->presence(), 0);
    EXPECT_LT(bar->presence(), 1);
    driver.advanceBy(200);
    EXPECT_EQ(bar->presence(), 1);

    // A thumb drag keeps it while the sheet moves under it.
    const QPointF thumb = bar->mapToScene(bar->thumbRect().center());
    QMouseEvent press(QEvent::MouseButtonPress, thumb, thumb, scene.view().mapToGlobal(thumb), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.view(), &press);
    ASSERT_TRUE(bar->dragging());
    // The list's onCompleted stored its controller in this property. Its scrubbing flag must
    // follow the thumb's drag from press to release.
    const auto *controller = qobject_cast<SheetScrollController *>(list->property("scroller").value<QObject *>());
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->scrubbing());
    // At 450 the sheet is no longer open, which would hide the bar, but the thumb is still held.
    // The 400 that follow are longer than the fade, so a bar that had started to go would show it.
    sheet->dragTo(450);
    driver.advanceBy(400);
    EXPECT_EQ(bar->presence(), 1);
    // The thumb's drag scrolls the list; the sheet stays where it is.
    const QPointF lower = thumb + QPointF(0, 60);
    // A move names no button of its own but lists the left one as held, as a drag does.
    QMouseEvent move(
        QEvent::MouseMove, lower, lower, scene.view().mapToGlobal(lower), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.view(), &move);
    EXPECT_GT(list->property("contentY").toDouble(), 0);
    EXPECT_EQ(sheet->model()->height(), 450);
    QMouseEvent release(QEvent::MouseButtonRelease, lower, lower, scene.view().mapToGlobal(lower), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.view(), &release);
    EXPECT_FALSE(controller->scrubbing());
    // With the thumb released the sheet's height counts again: still at 450, it makes the bar fade
    // out.
    driver.advanceBy(400);
    EXPECT_EQ(bar->presence(), 0);
}

} // namespace
