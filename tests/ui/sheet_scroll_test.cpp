/*
 * Checks how a drag, fling or wheel turn is shared between a bottom sheet and the list inside it.
 * Table tests feed movements straight into SheetContentDrag, while the fixture tests load a scene,
 * send mouse, wheel or touch events to its window, and then read the sheet's model and the list's
 * controller. The model's height sizes the sheet in QML. Its detents are 450 (index 0) and 720
 * (index 1), so an upward drag from the lower one has 270 px to give to the sheet before the list
 * scrolls. Further tests cover lists outside a sheet and lists laid out from the bottom up.
 */
#include "fake_sheet_route.h"
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/scroll/scroll_controller.h"
#include "ui/scroll/sheet_scroll.h"

#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovrin;
using tovrin::test::QmlScene;
using tovrin::test::TestSheet;

namespace {

// The scope is anchored to the bottom and takes its height from the model, so a growing sheet
// moves its top edge up. Each list asks for its controller on completion, when it already stands
// inside the scope, and then hands itself over as the view. The hidden shortList has only 80 px of
// rows, less than the sheet's height at either detent.
const char *const sheetScene = R"(
import QtQuick
import Tovrin.Ui
import TovrinSheetTest
Item {
    property int taps: 0
    property alias sheet: sheet
    TestSheet { id: sheet }
    SheetScrollScope {
        objectName: "sheet"
        model: sheet.model
        width: parent.width
        height: sheet.model.height
        anchors.bottom: parent.bottom
        Rectangle { objectName: "handle"; width: parent.width; height: 40; color: "grey" }
        ListView {
            id: list
            objectName: "list"
            y: 40
            width: parent.width
            height: parent.height - 40
            model: 100
            property var scroller: null
            delegate: Rectangle {
                width: ListView.view.width; height: 40
                MouseArea { anchors.fill: parent; onClicked: taps++ }
            }
            Component.onCompleted: {
                scroller = ScrollControllers.sheetScrollController(list)
                scroller.view = list
            }
        }
        ListView {
            id: shortList
            objectName: "shortList"
            visible: false
            anchors.fill: parent
            model: 2
            property var scroller: null
            delegate: Rectangle { width: 10; height: 40 }
            Component.onCompleted: {
                scroller = ScrollControllers.sheetScrollController(shortList)
                scroller.view = shortList
            }
        }
    }
}
)";

// Presses, moves the pointer by `dy` in steps of 10 px, 10 ms apart, and
// releases: `flung` releases 10 ms after the last move, otherwise after a
// rest of 100 ms.
class Pointer {
public:
    explicit Pointer(QQuickView &view)
        : view_(view)
    {
    }

    void drag(QPointF from, double dy, bool flung = false)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // A remainder under 10 px is dropped: 25 gives two steps, 20 px in all.
        const int steps = int(std::abs(dy) / 10);
        QPointF at = from;
        for (int i = 0; i < steps; ++i) {
            at.ry() += dy > 0 ? 10 : -10;
            // Nothing really waits here. The event stamps alone carry the time, and 10 px in 10 ms
            // amounts to 1000 px/s.
            time_ += 10;
            send(QEvent::MouseMove, at, Qt::LeftButton);
        }
        time_ += flung ? 10 : 100;
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
        // The next gesture starts a second later, so two presses in a row are not taken for a
        // double click.
        time_ += 1000;
    }

    void click(QPointF at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        time_ += 50;
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
        time_ += 1000;
    }

    void wheel(QPointF at, int angle)
    {
        // The angle is in eighths of a degree, so 120 is one notch of a common mouse wheel, and a
        // negative one turns towards the end of the list. The pixel delta stays empty, which
        // leaves only the angle to go by.
        QWheelEvent event(at, view_.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        event.setTimestamp(time_);
        time_ += 1000;
        QCoreApplication::sendEvent(&view_, &event);
    }

private:
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        // A move names no button of its own, only the held ones, while a press and a release name
        // the left button. On release the held set is already empty.
        QMouseEvent event(type, at, at, view_.mapToGlobal(at),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(time_);
        QCoreApplication::sendEvent(&view_, &event);
    }

    QQuickView &view_;
    // In milliseconds. It only grows, so the stamps of one Pointer never run backwards; tests with
    // several gestures keep using the same Pointer.
    quint64 time_ = 1000;
};

void registerSheet()
{
    // The static makes the registration happen once per process, however many tests call this. It
    // has to come before loading a scene that imports TovrinSheetTest.
    static const int type = qmlRegisterType<TestSheet>("TovrinSheetTest", 1, 0, "TestSheet");
    (void)type;
}

// The raw pointers are borrowed from the scene and are valid only while scene_ lives.
class SheetScrollTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerSheet(); }

    void SetUp() override
    {
        scene_ = std::make_unique<QmlScene>(sheetScene, QSize(400, 800));
        ASSERT_TRUE(scene_->ok());
        sheet_ = qvariant_cast<TestSheet *>(scene_->root()->property("sheet"));
        list_ = qobject_cast<QQuickItem *>(scene_->find(QStringLiteral("list")));
        ASSERT_NE(sheet_, nullptr);
        ASSERT_NE(list_, nullptr);
        model_ = sheet_->model();
        // The cast gives null if the list was handed a controller of another kind, which the next
        // check catches.
        scroller_ = qvariant_cast<SheetScrollController *>(list_->property("scroller"));
        ASSERT_NE(scroller_, nullptr);
        (void)scene_->grab();
    }

    // A point on the list, `above` pixels over the screen's bottom.
    [[nodiscard]] static QPointF onList(double above = 100) { return {200, 800 - above}; }

    /// The detent the sheet rests on or springs to.
    [[nodiscard]] std::optional<int> detent() const
    {
        if (const auto *resting = std::get_if<sheet::Resting>(&model_->activity())) {
            return resting->index;
        }
        if (const auto *settling = std::get_if<sheet::Settling>(&model_->activity())) {
            return settling->index;
        }
        // Any other activity has no target detent, so a comparison with an index fails.
        return std::nullopt;
    }

    std::unique_ptr<QmlScene> scene_;
    TestSheet *sheet_ = nullptr;
    SheetModel *model_ = nullptr;
    QQuickItem *list_ = nullptr;
    SheetScrollController *scroller_ = nullptr;
};

TEST(SheetContentDrag, SplitsOneMovementBetweenTheSheetAndTheList)
{
    // Deltas follow the pointer: negative is up, which makes the sheet higher or scrolls the list
    // towards its end.
    struct Step {
        double delta;
        bool contentScrolled;
        double list; // what the list takes
        double height; // the sheet afterwards
    };
    struct Case {
        const char *name;
        // Whether the list was at its start when the drag began. Without it, moving down scrolls
        // the list but never lowers the sheet, even once the start is reached.
        bool startedAtTop;
        double height;
        bool scrubbing;
        QList<Step> steps;
    };
    // In the first case the sheet goes from 450 to 650. The second -200 finds only 70 left up to
    // 720, so the list takes the other -130, and the last -50 is the list's alone.
    const Case cases[] = {
        {"up: the sheet rises to its upper detent, the rest scrolls", true, 450, false,
            {{-200, false, 0, 650}, {-200, false, -130, 720}, {-50, true, -50, 720}}},
        {"up with the sheet open scrolls only the list", true, 720, false, {{-100, false, -100, 720}}},
        {"down at the start lowers the sheet", true, 720, false, {{100, false, 0, 620}, {50, false, 0, 570}}},
        {"down past the start of a drag that began scrolled leaves the sheet", false, 720, false,
            {{100, true, 100, 720}, {100, false, 100, 720}}},
        {"a downward takeover lasts to the end of the drag", true, 720, false,
            {{100, false, 0, 620}, {-50, false, 0, 670}, {30, true, 0, 640}}},
        {"scrubbing moves only the list", true, 450, true, {{-100, false, -100, 450}, {100, false, 100, 450}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSheet sheet;
        sheet.dragTo(c.height);
        // One object lives through all the steps of a case, because earlier steps bind later ones.
        // In the takeover case the sheet falls to 620 and rises to 670, and the next +30 still
        // lowers it to 640 although the content counts as scrolled.
        SheetContentDrag drag(c.startedAtTop);
        for (const Step &step : c.steps) {
            EXPECT_DOUBLE_EQ(drag.update(step.delta, step.contentScrolled, c.scrubbing, *sheet.model()), step.list);
            EXPECT_DOUBLE_EQ(sheet.model()->height(), step.height);
        }
    }
}

TEST(SheetContentDrag, TheOwnerGetsTheFling)
{
    TestSheet sheet;
    SheetContentDrag owned(true);
    owned.update(-100, false, false, *sheet.model());
    ASSERT_TRUE(owned.owning());
    // The pointer's velocity is negative upwards, while the sheet's counts growing height, so the
    // sign flips on the way.
    const SheetContentDrag::End toSheet = owned.end(-2000, *sheet.model());
    EXPECT_EQ(toSheet.listVelocity, 0);
    EXPECT_EQ(toSheet.sheetVelocity, 2000);
    // 550 + 2000 × 0.099: the sheet springs up with the fling.
    const auto *settling = std::get_if<sheet::Settling>(&sheet.model()->activity());
    ASSERT_NE(settling, nullptr);
    // The projected height is 748, beyond the upper detent at 720.
    EXPECT_EQ(settling->index, 1);
    EXPECT_DOUBLE_EQ(settling->velocity, 2000);

    TestSheet open;
    open.dragTo(720);
    SheetContentDrag listed(false);
    // With the sheet fully up, an upward movement belongs to the list, so the release velocity
    // goes there too and keeps its sign.
    listed.update(-100, true, false, *open.model());
    const SheetContentDrag::End toList = listed.end(-2000, *open.model());
    EXPECT_EQ(toList.listVelocity, -2000);
    EXPECT_EQ(toList.sheetVelocity, 0);
    listed.cancel(*open.model());
    EXPECT_EQ(open.model()->activity(), sheet::Activity(sheet::Resting{1}));
}

// With no sheet around it, the list gets the plain controller and stays interactive, so it still
// handles its own drags.
TEST(SheetScrollControllerQml, OutsideASheetTheControllerIsPlainAtOffsetZero)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
ListView {
    id: list
    width: 100; height: 100
    model: 20
    delegate: Rectangle { width: 100; height: 40 }
    property var scroller: null
    Component.onCompleted: { scroller = ScrollControllers.sheetScrollController(list); scroller.view = list }
    SheetScrollScope { objectName: "modelless" }
}
)");
    ASSERT_TRUE(scene.ok());
    auto *controller = qvariant_cast<ScrollController *>(scene.root()->property("scroller"));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(qobject_cast<SheetScrollController *>(controller), nullptr);
    EXPECT_EQ(controller->offset(), 0);
    EXPECT_TRUE(scene.root()->property("interactive").toBool());
    controller->jumpTo(60);
    EXPECT_EQ(scene.root()->property("contentY").toDouble(), 60);
    EXPECT_EQ(controller->offset(), 60);
    EXPECT_FALSE(SheetScrollScope::of(scene.root()));
    // A scope without a sheet model is no sheet either.
    EXPECT_FALSE(SheetScrollScope::of(qobject_cast<QQuickItem *>(scene.find(QStringLiteral("modelless")))));
}

TEST_F(SheetScrollTest, OneUpwardDragRaisesTheSheetAndScrollsTheRest)
{
    EXPECT_FALSE(list_->property("interactive").toBool()); // the sheet drives it
    EXPECT_EQ(scroller_->offset(), 0);
    // Of the 400 px, 270 raise the sheet from 450 to 720 and 130 scroll the list. The rest before
    // the release leaves no velocity, so nothing is flung afterwards.
    Pointer(scene_->view()).drag(onList(), -400);
    EXPECT_EQ(model_->height(), 720);
    EXPECT_EQ(model_->activity(), sheet::Activity(sheet::Resting{1}));
    EXPECT_EQ(scroller_->offset(), 130);
    EXPECT_FALSE(list_->property("flicking").toBool());
}

TEST_F(SheetScrollTest, OnlyADragThatBeginsAtTheStartLowersTheSheet)
{
    // The spring moves on only when the test advances this driver.
    test::ManualAnimationDriver driver;
    sheet_->dragTo(720);
    scroller_->jumpTo(100);
    Pointer pointer(scene_->view());
    // The first 100 px bring the list back to its start. The other 200 move nothing, because the
    // drag began with the list scrolled.
    pointer.drag(onList(300), 300);
    EXPECT_EQ(scroller_->offset(), 0);
    EXPECT_EQ(model_->height(), 720);
    // The lowest height is caught from the signal, since the release hands the sheet to a spring
    // that changes it again. This drag begins at the list's start, so all 200 px go to the sheet.
    double lowest = 720;
    QObject::connect(model_, &SheetModel::changed, [&] { lowest = std::min(lowest, model_->height()); });
    pointer.drag(onList(300), 200);
    EXPECT_EQ(lowest, 520);
    // Let go at 520: the lower detent is nearer.
    driver.advanceBy(2000);
    // 520 is 70 away from the lower detent and 200 from the upper. The two seconds give the spring
    // time to come to rest.
    EXPECT_EQ(model_->activity(), sheet::Activity(sheet::Resting{0}));
    EXPECT_EQ(scroller_->offset(), 0);
}

TEST_F(SheetScrollTest, WithTheSheetOpenAnUpwardDragScrollsTheList)
{
    sheet_->dragTo(720);
    // The sheet has no height left to gain, so the list gets the whole 100 px.
    Pointer(scene_->view()).drag(onList(), -100);
    EXPECT_EQ(model_->height(), 720);
    EXPECT_EQ(scroller_->offset(), 100);
}

TEST_F(SheetScrollTest, AReleaseTheSheetOwnsGivesTheListNoFling)
{
    // 100 px are fewer than the 270 the sheet can take, so the list has had nothing by the time of
    // the release.
    Pointer(scene_->view()).drag(onList(), -100, true);
    // Let go at 550 flung upwards: the sheet springs up with the velocity.
    const auto *settling = std::get_if<sheet::Settling>(&model_->activity());
    ASSERT_NE(settling, nullptr);
    EXPECT_EQ(settling->index, 1);
    // The moves ran at 1000 px/s; the check asks only for more than half of that.
    EXPECT_GT(settling->velocity, 500);
    EXPECT_FALSE(list_->property("flicking").toBool());
    EXPECT_EQ(scroller_->offset(), 0);
}

TEST_F(SheetScrollTest, AReleaseTheListOwnsFlingsTheList)
{
    sheet_->dragTo(720);
    Pointer(scene_->view()).drag(onList(), -100, true);
    EXPECT_EQ(model_->activity(), sheet::Activity(sheet::Resting{1}));
    EXPECT_TRUE(list_->property("flicking").toBool());
    // The flick runs in real time, so the offset is polled. The drag alone reaches 100, and only
    // the fling takes it further.
    EXPECT_TRUE(test::waitFor([&] { return scroller_->offset() > 100; }));
    // Ends the flick so that it isn't still running when the scene is torn down.
    QMetaObject::invokeMethod(list_, "cancelFlick");
}

TEST_F(SheetScrollTest, TheWheelAtTheStartMovesTheSheetFirst)
{
    Pointer pointer(scene_->view());
    pointer.wheel(onList(), -120); // towards the end
    EXPECT_EQ(detent(), 1);
    EXPECT_TRUE(model_->isOpen());
    EXPECT_EQ(scroller_->offset(), 0);
    // On its way to the upper detent the sheet counts as open: the list scrolls.
    pointer.wheel(onList(), -120);
    EXPECT_GT(scroller_->offset(), 0);
    EXPECT_EQ(detent(), 1);
    // The wheel lowers the sheet only from the list's start, so the list goes back there first.
    scroller_->jumpTo(0);
    pointer.wheel(onList(), 120); // towards the start lowers it
    EXPECT_EQ(detent(), 0);

    // While it springs towards the lower detent, the wheel does nothing.
    sheet_->dragTo(550);
    // 550 is 100 from the lower detent and 170 from the upper, so the sheet springs to the lower
    // one. The wheel must neither turn it round nor scroll the list.
    ASSERT_TRUE(model_->settling());
    pointer.wheel(onList(), -120);
    EXPECT_EQ(detent(), 0);
    EXPECT_EQ(scroller_->offset(), 0);
}

TEST_F(SheetScrollTest, WhileScrubbingDragsAndWheelMoveOnlyTheList)
{
    // The sheet rests at its lower detent, where it would otherwise take the first 270 px of an
    // upward drag.
    scroller_->setScrubbing(true);
    Pointer pointer(scene_->view());
    pointer.drag(onList(), -100);
    EXPECT_EQ(model_->activity(), sheet::Activity(sheet::Resting{0}));
    EXPECT_EQ(scroller_->offset(), 100);
    scroller_->jumpTo(0);
    pointer.wheel(onList(), -120);
    EXPECT_EQ(model_->activity(), sheet::Activity(sheet::Resting{0}));
    // One notch scrolls the list by 60 px.
    EXPECT_EQ(scroller_->offset(), 60);
}

TEST_F(SheetScrollTest, AShortListTakesNoDragAndTheSheetMoves)
{
    list_->setVisible(false);
    auto *shortList = qobject_cast<QQuickItem *>(scene_->find(QStringLiteral("shortList")));
    shortList->setVisible(true);
    auto *shortScroller = qvariant_cast<SheetScrollController *>(shortList->property("scroller"));
    ASSERT_NE(shortScroller, nullptr);
    // Two rows of 40 px fit into the view, so there is nothing to scroll. The drag below must
    // still reach the sheet.
    EXPECT_FALSE(shortScroller->acceptsUserOffset());
    double highest = 0;
    // Records the peak, 450 + 100 = 550, because the sheet springs back down after the release.
    QObject::connect(model_, &SheetModel::changed, [&] { highest = std::max(highest, model_->height()); });
    Pointer(scene_->view()).drag(onList(), -100);
    EXPECT_EQ(highest, 550);
    EXPECT_EQ(detent(), 0); // let go nearer the lower detent
    EXPECT_EQ(shortScroller->offset(), 0);
}

TEST_F(SheetScrollTest, TapsStillReachTheRowsAndTheHandleDragsTheSheet)
{
    Pointer pointer(scene_->view());
    pointer.click(onList());
    EXPECT_EQ(scene_->root()->property("taps").toInt(), 1);
    // The handle above the list is the sheet's own drag surface.
    pointer.drag(QPointF(200, 800 - 450 + 20), -200);
    // 650 is 70 from the upper detent and 200 from the lower.
    EXPECT_EQ(detent(), 1); // let go at 650
    EXPECT_EQ(scroller_->offset(), 0);
    EXPECT_EQ(scene_->root()->property("taps").toInt(), 1);
}

TEST_F(SheetScrollTest, TheSettlingMarkerFollowsTheSpringWhileTheListIsIdle)
{
    // Collects the value at each change signal, so a repeated or a skipped change shows up in the
    // order as well as in the final state.
    QList<bool> marks;
    QObject::connect(
        scroller_, &SheetScrollController::settlingMarkerChanged, [&] { marks.append(scroller_->settlingMarker()); });
    test::ManualAnimationDriver driver;
    model_->settleTowards(1);
    EXPECT_TRUE(scroller_->settlingMarker());
    // A drag on the list hides the marker although the spring has not arrived. Ending the drag
    // shows it again, and it goes for good once the sheet rests.
    scroller_->dragStart();
    EXPECT_FALSE(scroller_->settlingMarker());
    scroller_->dragEnd(0);
    EXPECT_TRUE(scroller_->settlingMarker());
    driver.advanceBy(2000);
    EXPECT_FALSE(scroller_->settlingMarker());
    EXPECT_EQ(marks, (QList<bool>{true, false, true, false}));
}

} // namespace

TEST(SheetScrollControllerQml, AnEmptyStateFollowsTheSheetItStandsIn)
{
    // This test doesn't use the fixture, whose suite setup would otherwise register the type.
    registerSheet();
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import TovrinSheetTest
Row {
    TestSheet { id: sheet }
    SheetScrollScope {
        width: 300; height: 400
        model: sheet.model
        NullStatus { objectName: "inSheet"; anchors.fill: parent; title: "Nothing here" }
    }
    NullStatus { objectName: "onPage"; width: 300; height: 400; title: "Nothing here" }
}
)",
        {600, 400});
    ASSERT_TRUE(scene.ok());
    const auto controllerOf = [&](const char *name) {
        QQuickItem *scroll = test::findItem(
            qobject_cast<QQuickItem *>(scene.find(QLatin1String(name))), QStringLiteral("nullStatusScroll"));
        // Null stands for a missing item as well as for a missing controller. The two null checks
        // below therefore come first: the cast for "onPage" would also give null for a missing
        // controller, and its check would pass for the wrong reason.
        return scroll != nullptr ? qvariant_cast<ScrollController *>(scroll->property("controller")) : nullptr;
    };
    ASSERT_NE(controllerOf("inSheet"), nullptr);
    ASSERT_NE(controllerOf("onPage"), nullptr);
    EXPECT_NE(qobject_cast<SheetScrollController *>(controllerOf("inSheet")), nullptr);
    EXPECT_EQ(qobject_cast<SheetScrollController *>(controllerOf("onPage")), nullptr);
    EXPECT_EQ(controllerOf("onPage")->offset(), 0);
}

TEST_F(SheetScrollTest, AFingerDragsTheSheetAndTheListTooAndStillTapsARow)
{
    // Static, so that repeated runs in one process share one device.
    static QPointingDevice *touchScreen = QTest::createTouchDevice();
    QQuickView &view = scene_->view();
    QPoint at = onList().toPoint();
    // A touch sequence is sent when its temporary object dies at the end of the statement, so each
    // press, move and release arrives as an event of its own.
    QTest::touchEvent(&view, touchScreen).press(0, at, &view);
    for (int i = 0; i < 40; ++i) {
        at.ry() -= 10;
        QTest::touchEvent(&view, touchScreen).move(0, at, &view);
    }
    QTest::touchEvent(&view, touchScreen).release(0, at, &view);
    // 40 moves of 10 px split just as with the mouse: 270 to the sheet and 130 to the list.
    EXPECT_EQ(model_->height(), 720);
    EXPECT_EQ(scroller_->offset(), 130);

    // The finger stopped at y = 700 - 400 = 300. The list now begins at 800 - 720 + 40 = 120, so
    // the tap lands on a row.
    QTest::touchEvent(&view, touchScreen).press(1, at, &view);
    QTest::touchEvent(&view, touchScreen).release(1, at, &view);
    EXPECT_EQ(scene_->root()->property("taps").toInt(), 1);
}

TEST(SheetScrollControllerQml, AReversedListKeepsTheRowUnderTheSheetsTopEdge)
{
    registerSheet();
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import TovrinSheetTest
Item {
    property alias sheet: sheet
    TestSheet { id: sheet }
    SheetScrollScope {
        model: sheet.model
        width: parent.width
        height: sheet.model.height
        anchors.bottom: parent.bottom
        ListView {
            id: list
            objectName: "list"
            anchors.fill: parent
            verticalLayoutDirection: ListView.BottomToTop
            model: 200
            property var scroller: null
            delegate: Rectangle { width: ListView.view.width; height: 40; property int row: index }
            Component.onCompleted: { scroller = ScrollControllers.sheetScrollController(list); scroller.view = list }
        }
    }
}
)",
        {400, 800});
    ASSERT_TRUE(scene.ok());
    auto *sheet = qvariant_cast<TestSheet *>(scene.root()->property("sheet"));
    auto *list = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("list")));
    ASSERT_NE(list, nullptr);
    auto *scroller = qvariant_cast<SheetScrollController *>(list->property("scroller"));
    ASSERT_NE(scroller, nullptr);
    (void)scene.grab();
    ASSERT_TRUE(scroller->isReversed());
    // Scrolled 1,000 towards the end (up the screen).
    scroller->scrollBy(-1000);
    (void)scene.grab();
    // Looks 1 px below the list's top edge, clear of the border between two rows; -1 means no row
    // is there. At height 450 and scrolled by 1000, that point is 1449 px above the content's
    // bottom, which is row 36 (1440 to 1480).
    const auto rowAtTop = [&] {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(qreal, 200),
            Q_ARG(qreal, list->property("contentY").toDouble() + 1));
        return row != nullptr ? row->property("row").toInt() : -1;
    };
    const double topBefore = list->mapToScene({0, 0}).y();
    const int before = rowAtTop();
    // This also rules out -1, so that the comparisons below can't match two misses.
    ASSERT_GT(before, 0);
    const double contentBefore = list->property("contentY").toDouble();
    for (const double height : {600.0, 500.0, 720.0}) {
        // dragBy takes a difference, so the three rounds move the sheet by +150, -100 and +220.
        sheet->model()->dragBy(height - sheet->model()->height());
        (void)scene.grab();
        // The edge must really have moved, or finding the same row under it would prove nothing.
        ASSERT_NE(list->mapToScene({0, 0}).y(), topBefore);
        EXPECT_EQ(rowAtTop(), before) << height;
        EXPECT_EQ(list->property("contentY").toDouble(), contentBefore) << height;
    }
}

// A list laid out from the bottom up starts at its bottom: attached, its
// first row stays at the bottom edge (offset 0), and offsets count from there.
TEST(SheetScrollControllerQml, ABottomUpListStartsAtItsBottom)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
ListView {
    id: list
    width: 100; height: 100
    verticalLayoutDirection: ListView.BottomToTop
    model: 20
    delegate: Rectangle { width: 100; height: 40; property int row: index }
    property var scroller: null
    Component.onCompleted: { scroller = ScrollControllers.sheetScrollController(list); scroller.view = list }
}
)");
    ASSERT_TRUE(scene.ok());
    auto *controller = qvariant_cast<ScrollController *>(scene.root()->property("scroller"));
    ASSERT_NE(controller, nullptr);
    (void)scene.grab();
    // Here y counts from the top of the visible part, so 99 is just above the bottom edge of this
    // 100 px list.
    const auto rowAt = [&](double y) {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(scene.root(), "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(qreal, 50),
            Q_ARG(qreal, scene.root()->property("contentY").toDouble() + y));
        return row != nullptr ? row->property("row").toInt() : -1;
    };
    EXPECT_EQ(rowAt(99), 0);
    EXPECT_EQ(controller->offset(), 0);
    // Pixels count from the top even in a list laid out upwards, so the offset is maxScrollExtent
    // minus pixels: 0 at the far end, and 60 after the jump below.
    EXPECT_DOUBLE_EQ(controller->pixels(), controller->maxScrollExtent());
    controller->jumpTo(60);
    EXPECT_DOUBLE_EQ(controller->pixels(), controller->maxScrollExtent() - 60);
    EXPECT_EQ(controller->offset(), 60);
    // Laid out again, the list keeps the offset and shows rows past the first.
    (void)scene.grab();
    EXPECT_EQ(controller->offset(), 60);
    // The spot is now 60 + 1 = 61 px above the content's bottom, inside row 1 (40 to 80).
    EXPECT_GE(rowAt(99), 1);
}
