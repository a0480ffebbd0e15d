#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/env/focus_moved_by_key.h"
#include "ui/env/motion.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

void clickAt(QQuickView &view, QPointF at)
{
    const QPointF global = view.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
}

void typeKey(QQuickView &view, int code, bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(&view, &release);
}

/// A mouse held down and moved in steps of at most 10 pixels, as a real
/// pointer would report it. Moves carry no button of their own: Qt reads a
/// button on a move as a new press.
class HeldMouse {
public:
    explicit HeldMouse(QQuickView &view)
        : view_(view)
    {
    }
    void press(QPointF at)
    {
        at_ = at;
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    }
    void moveTo(QPointF to)
    {
        while (QLineF(at_, to).length() > 10) {
            const QLineF step(at_, to);
            at_ = step.pointAt(10 / step.length());
            send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        }
        at_ = to;
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    void moveBy(double dy) { moveTo(at_ + QPointF(0, dy)); }
    void release() { send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }
    /// A move with no button held: the release happened where this window
    /// did not see it.
    void hoverBy(double dy)
    {
        at_ += QPointF(0, dy);
        send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    }
    [[nodiscard]] QPointF at() const { return at_; }

private:
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at_, at_, view_.mapToGlobal(at_), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view_, &event);
    }

    QQuickView &view_;
    QPointF at_;
};

const QByteArray slotScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    property int taps: 0
    SortableTrailing {
        objectName: "slot"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        height: implicitHeight
        trailing: Rectangle {
            objectName: "tail"
            implicitWidth: 30
            implicitHeight: 20
            color: "red"
            MouseArea { anchors.fill: parent; onClicked: taps++ }
        }
    }
}
)";

/// How far the handle's end edge stands before the slot's end edge.
double handleOvershoot(const QQuickItem *slot)
{
    const auto *handle = slot->property("handle").value<QQuickItem *>();
    return slot->width() - (handle->x() + handle->width());
}

} // namespace

class SortableSlotQml : public ::testing::Test {
protected:
    void SetUp() override { Motion::instance().setReducedMotion(false); }
    void TearDown() override { Motion::instance().setReducedMotion(false); }
};

TEST_F(SortableSlotQml, EntryMorphsTheTrailingViewIntoTheHandle)
{
    ManualAnimationDriver driver;
    QmlScene scene(slotScene, {300, 100});
    ASSERT_TRUE(scene.ok());
    auto *slot = qobject_cast<QQuickItem *>(scene.find("slot"));
    auto *tail = qobject_cast<QQuickItem *>(scene.find("tail"));
    (void)scene.grab();
    const QPointF tailCentre = tail->mapToScene(QPointF(15, 10));
    EXPECT_EQ(slot->implicitWidth(), 30);
    EXPECT_EQ(slot->property("handle").value<QQuickItem *>(), nullptr);
    clickAt(scene.view(), tailCentre);
    EXPECT_EQ(scene.root()->property("taps").toInt(), 1);

    slot->setProperty("isSorting", true);
    ASSERT_NE(slot->property("handle").value<QQuickItem *>(), nullptr);
    driver.advanceBy(50);
    // Still shrinking, yet it takes no tap.
    EXPECT_GT(slot->property("trailingScale").toDouble(), 0);
    clickAt(scene.view(), tailCentre);
    EXPECT_EQ(scene.root()->property("taps").toInt(), 1);
    driver.advanceBy(70);
    EXPECT_GT(slot->property("trailingScale").toDouble(), 0);
    driver.advanceBy(20);
    EXPECT_EQ(slot->property("trailingScale").toDouble(), 0); // gone by 130 ms
    driver.advanceBy(56); // 196 ms: the spring's overshoot
    EXPECT_GT(handleOvershoot(slot), 5);
    driver.advanceBy(124); // 320 ms
    EXPECT_LT(slot->implicitWidth(), 48);
    driver.advanceBy(10);
    EXPECT_EQ(slot->implicitWidth(), 48); // the handle's width by 325 ms
    driver.advanceBy(400);
    EXPECT_FALSE(slot->property("running").toBool());
    EXPECT_NEAR(handleOvershoot(slot), 0, 1e-9);

    slot->setProperty("isSorting", false);
    driver.advanceBy(100);
    EXPECT_NE(slot->property("handle").value<QQuickItem *>(), nullptr);
    driver.advanceBy(340);
    // The handle goes with the rebuild after the exit run.
    EXPECT_EQ(slot->property("handle").value<QQuickItem *>(), nullptr);
    EXPECT_EQ(slot->implicitWidth(), 30);
    EXPECT_EQ(slot->property("trailingScale").toDouble(), 1);
    clickAt(scene.view(), tailCentre);
    EXPECT_EQ(scene.root()->property("taps").toInt(), 2);
}

TEST_F(SortableSlotQml, RightToLeftHugsTheLeftEdge)
{
    Motion::instance().setReducedMotion(true);
    QmlScene scene(slotScene, {300, 100});
    ASSERT_TRUE(scene.ok());
    auto *slot = qobject_cast<QQuickItem *>(scene.find("slot"));
    slot->setProperty("rightToLeft", true);
    auto *tail = qobject_cast<QQuickItem *>(scene.find("tail"));
    slot->setProperty("isSorting", true);
    const auto *handle = slot->property("handle").value<QQuickItem *>();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->x(), 0);
    EXPECT_EQ(tail->parentItem()->x(), 0);
    EXPECT_EQ(slot->implicitWidth(), 48);
}

TEST_F(SortableSlotQml, ReducedMotionIsInstant)
{
    Motion::instance().setReducedMotion(true);
    QmlScene scene(slotScene, {300, 100});
    ASSERT_TRUE(scene.ok());
    auto *slot = qobject_cast<QQuickItem *>(scene.find("slot"));
    slot->setProperty("isSorting", true);
    EXPECT_EQ(slot->property("value").toDouble(), 1);
    EXPECT_EQ(slot->implicitWidth(), 48);
    EXPECT_NE(slot->property("handle").value<QQuickItem *>(), nullptr);
    slot->setProperty("isSorting", false);
    EXPECT_EQ(slot->property("value").toDouble(), 0);
    EXPECT_EQ(slot->property("handle").value<QQuickItem *>(), nullptr);
    EXPECT_EQ(slot->implicitWidth(), 30);
}

TEST_F(SortableSlotQml, RowBuiltInSortModeStartsWithItsHandle)
{
    ManualAnimationDriver driver;
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
SortModeScope {
    isSorting: true
    SortableItem {
        objectName: "item"
        index: 3
        width: 300
        DecorationListItem { objectName: "row"; width: 300; title: "Row"; trailing: Rectangle { implicitWidth: 30; implicitHeight: 20 } }
    }
}
)",
        {300, 100});
    ASSERT_TRUE(scene.ok());
    const auto *slot = scene.find("row")->findChild<QQuickItem *>("sortableTrailing");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->property("value").toDouble(), 1);
    EXPECT_FALSE(slot->property("running").toBool());
    const auto *handle = slot->property("handle").value<QQuickItem *>();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->property("index").toInt(), 3);
    // The card takes no press in sort mode.
    EXPECT_FALSE(scene.find("row")->findChild<QQuickItem *>("rowCard")->isEnabled());
}

namespace {

const QByteArray listScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property var log: []
    property int passed: 0
    Keys.onDownPressed: passed++
    SortModeScope {
        anchors.fill: parent
        isSorting: true
        ReorderableList {
            id: rows
            objectName: "list"
            anchors.fill: parent
            keyNavigationEnabled: false
            model: ListModel {
                objectName: "model"
                ListElement { name: "A" }
                ListElement { name: "B" }
                ListElement { name: "C" }
                ListElement { name: "D" }
            }
            onReorder: (from, to) => {
                root.log = root.log.concat([[from, to]])
                rows.model.move(from, to, 1)
            }
            rowDelegate: SortableItem {
                property var model
                implicitHeight: row.implicitHeight
                DecorationListItem { id: row; objectName: "row" + model.name; width: parent.width; title: model.name }
            }
        }
    }
}
)";

QString order(QObject *object)
{
    const auto *model = qobject_cast<QAbstractItemModel *>(object);
    const int role = model->roleNames().key("name");
    QString out;
    for (int i = 0; i < model->rowCount(); ++i) {
        out += model->data(model->index(i, 0), role).toString();
    }
    return out;
}

QQuickItem *handleOf(QmlScene &scene, const QString &row)
{
    QQuickItem *found = test::findItem(scene.root(), QStringLiteral("row") + row);
    if (found == nullptr) {
        return nullptr;
    }
    return found->findChild<QQuickItem *>("sortableTrailing")->property("handle").value<QQuickItem *>();
}

} // namespace

TEST_F(SortableSlotQml, KeyboardMovesTheLiftedRowAndKeepsItInView)
{
    Motion::instance().setReducedMotion(true);
    QmlScene scene(listScene, {300, 120});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    QQuickView &view = scene.view();
    QObject *model = scene.find("list")->property("model").value<QObject *>();
    ASSERT_NE(model, nullptr);

    typeKey(view, Qt::Key_Tab);
    QQuickItem *handle = handleOf(scene, "A");
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->hasActiveFocus());
    EXPECT_NEAR(handle->property("circleAlpha").toDouble(), 0.12, 1e-9);

    typeKey(view, Qt::Key_Space);
    EXPECT_TRUE(handle->property("lifted").toBool());
    EXPECT_NEAR(handle->property("circleAlpha").toDouble(), 0.16, 1e-9);
    typeKey(view, Qt::Key_Down);
    typeKey(view, Qt::Key_Down);
    EXPECT_EQ(scene.root()->property("log").toList(), QVariantList({QVariantList{0, 1}, QVariantList{1, 2}}));
    EXPECT_EQ(order(model), "BCAD");
    // The same handle moved with its row and still holds focus and lift.
    EXPECT_EQ(handleOf(scene, "A"), handle);
    EXPECT_TRUE(handle->hasActiveFocus());
    EXPECT_TRUE(handle->property("lifted").toBool());
    auto *list = qobject_cast<QQuickItem *>(scene.find("list"));
    EXPECT_TRUE(test::waitFor([&] { return list->property("contentY").toDouble() > 0; }));
    const QRectF rowInView = handle->parentItem()->mapRectToItem(list, QRectF(0, 0, 1, 1));
    const QQuickItem *rowA = test::findItem(scene.root(), "rowA");
    const double bottom = rowA->mapToItem(list, QPointF(0, rowA->height())).y();
    EXPECT_LE(bottom, list->height() + 0.5);
    EXPECT_GE(rowInView.y(), 0);

    // Escape drops the lift and keeps the moves.
    typeKey(view, Qt::Key_Escape);
    EXPECT_FALSE(handle->property("lifted").toBool());
    EXPECT_EQ(order(model), "BCAD");
    // Unlifted arrows pass on.
    const int passedBefore = scene.root()->property("passed").toInt();
    typeKey(view, Qt::Key_Down);
    EXPECT_EQ(scene.root()->property("passed").toInt(), passedBefore + 1);
    EXPECT_EQ(scene.root()->property("log").toList().size(), 2);

    // Moves past the ends are consumed without effect; losing focus drops
    // the lift.
    typeKey(view, Qt::Key_Space);
    EXPECT_TRUE(handle->property("lifted").toBool());
    EXPECT_EQ(handle->property("index").toInt(), 2);
    typeKey(view, Qt::Key_Down);
    typeKey(view, Qt::Key_Down, true);
    EXPECT_EQ(order(model), "BCDA");
    typeKey(view, Qt::Key_Down);
    EXPECT_EQ(order(model), "BCDA");
    typeKey(view, Qt::Key_Tab);
    EXPECT_FALSE(handle->hasActiveFocus());
    EXPECT_FALSE(handle->property("lifted").toBool());
}

TEST_F(SortableSlotQml, PointerDragFromTheHandleReorders)
{
    Motion::instance().setReducedMotion(true);
    QmlScene scene(listScene, {300, 240});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    QQuickItem *handle = handleOf(scene, "A");
    ASSERT_NE(handle, nullptr);
    const QList<QQuickItem *> parts = handle->childItems();
    EXPECT_TRUE(std::any_of(parts.cbegin(), parts.cend(),
        [](const QQuickItem *part) { return part->property("cursorShape").toInt() == Qt::OpenHandCursor; }));
    HeldMouse mouse(scene.view());
    mouse.press(handle->mapToScene(QPointF(24, 24)));
    auto *list = qobject_cast<QQuickItem *>(scene.find("list"));
    EXPECT_EQ(list->property("dragIndex").toInt(), 0);
    mouse.moveBy(130);
    EXPECT_EQ(list->property("dropIndex").toInt(), 2);
    mouse.release();
    EXPECT_TRUE(test::waitFor([&] { return list->property("dragIndex").toInt() == -1; }));
    EXPECT_EQ(scene.root()->property("log").toList(), QVariantList({QVariantList{0, 2}}));
}

namespace {

/// The sorting list scene with rows named A, B, C, ... (`count` of them).
QByteArray sortingListOf(int count)
{
    QByteArray elements;
    for (int i = 0; i < count; ++i) {
        elements += QByteArray("ListElement { name: \"") + char('A' + i) + "\" }\n";
    }
    QByteArray scene = listScene;
    const qsizetype from = scene.indexOf("ListElement");
    const qsizetype to = scene.lastIndexOf("ListElement");
    return scene.replace(from, scene.indexOf('\n', to) + 1 - from, elements);
}

} // namespace

// Held in the edge zone, the dragged row scrolls the list frame by frame,
// at a speed that grows with how deep it reaches into the zone, as far as
// the content goes. The row stays under the pointer, though the list has
// long scrolled past the place it was lifted from, and lands far away.
TEST_F(SortableSlotQml, ADraggedRowHeldNearAnEdgeScrollsTheList)
{
    Motion::instance().setReducedMotion(true);
    ManualAnimationDriver driver;
    QmlScene scene(sortingListOf(20), {300, 240});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    auto *list = qobject_cast<QQuickItem *>(scene.find("list"));
    QObject *model = list->property("model").value<QObject *>();
    const auto number = [&](const char *name) { return list->property(name).toDouble(); };
    const double lastOffset = number("originY") + number("contentHeight") - number("height");
    ASSERT_EQ(lastOffset, 20 * 56 - 240);
    const double zone = number("autoScrollZone");
    const double speed = number("autoScrollSpeed");
    ASSERT_EQ(zone, 48);

    QQuickItem *handle = handleOf(scene, "A");
    ASSERT_NE(handle, nullptr);
    HeldMouse mouse(scene.view());
    mouse.press(handle->mapToScene(QPointF(24, 24)));
    ASSERT_EQ(list->property("dragIndex").toInt(), 0);
    // Where the pointer holds the row, in the list's layout and as drawn
    // (the lifted row is drawn a little larger).
    const double grab = mouse.at().y() - (number("dragY") - number("contentY"));
    EXPECT_EQ(grab, 28);
    const QQuickItem *rowA = test::findItem(scene.root(), "rowA");
    const double drawnGrab = mouse.at().y() - rowA->mapToScene(QPointF(0, 0)).y();

    // Outside the zones nothing scrolls, however long the row is held.
    mouse.moveTo(QPointF(mouse.at().x(), 120));
    driver.advanceBy(200);
    EXPECT_EQ(number("contentY"), 0);
    EXPECT_EQ(number("autoScrollVelocity"), 0);

    // Halfway into the bottom zone: half the speed.
    const double halfway = 240 - zone / 2 - (56 - grab);
    mouse.moveTo(QPointF(mouse.at().x(), halfway));
    EXPECT_NEAR(number("autoScrollVelocity"), speed / 2, 1e-6);
    driver.advanceBy(100);
    // One 10 ms frame of leeway: the first frame after a start only sets
    // the clock.
    EXPECT_NEAR(number("contentY"), speed / 2 * 0.1, speed / 2 * 0.01 + 1e-6);

    // At the edge: full speed, until the content ends.
    mouse.moveTo(QPointF(mouse.at().x(), 236));
    EXPECT_NEAR(number("autoScrollVelocity"), speed, 1e-6);
    driver.advanceBy(500);
    EXPECT_GT(number("contentY"), 0.4 * speed * 0.5);
    EXPECT_LT(number("contentY"), lastOffset);
    driver.advanceBy(2000);
    EXPECT_DOUBLE_EQ(number("contentY"), lastOffset);
    EXPECT_EQ(number("autoScrollVelocity"), 0);
    EXPECT_EQ(list->property("dropIndex").toInt(), 19);
    // The lifted row is still there, under the pointer.
    ASSERT_EQ(test::findItem(scene.root(), "rowA"), rowA);
    (void)scene.grab();
    EXPECT_NEAR(mouse.at().y() - rowA->mapToScene(QPointF(0, 0)).y(), drawnGrab, 0.01);

    mouse.release();
    driver.advanceBy(300);
    ASSERT_TRUE(test::waitFor([&] { return list->property("dragIndex").toInt() == -1; }));
    EXPECT_EQ(scene.root()->property("log").toList(), QVariantList({QVariantList{0, 19}}));
    EXPECT_EQ(order(model), "BCDEFGHIJKLMNOPQRSTA");

    // A later drag works the same way, up into the top zone this time.
    (void)scene.grab();
    handle = handleOf(scene, "A");
    ASSERT_NE(handle, nullptr);
    mouse.press(handle->mapToScene(QPointF(24, 24)));
    ASSERT_EQ(list->property("dragIndex").toInt(), 19);
    mouse.moveTo(QPointF(mouse.at().x(), 2));
    EXPECT_NEAR(number("autoScrollVelocity"), -speed, 1e-6);
    driver.advanceBy(3000);
    EXPECT_DOUBLE_EQ(number("contentY"), number("originY"));
    EXPECT_EQ(list->property("dropIndex").toInt(), 0);
    // Back out of the zone, two rows down: it lands there.
    mouse.moveTo(QPointF(mouse.at().x(), 2 * 56 + grab));
    EXPECT_EQ(number("autoScrollVelocity"), 0);
    mouse.release();
    driver.advanceBy(300);
    ASSERT_TRUE(test::waitFor([&] { return list->property("dragIndex").toInt() == -1; }));
    EXPECT_EQ(scene.root()->property("log").toList(), QVariantList({QVariantList{0, 19}, QVariantList{19, 2}}));
    EXPECT_EQ(order(model), "BCADEFGHIJKLMNOPQRST");
}

namespace {

// Rows lifted by a long press: a card row that has a tap of its own, or a
// plain rectangle that takes no pointer at all.
QByteArray longPressListOf(const QByteArray &row)
{
    return R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property var log: []
    property int taps: 0
    ReorderableList {
        id: rows
        objectName: "list"
        anchors.fill: parent
        longPressDrag: true
        longPressThreshold: 0.05
        model: ListModel {
            ListElement { name: "A" }
            ListElement { name: "B" }
            ListElement { name: "C" }
            ListElement { name: "D" }
        }
        onReorder: (from, to) => {
            root.log = root.log.concat([[from, to]])
            rows.model.move(from, to, 1)
        }
        rowDelegate: Item {
            property int index
            property var model
            implicitHeight: 56
            )"
        + row + R"(
        }
    }
}
)";
}

} // namespace

TEST_F(SortableSlotQml, ALongPressLiftsTheRowAndDragsIt)
{
    Motion::instance().setReducedMotion(true);
    const struct {
        const char *name;
        QByteArray row;
        int tapsOnAShortPress;
    } cases[] = {
        {"plain row", R"(Rectangle { width: parent.width; height: 56; color: "grey" })", 0},
        {"card with a tap",
            R"(DecorationListItem { width: parent.width; title: model.name; tapAction: () => root.taps++ })", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QmlScene scene(longPressListOf(c.row), {300, 240});
        ASSERT_TRUE(scene.ok());
        (void)scene.grab();
        auto *list = qobject_cast<QQuickItem *>(scene.find("list"));
        HeldMouse mouse(scene.view());

        // A short press is no drag.
        mouse.press(QPointF(150, 28));
        mouse.release();
        EXPECT_EQ(list->property("dragIndex").toInt(), -1);
        EXPECT_EQ(scene.root()->property("taps").toInt(), c.tapsOnAShortPress);

        // Held, the row lifts with no move at all; then it follows the
        // pointer, whoever had taken the press, and the tap does not fire.
        mouse.press(QPointF(150, 28));
        ASSERT_TRUE(test::waitFor([&] { return list->property("dragIndex").toInt() == 0; }));
        mouse.moveBy(130);
        EXPECT_EQ(list->property("dropIndex").toInt(), 2);
        mouse.release();
        ASSERT_TRUE(test::waitFor([&] { return list->property("dragIndex").toInt() == -1; }));
        EXPECT_EQ(scene.root()->property("log").toList(), QVariantList({QVariantList{0, 2}}));
        EXPECT_EQ(order(list->property("model").value<QObject *>()), "BCAD");
        EXPECT_EQ(scene.root()->property("taps").toInt(), c.tapsOnAShortPress);
    }
}

// A button let go outside the window sends no release here; the next move
// without a button held ends the drag where the row was.
TEST_F(SortableSlotQml, AMoveWithNoButtonHeldDropsTheRow)
{
    Motion::instance().setReducedMotion(true);
    QmlScene scene(listScene, {300, 240});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    auto *list = qobject_cast<QQuickItem *>(scene.find("list"));
    HeldMouse mouse(scene.view());
    mouse.press(handleOf(scene, "A")->mapToScene(QPointF(24, 24)));
    mouse.moveBy(70);
    EXPECT_EQ(list->property("dropIndex").toInt(), 1);
    mouse.hoverBy(100);
    ASSERT_TRUE(test::waitFor([&] { return list->property("dragIndex").toInt() == -1; }));
    EXPECT_EQ(scene.root()->property("log").toList(), QVariantList({QVariantList{0, 1}}));
}
