/*
 * Samples spring-driven easing curves and compares them with the spring they are built from. A
 * SpringCurve takes a spring and a sampled time; progress t reads the spring at t times that time
 * and adds t times the residual, the distance still missing from 1 at the end. The cases cover the
 * peak, the residual, the exact ends and the QEasingCurve wrappers.
 */
#include "ui/motion/spring_curve.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(SpringCurve, SortHandleOvershootsByAFifthNearAThirdOfTheRun)
{
    const SpringCurve &curve = springCurves::sortHandle();
    double peak = 0;
    double peakAt = 0;
    // Steps of 0.001 are far finer than the 0.03 tolerances, and the strict comparison keeps the
    // earliest of equal maxima.
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        const double v = curve.transform(t);
        if (v > peak) {
            peak = v;
            peakAt = t;
        }
    }
    EXPECT_NEAR(peak, 1.2, 0.03);
    EXPECT_NEAR(peakAt, 0.3, 0.03);
}

TEST(SpringCurve, ResidualCorrectsAnUnsettledSpring)
{
    const SpringDescription spring = SpringDescription::withDurationAndBounce(0.3, 0.0);
    const SpringCurve settled(spring, 3.0);
    EXPECT_NEAR(settled.residual(), 0.0, 1e-6);
    EXPECT_NEAR(settled.transformInternal(0.5), settled.position(1.5), 1e-9);

    const SpringCurve early(spring, 0.1);
    const double x = early.position(0.1);
    ASSERT_LT(x, 0.99);
    EXPECT_NEAR(early.residual(), 1.0 - x, 1e-12);
    // Half way reads the spring at 0.05 and adds half the residual; at 1 the sum is x + (1 - x).
    EXPECT_NEAR(early.transformInternal(0.5), early.position(0.05) + (1.0 - x) * 0.5, 1e-12);
    EXPECT_NEAR(early.transformInternal(1.0), 1.0, 1e-12);

    // Sampled in an overshoot: a negative residual pulls the end down to 1.
    const SpringCurve bouncy(SpringDescription::withDurationAndBounce(0.35, 0.55), 0.2);
    EXPECT_LT(bouncy.residual(), 0.0);
}

TEST(SpringCurve, EndsAreExactForEverySpring)
{
    const SpringDescription springs[] = {
        SpringDescription::withDurationAndBounce(0.35, 0.55), // under-damped
        SpringDescription::withDurationAndBounce(0.275, 0.0), // critical
        SpringDescription::withDurationAndBounce(0.3, -0.8), // over-damped
        {2.0, 50.0, 3.0},
    };
    for (const SpringDescription &s : springs) {
        for (double sampled : {0.05, 0.404, 2.0}) {
            const SpringCurve curve(s, sampled);
            // Exact equality, unlike the tolerance that transformInternal gets at 1: transform
            // must not leave a rounding error at either end.
            EXPECT_EQ(curve.transform(0.0), 0.0);
            EXPECT_EQ(curve.transform(1.0), 1.0);
            EXPECT_NEAR(curve.position(0.0), 0.0, 1e-12);
        }
    }
}

TEST(SpringCurve, EasingCurvesForward)
{
    const QEasingCurve easing = springCurves::sortHandleEasing();
    EXPECT_NEAR(easing.valueForProgress(0.3), springCurves::sortHandle().transform(0.3), 1e-9);
    EXPECT_EQ(springCurves::alertEntranceEasing().valueForProgress(1.0), 1.0);
}
