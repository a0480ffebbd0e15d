/*
 * Checks the safe-mode banner on two levels: the message as computed from the global state, and
 * the layer drawn by QML in a real window. The windowed test takes safe mode as its parameter,
 * puts it into a provider container, installs that on the view's engine and then loads a small
 * scene from a temporary directory. It finds the banner by object name and, in safe mode, also
 * compares grabbed pixels.
 */
#include "l10n/app_localizations.h"
#include "manager/app_env_manager.h"
#include "providers/app.h"
#include "providers/seams/global_state.h"
#include "state/provider_scope.h"

#include "support/screenshot.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

// The suite imports its static QML modules once (window_header_test.cpp).

namespace tovrin {
namespace {

TEST(AppEnvManagerBanner, SafeModeReadsSafeModeOnceTheEnvironmentIsSet)
{
    GlobalState global;
    EXPECT_THROW((void)AppEnvManager::bannerMessage(global, true), std::logic_error) << "read before start-up set it";
    global.setAppEnv(QStringLiteral("stable"));
    EXPECT_EQ(AppEnvManager::bannerMessage(global, true), QStringLiteral("SAFE MODE"));
    EXPECT_EQ(AppEnvManager::bannerMessage(global, false), std::nullopt);
}

/// The outermost layer over a plain page, in a window of its own, with
/// safe mode as the test sets it.
class AppEnvBannerTest : public ::testing::TestWithParam<bool> {
protected:
    AppEnvBannerTest()
    {
        global.setAppEnv(QStringLiteral("stable"));
        ProviderScope::install(*view.engine(), container);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QFile scene(dir.filePath(QStringLiteral("Scene.qml")));
        EXPECT_TRUE(scene.open(QIODevice::WriteOnly));
        scene.write(R"(
import QtQuick
import Tovrin.Manager
AppEnvBanner {
    env: AppEnvManager {}
    Rectangle { anchors.fill: parent; color: "#eef1f8" }
})");
        // Closing flushes the buffered text, so the view finds the whole scene when it opens the
        // same path next.
        scene.close();
        view.setSource(QUrl::fromLocalFile(scene.fileName()));
        EXPECT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        view.resize(420, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    [[nodiscard]] QQuickItem *banner() const
    {
        return view.rootObject()->findChild<QQuickItem *>(QStringLiteral("appEnvBanner"));
    }

    // Declaration order matters: the view ends first, then the container its engine was given,
    // then the global state the container points to.
    QTemporaryDir dir;
    GlobalState global;
    ProviderContainer container{{
        globalStateProvider.overrideWithBuild(&global),
        safeModeProvider.overrideWithBuild(GetParam()),
    }};
    QQuickView view;
};

TEST_P(AppEnvBannerTest, TheTopEndCornerShowsTheBannerOnlyInSafeMode)
{
    const bool safeMode = GetParam();
    ASSERT_NE(banner(), nullptr);
    EXPECT_EQ(banner()->isVisible(), safeMode);
    EXPECT_EQ(view.rootObject()->property("message").toString(), safeMode ? QStringLiteral("SAFE MODE") : QString());
    // The corner at the end of the top edge.
    EXPECT_DOUBLE_EQ(banner()->x() + banner()->width(), view.rootObject()->width());
    EXPECT_DOUBLE_EQ(banner()->y(), 0);
    if (!safeMode) {
        return;
    }
    const QImage shot = view.grabWindow();
    // The ribbon covers part of the end corner, and nothing at the start.
    const QColor page(0xee, 0xf1, 0xf8);
    // Counts pixels unlike the page in an 80 by 80 square at the end of the top edge. More than
    // 600 of the 6400 must differ, which a missing or tiny ribbon would not reach.
    int covered = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = shot.width() - 80; x < shot.width(); ++x) {
            covered += shot.pixelColor(x, y) != page ? 1 : 0;
        }
    }
    EXPECT_GT(covered, 600);
    EXPECT_EQ(shot.pixelColor(28, 28), page);
    for (const char *locale : {"en", "zh_CN"}) {
        loadStartupLocalizations(QString::fromLatin1(locale));
        QCoreApplication::processEvents();
        test::saveScreenshot(QStringLiteral("shell/safe-mode.%1").arg(QString::fromLatin1(locale)), view.grabWindow());
    }
    // The language is loaded without naming an owner, so English is put back for tests that run
    // later in the process.
    loadStartupLocalizations(QStringLiteral("en"));
}

INSTANTIATE_TEST_SUITE_P(SafeMode, AppEnvBannerTest, ::testing::Bool());

} // namespace
} // namespace tovrin
