/*
 * Checks that view sizes and the platform brightness reach their providers after a frame and not
 * at the call. The first test counts the swapped frames of a real window.
 */
#include "providers/actions/theme_action.h"
#include "providers/app.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace std::chrono_literals;

TEST(ThemeActionFrames, ViewSizesWaitForTheNextFrameAndTheLastWins)
{
    QQuickWindow window;
    window.resize(120, 80);
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    window.show();
    ASSERT_TRUE(test::spinUntil([&] { return window.isExposed() && frames > 0; }, 10s));
    // Lets frames still due from showing the window pass, so the count taken below stays still.
    test::spinFor(50ms);

    ProviderContainer container;
    ThemeAction &theme = container.notifier(themeActionProvider);
    const int before = frames;
    theme.updateViewSize(QSizeF(800, 600));
    theme.updateViewSize(QSizeF(1000, 700));
    test::spinFor(100ms);
    EXPECT_EQ(frames, before) << "no frame is asked for";
    EXPECT_EQ(container.read(viewSizeProvider), QSizeF(0, 0));

    // Asks for the frame the action did not ask for; of the two waiting sizes only 1000 by 700 is
    // delivered.
    window.update();
    ASSERT_TRUE(test::spinUntil([&] { return frames > before; }, 10s));
    test::spinFor(10ms);
    EXPECT_EQ(container.read(viewSizeProvider), QSizeF(1000, 700));
}

TEST(ThemeActionFrames, BrightnessIsReadAfterTheNextFrame)
{
    setPlatformBrightnessReader([] { return Brightness::light; });
    ProviderContainer container;
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::light);
    // Swapping the reader changes nothing by itself: the provider keeps the light value it read
    // first.
    setPlatformBrightnessReader([] { return Brightness::dark; });
    container.notifier(themeActionProvider).updateBrightness();
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::light) << "not before the frame";
    EXPECT_TRUE(test::spinUntil([&] { return container.read(systemBrightnessProvider) == Brightness::dark; }, 10s));
    // The reader is set for the whole process, so it is taken out again for later tests.
    setPlatformBrightnessReader({});
}
