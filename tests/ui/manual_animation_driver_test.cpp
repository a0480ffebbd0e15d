#include "manual_animation_driver.h"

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
