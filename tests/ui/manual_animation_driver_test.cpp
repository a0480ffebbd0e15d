#include "manual_animation_driver.h"

#include <QSequentialAnimationGroup>
#include <QTest>
#include <QThread>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using tovrin::test::ManualAnimationDriver;

// A run left going by an earlier test keeps Qt's own wall-clock driver
// ticking; the manual driver taking over must not pass the wall time since
// that driver's last tick on to the next run it starts.
TEST(ManualAnimationDriverTest, TakingOverFromTheWallClockLeaksNoTimeIntoTheNextRun)
{
    QVariantAnimation leftover;
    leftover.setStartValue(0.0);
    leftover.setEndValue(1.0);
    leftover.setDuration(60'000);
    leftover.start();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    // No event loop turns here, so Qt's driver makes no tick meanwhile.
    QThread::msleep(30);

    ManualAnimationDriver driver;
    QVariantAnimation run;
    run.setStartValue(0.0);
    run.setEndValue(1.0);
    run.setDuration(300);
    run.start();
    driver.advanceBy(100);
    EXPECT_EQ(run.currentTime(), 100);
    leftover.stop();
}

// Qt stops its driver once the last run ends; a run started after that
// moves by the steps it is given, not by the time that came before.
TEST(ManualAnimationDriverTest, ARunStartedAfterTheLastOneEndedMovesOnlyByItsSteps)
{
    ManualAnimationDriver driver;
    QVariantAnimation first;
    first.setStartValue(0.0);
    first.setEndValue(1.0);
    first.setDuration(100);
    first.start();
    driver.advanceBy(200);
    ASSERT_EQ(first.state(), QAbstractAnimation::Stopped);
    QTest::qWait(30);

    QVariantAnimation next;
    next.setStartValue(0.0);
    next.setEndValue(1.0);
    next.setDuration(300);
    next.start();
    driver.advanceBy(10);
    EXPECT_EQ(next.currentTime(), 10);
}

// While nothing but a pause runs, Qt would time it with a wall-clock timer:
// the pause ends by the steps too.
TEST(ManualAnimationDriverTest, APauseAloneWaitsForTheSteps)
{
    ManualAnimationDriver driver;
    QSequentialAnimationGroup sequence;
    sequence.addPause(50);
    auto *run = new QVariantAnimation(&sequence);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(100);
    sequence.addAnimation(run);
    sequence.start();
    driver.advanceBy(20);
    QTest::qWait(80);
    EXPECT_EQ(sequence.currentTime(), 20);
    driver.advanceBy(40);
    EXPECT_EQ(sequence.currentTime(), 60);
    EXPECT_EQ(run->currentTime(), 10);
}
