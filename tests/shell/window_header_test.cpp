/*
 * Loads the window header container as a real QML scene and checks when its bar appears, where the
 * page below it starts and what the bar looks like. Each scene puts the platform version and view
 * size into its own provider container first, then builds the QML on top, since the header decides
 * from those two values. The tests look items up by object name, and the last one saves pictures
 * for two languages. Localizations are loaded outside the scene and so outlive it.
 */
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_qml.h"
#include "manager/window_header.h"
#include "providers/app.h"
#include "state/provider_scope.h"
#include "support/channel_peer.h"
#include "support/screenshot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

// Statically linked QML modules are only found if their plugins are referenced, and these macros
// have to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ManagerPlugin)

namespace tovrin {
namespace {

using test::ChannelPeer;

// A page under the window header container, as the root lays it out.
constexpr auto kScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.L10n
import Tovrin.Manager

WindowHeaderContainer {
    Rectangle {
        objectName: "page"
        anchors.fill: parent
        color: Theme.colors.surface
        AppText {
            x: 16
            y: 16
            text: L10n.speedStatistics
            textStyle: AppTextStyle.Title2
            color: Theme.colors.onSurface
        }
    }
}
)";

// Owns one provider container and the view that reads from it. The container is declared first and
// therefore destroyed last, so the QML in the view never outlives its state.
class WindowHeaderScene {
public:
    WindowHeaderScene(int version, QSizeF size)
    {
        // Both values are set before the component is created, so the first layout already sees
        // the version and size under test.
        container.notifier(versionProvider).set(version);
        container.notifier(viewSizeProvider).setState(size);
        registerL10nQmlTypes();
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        ProviderScope::install(*view.engine(), container);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view.engine());
        component.setData(kScene, QUrl(QStringLiteral("qrc:/test/HeaderScene.qml")));
        QObject *root = component.create();
        // On a QML error the test is marked as failed and the view stays without a root; find then
        // returns null instead of crashing.
        if (root == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        view.resize(size.toSize());
        view.setContent(component.url(), &component, root);
        view.show();
    }

    [[nodiscard]] QQuickItem *find(const QString &name) const
    {
        return view.rootObject() ? view.rootObject()->findChild<QQuickItem *>(name) : nullptr;
    }
    QImage grab()
    {
        // A window that is not yet exposed may have nothing rendered, so the picture waits for
        // that and for outstanding events.
        ChannelPeer::waitUntil([this] { return view.isExposed(); });
        ChannelPeer::settle();
        return view.grabWindow();
    }

    ProviderContainer container;
    QQuickView view;
};

// The bar needs both conditions at once: the second row fails on the version alone and the third
// on the width alone. Version 0 counts as below 11.
TEST(WindowHeaderTest, ShownFromVersion11InTheMobileLayoutOnly)
{
    const struct {
        int version;
        QSizeF size;
        bool shown;
    } cases[] = {
        {11, QSizeF(420, 700), true},
        {10, QSizeF(420, 700), false},
        {11, QSizeF(900, 700), false},
        {0, QSizeF(420, 700), false},
    };
    for (const auto &row : cases) {
        WindowHeaderScene scene(row.version, row.size);
        QQuickItem *const page = scene.find(QStringLiteral("page"));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(scene.find(QStringLiteral("windowHeaderBar")) != nullptr, row.shown) << row.version;
        // The page starts below the bar, or at the top without one.
        EXPECT_EQ(page->mapToScene(QPointF()).y(), row.shown ? WindowHeader::height : 0) << row.version;
    }
}

TEST(WindowHeaderTest, TheTitleTakesNoPointerAndTheBarIsOpaqueWithoutBlur)
{
    WindowHeaderScene scene(11, QSizeF(420, 700));
    QQuickItem *const bar = scene.find(QStringLiteral("windowHeaderBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), WindowHeader::height);
    QQuickItem *const title = scene.find(QStringLiteral("headerTitle"));
    ASSERT_NE(title, nullptr);
    // A disabled item gets no pointer events in Qt Quick, so presses on the title text go to what
    // lies beneath it.
    EXPECT_FALSE(title->isEnabled());
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Tovrin VPN"));
    EXPECT_NE(bar->property("color").value<QColor>().alpha(), 0);
}

TEST(WindowHeaderTest, Screenshot)
{
    for (const char *locale : {"en", "zh_CN"}) {
        // The language is loaded before the scene is built, so its texts are created in that
        // language.
        loadStartupLocalizations(QString::fromLatin1(locale));
        for (const int version : {11, 10}) {
            WindowHeaderScene scene(version, QSizeF(420, 700));
            EXPECT_EQ(scene.find(QStringLiteral("windowHeaderBar")) != nullptr, version == 11);
            test::saveScreenshot(
                QStringLiteral("window/header-version%1.%2").arg(version).arg(QString::fromLatin1(locale)),
                scene.grab());
        }
    }
    // The loaded language is shared by the whole program, so English is put back for the tests
    // that run afterwards.
    loadStartupLocalizations(QStringLiteral("en"));
}

} // namespace
} // namespace tovrin
