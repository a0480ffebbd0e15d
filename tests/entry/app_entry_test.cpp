#include "entry/app_entry.h"
#include "support/screenshot.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLibrary>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>

namespace {

// The run's data lives in a home of the suite's own: the application's
// stores are opened once per process.
TovrinAppMainFn appEntryPoint(QLibrary &library)
{
    static tovrin::test::TempHome home;
    EXPECT_TRUE(library.load()) << library.errorString().toStdString();
    return reinterpret_cast<TovrinAppMainFn>(library.resolve(kTovrinAppEntryName));
}

// The start runs on the event loop: waits (long, on a sanitised build)
// until the application has shown the window with its scene.
bool appEntryShown(QQuickWindow &window)
{
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (window.isVisible() && !window.contentItem()->childItems().isEmpty()) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

// Waits until the root's layout is (or is not) the mobile one.
bool appEntryLayoutIs(const QQuickItem &root, bool mobile)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (root.property("mobileLayout").toBool() == mobile) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

// The host's side of the one crossing: load libApp by file name, resolve the
// entry point and let it fill and show the hidden window; the kit's layout
// then follows the window's width through the application's state. The
// start runs once per process, as in the host.
TEST(AppEntry, FillsTheHiddenWindowShowsItAndFollowsItsWidth)
{
    QQuickWindow window;
    window.resize(500, 400);
    ASSERT_FALSE(window.isVisible());

    QLibrary library(QDir(QStringLiteral(TOVRIN_BIN_DIR)).filePath(QStringLiteral("App")));
    auto entry = appEntryPoint(library);
    ASSERT_NE(entry, nullptr);

    ASSERT_EQ(entry(&window, nullptr), 0);
    ASSERT_TRUE(appEntryShown(window));
    EXPECT_EQ(entry(nullptr, nullptr), 1);

    // The layout follows the view's size from the frame after a change.
    auto *root = window.contentItem()->findChild<QQuickItem *>(QStringLiteral("applicationRoot"));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(appEntryLayoutIs(*root, true));
    window.resize(900, 600);
    EXPECT_TRUE(appEntryLayoutIs(*root, false));
    window.resize(600, 600);
    EXPECT_TRUE(appEntryLayoutIs(*root, true)) << "600 is still the mobile layout";

    // The home screen as the run shows it, in the process's language.
    const QString locale
        = QLocale::system().name().startsWith(QStringLiteral("zh")) ? QStringLiteral("zh_CN") : QStringLiteral("en");
    struct Size {
        const char *name;
        QSize size;
        bool mobile;
    };
    for (const Size &size : {Size{"desktop", QSize(1280, 800), false}, Size{"mobile", QSize(420, 800), true}}) {
        window.resize(size.size);
        ASSERT_TRUE(appEntryLayoutIs(*root, size.mobile));
        tovrin::test::saveScreenshot(
            QStringLiteral("app/home.%1.%2").arg(locale, QString::fromLatin1(size.name)), window.grabWindow());
    }
}

} // namespace
