#include "laid_out_frames.h"
#include "manual_animation_driver.h"
#include "navigator_scenes.h"
#include "qml_scene.h"

#include "support/log_capture.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/liquid_glass/liquid_glass_host.h"
#include "ui/navigator/navigator.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <vector>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// A page and a snap sheet (with its search docked) whose bars stand on glass over a pure red body
// that fills the page under them. The software backend shows a pane's capture unblurred
// under its frost.
const QByteArray barGlassScene = test::phoneNavigatorScene(R"(
CommonScaffold {
    objectName: "glassPage"
    title: UiLocalizations.search
    searchState: ({onSearch: text => {}})
    actions: [{glyph: Glyphs.copy, tooltip: "Copy", onPressed: () => {}},
              {glyph: Glyphs.sort, tooltip: "Sort", onPressed: () => {}, isSelected: true}]
    body: redBody
}
)",
    R"(
    objectName: "host"
    function sheet(context) { Sheets.showSheet(context, sheetPage) }
    Component {
        id: redBody
        Rectangle {
            objectName: "redBody"
            color: "#ff0000"
        }
    }
    Component {
        id: sheetPage
        CommonScaffold {
            objectName: "glassSheet"
            title: UiLocalizations.more
            searchState: ({onSearch: text => {}})
            actions: [{glyph: Glyphs.copy, tooltip: "Copy", onPressed: () => {}},
                      {glyph: Glyphs.copy, tooltip: "Paste", onPressed: () => {}}]
            body: redBody
        }
    }
)",
    {.glass = true});

class ScaffoldGlass : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(barGlassScene, QSize(400, 700));
        ASSERT_TRUE(scene->ok());
        scene->view().show();
        settle();
    }
    void settle(int ms = 800)
    {
        test::playLaidOut(driver, scene->root(), ms, 16);
        (void)test::waitForFrames(scene->view(), 2);
    }
    [[nodiscard]] LiquidGlassHost *host() const { return qobject_cast<LiquidGlassHost *>(scene->root()); }
    /// The shown panes in the item tree below `item` (a repeater's items
    /// are not its QObject children).
    static void gatherPanes(QQuickItem *item, std::vector<LiquidGlass *> &out)
    {
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible()) {
                continue;
            }
            if (auto *pane = qobject_cast<LiquidGlass *>(child)) {
                out.push_back(pane);
            }
            gatherPanes(child, out);
        }
    }
    [[nodiscard]] static std::vector<LiquidGlass *> panesOf(QQuickItem *bar)
    {
        std::vector<LiquidGlass *> out;
        gatherPanes(bar, out);
        return out;
    }
    [[nodiscard]] static bool contains(const QQuickItem *outer, const QQuickItem *inner)
    {
        for (const QQuickItem *up = inner; up != nullptr; up = up->parentItem()) {
            if (up == outer) {
                return true;
            }
        }
        return false;
    }
    /// Each pane of the bar captures a backdrop that holds the body and not
    /// the pane.
    void expectCapturesTheBody(QQuickItem *bar, QQuickItem *body)
    {
        const std::vector<LiquidGlass *> panes = panesOf(bar);
        ASSERT_FALSE(panes.empty());
        for (LiquidGlass *pane : panes) {
            pane->update();
        }
        (void)scene->grab();
        for (LiquidGlass *pane : panes) {
            QQuickItem *backdrop = host()->backdropOf(pane);
            ASSERT_NE(backdrop, nullptr) << pane->objectName().toStdString();
            EXPECT_FALSE(contains(backdrop, pane)) << pane->objectName().toStdString();
            EXPECT_TRUE(contains(backdrop, body)) << pane->objectName().toStdString();
            EXPECT_TRUE(pane->pane().capture().has_value()) << pane->objectName().toStdString();
        }
    }

    ManualAnimationDriver driver;
    std::unique_ptr<QmlScene> scene;
};

// The page's bar is opaque page colour, but its panes show the red body
// under it: a red cast between the buttons of the group, where the flat bar
// is neutral.
TEST_F(ScaffoldGlass, APagesBarGlassShowsTheBodyUnderIt)
{
    test::LogCapture log;
    QQuickItem *bar = test::findItem(scene->root(), QStringLiteral("scaffoldHeader"));
    QQuickItem *body = test::findItem(scene->root(), QStringLiteral("redBody"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(panesOf(bar).size(), 2) << "the group's pane and the selected action's";
    expectCapturesTheBody(bar, body);
    QQuickItem *group = test::findItem(bar, QStringLiteral("groupGlass"));
    ASSERT_NE(group, nullptr);
    const QImage image = scene->grab();
    const double dpr = image.devicePixelRatio();
    const auto at
        = [&](QPointF scenePoint) { return image.pixelColor(int(scenePoint.x() * dpr), int(scenePoint.y() * dpr)); };
    // Between the two buttons, on the pane's middle line.
    const QColor glass = at(group->mapToScene(QPointF(group->width() / 2, group->height() / 2)));
    const QColor flat = at(bar->mapToScene(QPointF(bar->width() / 2, 4)));
    EXPECT_LT(std::abs(flat.red() - flat.green()), 16) << flat.name().toStdString();
    EXPECT_GT(glass.red() - glass.green(), 60) << glass.name().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("inside its own backdrop")));
}

TEST_F(ScaffoldGlass, ASheetsBarGlassShowsTheBodyUnderIt)
{
    test::LogCapture log;
    QMetaObject::invokeMethod(scene->root(), "sheet",
        Q_ARG(QVariant, QVariant::fromValue(test::findItem(scene->root(), QStringLiteral("glassPage")))));
    settle();
    auto *nav = scene->root()->findChild<Navigator *>(QStringLiteral("nav"));
    QQuickItem *layer = nav->currentRoute()->layer();
    QQuickItem *sheet = test::findItem(layer, QStringLiteral("glassSheet"));
    ASSERT_NE(sheet, nullptr);
    QQuickItem *bar = test::findItem(sheet, QStringLiteral("floatingHeaderBar"));
    QQuickItem *body = test::findItem(sheet, QStringLiteral("redBody"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(body, nullptr);
    expectCapturesTheBody(bar, body);
    // The docked search stands on a pill of glass over the body too, with
    // the glass dock's shadow.
    QQuickItem *footer = test::findItem(sheet, QStringLiteral("floatingHeaderFooter"));
    ASSERT_NE(footer, nullptr);
    ASSERT_NE(test::findItem(footer, QStringLiteral("scaffoldDockGlass")), nullptr);
    expectCapturesTheBody(footer, body);
    QQuickItem *dockShadow = test::findItem(footer, QStringLiteral("scaffoldDockShadow"));
    ASSERT_NE(dockShadow, nullptr);
    EXPECT_TRUE(dockShadow->property("glass").toBool());
    EXPECT_FALSE(log.contains(QStringLiteral("inside its own backdrop")));
    nav->pop();
    settle();
}

} // namespace
