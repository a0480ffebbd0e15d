#include "manual_animation_driver.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "support/screenshot.h"
#include "ui/liquid_glass/glass_program.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// A page whose bar stands on glass: its actions' group and buttons are
// panes over coloured rows that scroll under the bar.
const QByteArray scaffoldGlassScene = R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    id: root
    LiquidGlassScope {
        anchors.fill: parent
        mode: 1
        ViewScope {
            anchors.fill: parent
            size: Qt.size(root.width, root.height)
            isMobile: true
            Navigator {
                objectName: "nav"
                anchors.fill: parent
                initialPage: Component {
                    CommonScaffold {
                        title: UiLocalizations.search
                        searchState: ({onSearch: text => {}})
                        actions: [{glyph: Glyphs.copy, tooltip: "Copy", onPressed: () => {}},
                                  {glyph: Glyphs.sort, tooltip: "Sort", onPressed: () => {}, isSelected: true}]
                        body: Component {
                            ListView {
                                topMargin: BuildContextExtension.contentTopPadding
                                contentY: 40 - topMargin
                                model: 14
                                delegate: Rectangle {
                                    required property int index
                                    width: ListView.view.width
                                    height: 50
                                    color: Qt.hsla(index / 14, 0.6, Theme.dark ? 0.3 : 0.7, 1)
                                    AppText { x: 24; anchors.verticalCenter: parent.verticalCenter; text: UiLocalizations.sort + " " + index }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
)";

TEST(ScaffoldGlassGpu, TheBarsActionsStandOnGlass)
{
    ManualAnimationDriver driver;
    QmlScene scene(scaffoldGlassScene, QSize(400, 600));
    ASSERT_TRUE(scene.ok());
    driver.advanceBy(300);
    QQuickItem *glass = test::findItem(scene.root(), QStringLiteral("groupGlass"));
    ASSERT_NE(glass, nullptr);
    EXPECT_TRUE(glass->isVisible());
    (void)scene.grab();
    ASSERT_TRUE(test::waitFor([] { return GlassProgram::loaded() || GlassProgram::failed(); }));
    ASSERT_TRUE(GlassProgram::loaded()) << "the glass program did not load";
    test::forEachShotLook([&](const QString &look) {
        driver.advanceBy(50);
        glass->update();
        (void)scene.grab();
        test::saveScreenshot(QStringLiteral("scaffold/page-glass-") + look + QStringLiteral(".mobile"), scene.grab());
    });
}

} // namespace
