/*
 * Drives a QML page's pull-to-refresh with synthetic mouse drags, and captures the page in each
 * look the bench lists. The fixture owns the window. A test shows the probe page first, then
 * pullDown() drags its list, while refreshes() and refreshing() read the outcome from properties
 * of the probe's root item.
 */
#include "service_screen_bench.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::ScreenLook;
using test::ScreenSize;

const QUrl kPageProbe(QStringLiteral("qrc:/tovrin_views_test/PageProbe.qml"));

class TovrinPageTest : public ::testing::Test {
protected:
    /// Drags the list down by `distance` from its middle.
    void pullDown(double distance)
    {
        QQuickItem *list = window.find(QStringLiteral("pageList"));
        const QPoint start = list->mapToScene(QPointF(list->width() / 2, 120)).toPoint();
        QTest::mousePress(&window.view(), Qt::LeftButton, {}, start);
        // Ten moves with 16 ms before each, so a pull of 300 travels in steps of 30 and the list
        // can follow it as a drag rather than see one jump.
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(&window.view(), start + QPoint(0, qRound(distance * step / 10)), 16);
        }
        QTest::mouseRelease(&window.view(), Qt::LeftButton, {}, start + QPoint(0, qRound(distance)), 16);
        window.settle(50);
    }
    [[nodiscard]] int refreshes() const { return window.root()->property("refreshes").toInt(); }
    [[nodiscard]] bool refreshing() const { return window.root()->property("refreshing").toBool(); }

    test::ScreenWindow window;
};

// A pull at the list's top refreshes until the action's operation ends; a
// pull further down only scrolls.
TEST_F(TovrinPageTest, PullsToRefreshOnlyFromTheTop)
{
    ASSERT_NE(window.show(kPageProbe, ScreenLook{ScreenSize::mobile}), nullptr);
    pullDown(300);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_TRUE(refreshing());
    pullDown(300);
    EXPECT_EQ(refreshes(), 1) << "no second refresh while one runs";
    QMetaObject::invokeMethod(window.root(), "endRefresh");
    EXPECT_FALSE(refreshing());

    QQuickItem *list = window.find(QStringLiteral("pageList"));
    // The list has to be back at 0 first, or the rest of its return could overwrite the contentY
    // set next.
    ASSERT_TRUE(test::waitUntil([&] { return list->property("contentY").toDouble() == 0; }));
    // 400 is more than the 300 of the pull, so the drag itself ends at least 100 short of the top.
    list->setProperty("contentY", 400);
    window.settle(50);
    pullDown(300);
    EXPECT_EQ(refreshes(), 1) << "a pull below the top scrolls";
    EXPECT_FALSE(refreshing());
}

TEST_F(TovrinPageTest, Screenshots)
{
    ASSERT_NE(window.show(kPageProbe, ScreenLook{}), nullptr);
    for (const ScreenLook &look : test::everyScreenLook()) {
        window.apply(look);
        window.settle(200);
        EXPECT_EQ(test::textFitFaults(window.root()), QStringList()) << look.locale.toStdString();
        window.screenshot(QStringLiteral("page"));
    }
}

} // namespace
} // namespace tovrin
