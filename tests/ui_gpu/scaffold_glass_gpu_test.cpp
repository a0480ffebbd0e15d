#include "manual_animation_driver.h"
#include "navigator_scenes.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "support/screenshot.h"
#include "ui/liquid_glass/glass_program.h"
#include "ui/theme/theme_controller.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// A page whose bar stands on glass: its actions' group and buttons are
// panes over coloured rows that scroll under the bar.
const QByteArray scaffoldGlassScene = test::phoneNavigatorScene(R"(
CommonScaffold {
    title: UiLocalizations.search
    searchState: ({onSearch: text => {}})
    actions: [{glyph: Glyphs.copy, tooltip: "Copy", onPressed: () => {}},
              {glyph: Glyphs.sort, tooltip: "Sort", onPressed: () => {}, isSelected: true}]
    body: Component {
        ListView {
            objectName: "glassRows"
            topMargin: BuildContextExtension.contentTopPadding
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
)",
    {}, {.glass = true, .rootNavigator = false});

// How much warmer than `base` a colour is (red over blue): the rows under
// the bar are red and orange, the bar's fill is neutral.
int warmthOver(QColor shown, QColor base)
{
    return (shown.red() - shown.blue()) - (base.red() - base.blue());
}

// The bar is opaque page colour, but its glass shows the rows scrolling
// under it, blurred: between the group's two buttons the pane is warmer than
// the flat bar, in every look. The selected action stands on glass tinted
// with primary.
TEST(ScaffoldGlassGpu, TheBarsGlassShowsThePageUnderIt)
{
    ManualAnimationDriver driver;
    QmlScene scene(scaffoldGlassScene, QSize(400, 600));
    ASSERT_TRUE(scene.ok());
    driver.advanceBy(300);
    // Scrolled once laid out (a list places its first row at its start then):
    // the first rows lie under the bar.
    QQuickItem *rows = test::findItem(scene.root(), QStringLiteral("glassRows"));
    ASSERT_NE(rows, nullptr);
    rows->setProperty("contentY", 40 - rows->property("topMargin").toDouble());
    driver.advanceBy(50);
    QQuickItem *bar = test::findItem(scene.root(), QStringLiteral("scaffoldHeader"));
    QQuickItem *glass = test::findItem(scene.root(), QStringLiteral("groupGlass"));
    QQuickItem *sort = test::findItem(scene.root(), QStringLiteral("scaffoldAction2"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(glass, nullptr);
    ASSERT_NE(sort, nullptr);
    EXPECT_TRUE(glass->isVisible());
    QQuickItem *sortGlass = test::findItem(sort, QStringLiteral("actionGlass"));
    ASSERT_NE(sortGlass, nullptr);
    EXPECT_TRUE(sortGlass->isVisible());
    (void)scene.grab();
    ASSERT_TRUE(test::waitFor([] { return GlassProgram::loaded() || GlassProgram::failed(); }));
    ASSERT_TRUE(GlassProgram::loaded()) << "the glass program did not load";
    test::forEachShotLook([&](const QString &look) {
        driver.advanceBy(50);
        glass->update();
        sortGlass->update();
        (void)scene.grab();
        const QImage image = scene.grab();
        const double dpr = image.devicePixelRatio();
        const auto at = [&](QQuickItem *item, QPointF local) {
            const QPointF point = item->mapToScene(local);
            return image.pixelColor(int(point.x() * dpr), int(point.y() * dpr));
        };
        const QColor flat = at(bar, QPointF(4, 4));
        const QColor shown = at(glass, QPointF(glass->width() / 2, glass->height() / 2));
        EXPECT_GT(warmthOver(shown, flat), 15)
            << look.toStdString() << ": " << shown.name().toStdString() << " over " << flat.name().toStdString();
        const QColor primary = ThemeController::instance().colors()->primary();
        const QColor selected = at(sortGlass, QPointF(sortGlass->width() / 2, 5));
        EXPECT_TRUE(test::near(selected, primary, 48))
            << look.toStdString() << ": " << selected.name().toStdString() << " for " << primary.name().toStdString();
        test::saveScreenshot(QStringLiteral("scaffold/page-glass-") + look + QStringLiteral(".mobile"), image);
    });
}

} // namespace
