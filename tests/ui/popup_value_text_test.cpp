/*
 * Checks how a value text swaps one string for another, first through the bare curves and then on
 * a live item built from QML. A text change leaves two entry children in the host, the old one
 * first, and their run values and fades are compared frame by frame with the curves while the
 * host's width grows. Time moves only when the test advances the driver, so each step is read at a
 * known moment.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "support/screenshot.h"
#include "ui/env/motion.h"
#include "ui/list/popup_value_curves.h"
#include "ui/motion/curves.h"

#include <QPointer>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

const QByteArray valueText = R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "white"
    PopupValueText {
        objectName: "value"
        x: 20
        y: 20
        text: "On"
    }
}
)";

// Filters by object name, so other children of the host are not counted. Order is kept, which lets
// callers take the first entry as the older text.
QList<QQuickItem *> valueEntriesOf(QQuickItem *host)
{
    QList<QQuickItem *> entries;
    for (QQuickItem *child : host->childItems()) {
        if (child->objectName() == QStringLiteral("popupValueEntry")) {
            entries.append(child);
        }
    }
    return entries;
}

TEST(PopupValueCurves, IntervalsAndBlur)
{
    EXPECT_EQ(PopupValueCurves::incoming(0.3), 0);
    EXPECT_EQ(PopupValueCurves::incoming(1), 1);
    EXPECT_EQ(PopupValueCurves::outgoing(0.6), 0);
    EXPECT_EQ(PopupValueCurves::outgoing(1), 1);
    EXPECT_EQ(PopupValueCurves::blur(1), 0);
    EXPECT_EQ(PopupValueCurves::blur(0), 4);
    EXPECT_EQ(PopupValueCurves::blur(0.75), 1);
}

// A short value changes to a long one, looked at every 10 ms frame.
TEST(PopupValueText, ShortToLongFollowsItsCurves)
{
    ManualAnimationDriver driver;
    QmlScene scene(valueText, {320, 80});
    ASSERT_TRUE(scene.ok());
    auto *host = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("value")));
    ASSERT_NE(host, nullptr);
    driver.advanceBy(10);
    // Read before the text changes, as this is where the width run starts.
    const double shortWidth = host->implicitWidth();
    host->setProperty("text", QStringLiteral("Every 24 hours"));
    const QList<QQuickItem *> entries = valueEntriesOf(host);
    ASSERT_EQ(entries.size(), 2);
    // The old text's box goes once its run ends.
    QPointer<QQuickItem> oldText = entries[0];
    QQuickItem *newText = entries[1];
    const double longWidth = newText->property("textWidth").toDouble();
    // With nearly equal widths the width check in the loop would pass without any movement.
    ASSERT_GT(longWidth, shortWidth + 20);
    EXPECT_EQ(oldText->width(), 0) << "the old text leaves in a zero-size box";

    // Each text's run value is read back, so a frame of slack in when the
    // runs start does not matter; the runs themselves must keep to time.
    for (int ms = 10; ms <= 300; ms += 10) {
        driver.advanceBy(10);
        SCOPED_TRACE(ms);
        const double newT = newText->property("t").toDouble();
        // One 10 ms frame is 10 / 300 = 0.0333 of the run, so 0.034 allows just one frame of
        // slack.
        EXPECT_NEAR(newT, ms / 300.0, 0.034);
        // The last frame is left out because the old entry's run may have ended by then; the
        // guarded pointer turns null if the entry is deleted.
        if (ms < 300 && oldText) {
            const double oldT = oldText->property("t").toDouble();
            EXPECT_NEAR(oldT, 1 - newT, 1e-9) << "both runs share one clock";
            const double oldFade = oldText->property("fade").toDouble();
            EXPECT_NEAR(oldFade, motionCurves::easeIn(motionCurves::interval(oldT, 0.6, 1)), 1e-6);
            // The old run counts down from 1, so 120 ms in it stands at 1 - 120 / 300 = 0.6.
            if (oldT <= 0.6) {
                EXPECT_EQ(oldFade, 0) << "gone from 120 ms";
            }
        }
        const double newFade = newText->property("fade").toDouble();
        EXPECT_NEAR(newFade, motionCurves::easeOut(motionCurves::interval(newT, 0.3, 1)), 1e-6);
        if (newT <= 0.3) {
            EXPECT_EQ(newFade, 0) << "nothing until 90 ms";
        }
        EXPECT_NEAR(host->implicitWidth(), shortWidth + (longWidth - shortWidth) * motionCurves::easeOutCubic(newT),
            (longWidth - shortWidth) * 0.02);
    }
    // Two more frames use up the start slack, so the end values can be compared exactly.
    driver.advanceBy(20);
    EXPECT_EQ(newText->property("fade").toDouble(), 1);
    EXPECT_EQ(host->implicitWidth(), longWidth);
    // No event loop runs here, so deferred deletes must be delivered by hand before the children
    // are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(valueEntriesOf(host).size(), 1);
}

TEST(PopupValueText, SameValueStartsNothingAndReducedMotionSwapsAtOnce)
{
    ManualAnimationDriver driver;
    QmlScene scene(valueText, {320, 80});
    ASSERT_TRUE(scene.ok());
    auto *host = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("value")));
    ASSERT_NE(host, nullptr);
    host->setProperty("text", QStringLiteral("On"));
    EXPECT_EQ(valueEntriesOf(host).size(), 1);

    Motion::instance().setReducedMotion(true);
    host->setProperty("text", QStringLiteral("Every 24 hours"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QQuickItem *> entries = valueEntriesOf(host);
    // Put back before the assertion below, which returns from the test on failure and would leave
    // the shared flag set for later tests.
    Motion::instance().setReducedMotion(false);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->property("fade").toDouble(), 1);
    EXPECT_EQ(host->implicitWidth(), entries[0]->property("textWidth").toDouble());
}

} // namespace
