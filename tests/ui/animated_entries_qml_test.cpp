/*
 * Tests how a section's rows animate when its model changes. Each test builds the same three-row
 * section, assigns a new model, and checks the keys shown, the row heights and the position each
 * row is given. A removed row stays among the displayed keys until its collapse is over and queued
 * events have run. Most tests move time by hand with the animation driver; the last one turns
 * motion off and needs events alone.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/animated_entries/animated_entries.h"
#include "ui/env/motion.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// Rows are keyed by their text. `built` is set to 1 when a row is created, so a test can write
// another value and see whether the same row is still in use.
const QByteArray sectionScene = R"(
import QtQuick
import Tovrin.Ui
AnimatedSection {
    objectName: "section"
    width: 300
    title: "Caption"
    model: ["A", "B", "C"]
    delegate: DecorationListItem {
        required property string modelData
        property int built: 0
        title: modelData
        Component.onCompleted: built = 1
    }
}
)";

AnimatedEntries *entriesOf(QmlScene &scene)
{
    return qobject_cast<AnimatedEntries *>(test::findItem(scene.root(), "sectionEntries"));
}

// The numbers compared in these tests are 0 for the first row, 1 for a middle one, 2 for the last
// and 3 for a row that is both first and last.
int positionOf(AnimatedEntries *entries, const QString &key)
{
    return entries->itemOf(key)->property("position").toInt();
}

} // namespace

class AnimatedEntriesQml : public ::testing::Test {
protected:
    // The motion setting is a singleton. It is set before and after each test, so the one that
    // reduces motion cannot affect the others.
    void SetUp() override { Motion::instance().setReducedMotion(false); }
    void TearDown() override { Motion::instance().setReducedMotion(false); }
};

TEST_F(AnimatedEntriesQml, FirstBuildAnimatesNothing)
{
    ManualAnimationDriver driver;
    QmlScene scene(sectionScene, {300, 300});
    ASSERT_TRUE(scene.ok());
    AnimatedEntries *entries = entriesOf(scene);
    EXPECT_EQ(entries->displayedKeys(), QStringList({"A", "B", "C"}));
    for (const char *key : {"A", "B", "C"}) {
        // No animation object exists for rows of the first build; they stand at their full 56 at
        // once, which makes 168 for the three.
        EXPECT_EQ(entries->animationOf(key), nullptr);
        EXPECT_EQ(entries->transitionOf(key)->height(), 56);
    }
    EXPECT_EQ(positionOf(entries, "A"), 0);
    EXPECT_EQ(positionOf(entries, "B"), 1);
    EXPECT_EQ(positionOf(entries, "C"), 2);
    EXPECT_EQ(entries->height(), 3 * 56);
}

TEST_F(AnimatedEntriesQml, RemovingTheMiddleRowCollapsesItWhereItWas)
{
    ManualAnimationDriver driver;
    QmlScene scene(sectionScene, {300, 300});
    ASSERT_TRUE(scene.ok());
    AnimatedEntries *entries = entriesOf(scene);
    // Taken while B is still in the model; the same item is then followed through its collapse.
    QQuickItem *b = entries->transitionOf("B");
    scene.find("section")->setProperty("model", QVariantList{"A", "C"});
    // B has left the model but is still shown, between the same neighbours.
    EXPECT_EQ(entries->displayedKeys(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(positionOf(entries, "A"), 0); // start
    EXPECT_EQ(positionOf(entries, "C"), 2); // end
    EXPECT_EQ(positionOf(entries, "B"), 1); // keeps middle while it leaves
    EXPECT_TRUE(b->property("isLeaving").toBool());
    driver.advanceBy(150);
    // At 150 ms the row is already invisible while its height is still between 10 and 50: the fade
    // ends before the collapse does.
    EXPECT_EQ(entries->itemOf("B")->parentItem()->opacity(), 0);
    EXPECT_GT(b->height(), 10);
    EXPECT_LT(b->height(), 50);
    // 150 + 160 = 310 ms in all, enough for the collapse to end. The row is then dropped while
    // queued events run, so they are processed before the keys are read.
    driver.advanceBy(160);
    QCoreApplication::processEvents();
    EXPECT_EQ(entries->displayedKeys(), QStringList({"A", "C"}));
    EXPECT_EQ(entries->height(), 2 * 56);
}

TEST_F(AnimatedEntriesQml, ANewRowGrowsInBeforeTheOneThatLeaves)
{
    ManualAnimationDriver driver;
    QmlScene scene(sectionScene, {300, 300});
    ASSERT_TRUE(scene.ok());
    AnimatedEntries *entries = entriesOf(scene);
    scene.find("section")->setProperty("model", QVariantList{"A", "X", "C"});
    // X takes B's place in the model, and B, on its way out, is shown after it.
    EXPECT_EQ(entries->displayedKeys(), QStringList({"A", "X", "B", "C"}));
    // The clock has not moved yet, so the new row is there with no height and pushes nothing down.
    EXPECT_EQ(entries->transitionOf("X")->height(), 0);
    driver.advanceBy(320);
    QCoreApplication::processEvents();
    EXPECT_EQ(entries->displayedKeys(), QStringList({"A", "X", "C"}));
    EXPECT_EQ(entries->transitionOf("X")->height(), 56);
    EXPECT_EQ(positionOf(entries, "X"), 1);
}

TEST_F(AnimatedEntriesQml, AReorderKeepsEachRowsViewAndIsInstant)
{
    ManualAnimationDriver driver;
    QmlScene scene(sectionScene, {300, 300});
    ASSERT_TRUE(scene.ok());
    AnimatedEntries *entries = entriesOf(scene);
    QQuickItem *a = entries->itemOf("A");
    // Creation would set this back to 1, so the 7 read later proves that the row was moved and not
    // rebuilt.
    a->setProperty("built", 7); // state a rebuilt view would lose
    scene.find("section")->setProperty("model", QVariantList{"C", "B", "A"});
    EXPECT_EQ(entries->displayedKeys(), QStringList({"C", "B", "A"}));
    EXPECT_EQ(entries->itemOf("A"), a);
    EXPECT_EQ(a->property("built").toInt(), 7);
    EXPECT_EQ(entries->animationOf("A"), nullptr);
    // The row is at its new place, 2 * 56 = 112, without any advance of the clock.
    EXPECT_EQ(entries->transitionOf("A")->y(), 2 * 56);
    EXPECT_EQ(positionOf(entries, "A"), 2);
    EXPECT_EQ(positionOf(entries, "C"), 0);
}

TEST_F(AnimatedEntriesQml, EmptySpellKeepsTheEntriesAndHidesTheCaption)
{
    ManualAnimationDriver driver;
    QmlScene scene(sectionScene, {300, 300});
    ASSERT_TRUE(scene.ok());
    AnimatedEntries *entries = entriesOf(scene);
    QQuickItem *header = test::findItem(scene.root(), "sectionHeader");
    EXPECT_TRUE(header->isVisible());
    scene.find("section")->setProperty("model", QVariantList{});
    // The caption follows the model and goes at once, although the rows below it are still
    // collapsing.
    EXPECT_FALSE(header->isVisible());
    // The last rows collapse rather than vanish.
    EXPECT_EQ(entries->displayedKeys(), QStringList({"A", "B", "C"}));
    driver.advanceBy(320);
    QCoreApplication::processEvents();
    EXPECT_TRUE(entries->displayedKeys().isEmpty());
    scene.find("section")->setProperty("model", QVariantList{"D"});
    // Unlike on the first build, a row added after an empty spell does animate, because the
    // section has already been built.
    EXPECT_NE(entries->animationOf("D"), nullptr); // grows in
    EXPECT_EQ(positionOf(entries, "D"), 3); // startAndEnd
}

TEST_F(AnimatedEntriesQml, WithoutMotionTheRemovedRowGoesOnTheFollowingBuild)
{
    // Set before the scene is built. There is no driver here, as nothing in this test waits for
    // animation time.
    Motion::instance().setReducedMotion(true);
    QmlScene scene(sectionScene, {300, 300});
    ASSERT_TRUE(scene.ok());
    AnimatedEntries *entries = entriesOf(scene);
    scene.find("section")->setProperty("model", QVariantList{"A", "C"});
    EXPECT_EQ(entries->displayedKeys(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(entries->transitionOf("B")->height(), 56); // in full for this build
    // Running the queued events is enough to drop the row; until then B keeps its place and its
    // full height.
    QCoreApplication::processEvents();
    EXPECT_EQ(entries->displayedKeys(), QStringList({"A", "C"}));
    scene.find("section")->setProperty("model", QVariantList{"A", "C", "Y"});
    // A new row has its full height at once, where with motion it would start at 0.
    EXPECT_EQ(entries->transitionOf("Y")->height(), 56);
}
