#include "providers/actions/theme_action.h"
#include "providers/app.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        test::spinFor(5ms);
    }
    return true;
}

} // namespace

TEST(ThemeActionFrames, ViewSizesWaitForTheNextFrameAndTheLastWins)
{
    QQuickWindow window;
    window.resize(120, 80);
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed() && frames > 0; }));
    test::spinFor(50ms);

    ProviderContainer container;
    ThemeAction &theme = container.notifier(themeActionProvider);
    const int before = frames;
    theme.updateViewSize(QSizeF(800, 600));
    theme.updateViewSize(QSizeF(1000, 700));
    test::spinFor(100ms);
    EXPECT_EQ(frames, before) << "no frame is asked for";
    EXPECT_EQ(container.read(viewSizeProvider), QSizeF(0, 0));

    window.update();
    ASSERT_TRUE(spinUntil([&] { return frames > before; }));
    test::spinFor(10ms);
    EXPECT_EQ(container.read(viewSizeProvider), QSizeF(1000, 700));
}

TEST(ThemeActionFrames, BrightnessIsReadAfterTheNextFrame)
{
    setPlatformBrightnessReader([] { return Brightness::light; });
    ProviderContainer container;
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::light);
    setPlatformBrightnessReader([] { return Brightness::dark; });
    container.notifier(themeActionProvider).updateBrightness();
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::light) << "not before the frame";
    EXPECT_TRUE(spinUntil([&] { return container.read(systemBrightnessProvider) == Brightness::dark; }));
    setPlatformBrightnessReader({});
}
