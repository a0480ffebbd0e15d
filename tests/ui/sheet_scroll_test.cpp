#include "qml_scene.h"
#include "two_detent_sheet.h"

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
using tovrin::test::TwoDetentSheet;

namespace {

const char *const sheetScene = R"(
import QtQuick
import Tovrin.Ui
import TovrinSheetTest
Item {
    property int taps: 0
    property alias sheetModel: sheetModel
    TwoDetentSheet { id: sheetModel }
    SheetScrollScope {
        objectName: "sheet"
        model: sheetModel
        width: parent.width
        height: sheetModel.height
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
        const int steps = int(std::abs(dy) / 10);
        QPointF at = from;
        for (int i = 0; i < steps; ++i) {
            at.ry() += dy > 0 ? 10 : -10;
            time_ += 10;
            send(QEvent::MouseMove, at, Qt::LeftButton);
        }
        time_ += flung ? 10 : 100;
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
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
        QWheelEvent event(at, view_.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        event.setTimestamp(time_);
        time_ += 1000;
        QCoreApplication::sendEvent(&view_, &event);
    }

private:
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, at, view_.mapToGlobal(at),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(time_);
        QCoreApplication::sendEvent(&view_, &event);
    }

    QQuickView &view_;
    quint64 time_ = 1000;
};

void registerSheet()
{
    static const int type = qmlRegisterType<TwoDetentSheet>("TovrinSheetTest", 1, 0, "TwoDetentSheet");
    (void)type;
}

class SheetScrollTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerSheet(); }

    void SetUp() override
    {
        scene_ = std::make_unique<QmlScene>(sheetScene, QSize(400, 800));
        ASSERT_TRUE(scene_->ok());
        sheet_ = qvariant_cast<TwoDetentSheet *>(scene_->root()->property("sheetModel"));
        list_ = qobject_cast<QQuickItem *>(scene_->find(QStringLiteral("list")));
        ASSERT_NE(sheet_, nullptr);
        ASSERT_NE(list_, nullptr);
        scroller_ = qvariant_cast<SheetScrollController *>(list_->property("scroller"));
        ASSERT_NE(scroller_, nullptr);
        (void)scene_->grab();
    }

    // A point on the list, `above` pixels over the screen's bottom.
    [[nodiscard]] static QPointF onList(double above = 100) { return {200, 800 - above}; }

    std::unique_ptr<QmlScene> scene_;
    TwoDetentSheet *sheet_ = nullptr;
    QQuickItem *list_ = nullptr;
    SheetScrollController *scroller_ = nullptr;
};

TEST(SheetContentDrag, SplitsOneMovementBetweenTheSheetAndTheList)
{
    struct Step {
        double delta;
        bool contentScrolled;
        double list; // what the list takes
        double height; // the sheet afterwards
    };
    struct Case {
        const char *name;
        bool startedAtTop;
        double height;
        bool scrubbing;
        QList<Step> steps;
    };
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
        TwoDetentSheet sheet;
        sheet.setHeight(c.height);
        SheetContentDrag drag(c.startedAtTop);
        for (const Step &step : c.steps) {
            EXPECT_DOUBLE_EQ(drag.update(step.delta, step.contentScrolled, c.scrubbing, sheet), step.list);
            EXPECT_DOUBLE_EQ(sheet.height(), step.height);
        }
    }
}

TEST(SheetContentDrag, TheOwnerGetsTheFling)
{
    TwoDetentSheet sheet;
    SheetContentDrag owned(true);
    owned.update(-100, false, false, sheet);
    ASSERT_TRUE(owned.owning());
    const SheetContentDrag::End toSheet = owned.end(-2000, sheet);
    EXPECT_EQ(toSheet.listVelocity, 0);
    EXPECT_EQ(toSheet.sheetVelocity, 2000);

    SheetContentDrag listed(false);
    listed.update(-100, true, false, sheet);
    const SheetContentDrag::End toList = listed.end(-2000, sheet);
    EXPECT_EQ(toList.listVelocity, -2000);
    EXPECT_EQ(toList.sheetVelocity, 0);
    listed.cancel(sheet);
    EXPECT_EQ(sheet.ends, (QList<double>{2000, 0, 0}));
}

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
    Pointer(scene_->view()).drag(onList(), -400);
    EXPECT_EQ(sheet_->height(), 720);
    EXPECT_EQ(scroller_->offset(), 130);
    EXPECT_FALSE(list_->property("flicking").toBool());
}

TEST_F(SheetScrollTest, OnlyADragThatBeginsAtTheStartLowersTheSheet)
{
    sheet_->setHeight(720);
    scroller_->jumpTo(100);
    Pointer pointer(scene_->view());
    pointer.drag(onList(300), 300);
    EXPECT_EQ(scroller_->offset(), 0);
    EXPECT_EQ(sheet_->height(), 720);
    pointer.drag(onList(300), 200);
    EXPECT_EQ(sheet_->height(), 450); // 520 when let go: the lower detent is nearer
    EXPECT_EQ(scroller_->offset(), 0);
}

TEST_F(SheetScrollTest, WithTheSheetOpenAnUpwardDragScrollsTheList)
{
    sheet_->setHeight(720);
    Pointer(scene_->view()).drag(onList(), -100);
    EXPECT_EQ(sheet_->height(), 720);
    EXPECT_EQ(scroller_->offset(), 100);
}

TEST_F(SheetScrollTest, TheSheetsFlingStaysWithTheSheetAndTheListsWithTheList)
{
    Pointer pointer(scene_->view());
    pointer.drag(onList(), -100, true);
    // Let go at 550 flung upwards: the sheet got the velocity, the list none.
    EXPECT_EQ(sheet_->height(), 720);
    ASSERT_FALSE(sheet_->ends.isEmpty());
    EXPECT_GT(sheet_->ends.last(), 500);
    EXPECT_FALSE(list_->property("flicking").toBool());
    EXPECT_EQ(scroller_->offset(), 0);

    pointer.drag(onList(), -100, true);
    EXPECT_EQ(sheet_->ends.last(), 0);
    EXPECT_TRUE(list_->property("flicking").toBool());
    EXPECT_TRUE(test::waitFor([&] { return scroller_->offset() > 100; }));
    QMetaObject::invokeMethod(list_, "cancelFlick");
}

TEST_F(SheetScrollTest, TheWheelAtTheStartMovesTheSheetFirst)
{
    Pointer pointer(scene_->view());
    pointer.wheel(onList(), -120); // towards the end
    EXPECT_EQ(sheet_->height(), 720);
    EXPECT_EQ(scroller_->offset(), 0);
    pointer.wheel(onList(), -120);
    EXPECT_GT(scroller_->offset(), 0);
    EXPECT_EQ(sheet_->height(), 720);
    scroller_->jumpTo(0);
    pointer.wheel(onList(), 120); // towards the start lowers it
    EXPECT_EQ(sheet_->height(), 450);
    EXPECT_EQ(sheet_->settles, (QList<double>{60, -60}));

    // While it springs on its way up, the wheel does nothing.
    sheet_->setSettling(true);
    pointer.wheel(onList(), -120);
    EXPECT_EQ(sheet_->height(), 450);
    EXPECT_EQ(scroller_->offset(), 0);
}

TEST_F(SheetScrollTest, WhileScrubbingDragsAndWheelMoveOnlyTheList)
{
    scroller_->setScrubbing(true);
    Pointer pointer(scene_->view());
    pointer.drag(onList(), -100);
    EXPECT_EQ(sheet_->height(), 450);
    EXPECT_EQ(scroller_->offset(), 100);
    scroller_->jumpTo(0);
    pointer.wheel(onList(), -120);
    EXPECT_EQ(sheet_->height(), 450);
    EXPECT_EQ(scroller_->offset(), 60);
}

TEST_F(SheetScrollTest, AShortListTakesNoDragAndTheSheetMoves)
{
    list_->setVisible(false);
    auto *shortList = qobject_cast<QQuickItem *>(scene_->find(QStringLiteral("shortList")));
    shortList->setVisible(true);
    auto *shortScroller = qvariant_cast<SheetScrollController *>(shortList->property("scroller"));
    ASSERT_NE(shortScroller, nullptr);
    EXPECT_FALSE(shortScroller->acceptsUserOffset());
    Pointer(scene_->view()).drag(onList(), -100);
    EXPECT_EQ(sheet_->highest, 550);
    EXPECT_EQ(sheet_->height(), 450); // let go nearer the lower detent
    EXPECT_EQ(shortScroller->offset(), 0);
}

TEST_F(SheetScrollTest, TapsStillReachTheRowsAndTheHandleDragsTheSheet)
{
    Pointer pointer(scene_->view());
    pointer.click(onList());
    EXPECT_EQ(scene_->root()->property("taps").toInt(), 1);
    // The handle above the list is the sheet's own drag surface.
    pointer.drag(QPointF(200, 800 - 450 + 20), -200);
    EXPECT_EQ(sheet_->height(), 720);
    EXPECT_EQ(scroller_->offset(), 0);
    EXPECT_EQ(scene_->root()->property("taps").toInt(), 1);
}

} // namespace

TEST(SheetScrollControllerQml, AnEmptyStateFollowsTheSheetItStandsIn)
{
    registerSheet();
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import TovrinSheetTest
Row {
    TwoDetentSheet { id: sheetModel }
    SheetScrollScope {
        width: 300; height: 400
        model: sheetModel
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
    static QPointingDevice *touchScreen = QTest::createTouchDevice();
    QQuickView &view = scene_->view();
    QPoint at = onList().toPoint();
    QTest::touchEvent(&view, touchScreen).press(0, at, &view);
    for (int i = 0; i < 40; ++i) {
        at.ry() -= 10;
        QTest::touchEvent(&view, touchScreen).move(0, at, &view);
    }
    QTest::touchEvent(&view, touchScreen).release(0, at, &view);
    EXPECT_EQ(sheet_->height(), 720);
    EXPECT_EQ(scroller_->offset(), 130);

    QTest::touchEvent(&view, touchScreen).press(1, at, &view);
    QTest::touchEvent(&view, touchScreen).release(1, at, &view);
    EXPECT_EQ(scene_->root()->property("taps").toInt(), 1);
}
