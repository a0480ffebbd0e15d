#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/env/focus_moved_by_key.h"
#include "ui/env/motion.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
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
    QQuickView &view = scene.view();
    QQuickItem *handle = handleOf(scene, "A");
    ASSERT_NE(handle, nullptr);
    const QList<QQuickItem *> parts = handle->childItems();
    EXPECT_TRUE(std::any_of(parts.cbegin(), parts.cend(),
        [](const QQuickItem *part) { return part->property("cursorShape").toInt() == Qt::OpenHandCursor; }));
    const QPointF start = handle->mapToScene(QPointF(24, 24));
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    auto *list = qobject_cast<QQuickItem *>(scene.find("list"));
    EXPECT_EQ(list->property("dragIndex").toInt(), 0);
    for (int dy = 10; dy <= 130; dy += 10) {
        send(QEvent::MouseMove, start + QPointF(0, dy), Qt::LeftButton);
    }
    EXPECT_EQ(list->property("dropIndex").toInt(), 2);
    send(QEvent::MouseButtonRelease, start + QPointF(0, 130), Qt::NoButton);
    EXPECT_TRUE(test::waitFor([&] { return list->property("dragIndex").toInt() == -1; }));
    EXPECT_EQ(scene.root()->property("log").toList(), QVariantList({QVariantList{0, 2}}));
}
