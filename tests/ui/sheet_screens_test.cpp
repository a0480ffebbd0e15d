/*
 * Opens sheets over a navigator page and saves pictures of them, and measures that a sheet's
 * footer keeps its place on the screen while the sheet is dragged down. A test first calls open()
 * to load the scene and choose the mobile or desktop form, then pushes a page with openSheetEntry,
 * plays the transition with run(), and only then calls shoot(). The helpers share the fixture's
 * scene, so none of the others works before open().
 */
#include "laid_out_frames.h"
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/navigator/navigator.h"
#include "ui/sheet/sheet_entry.h"
#include "ui/sheet/sheet_overhang_lift.h"
#include "ui/sheet/snap_sheet_route.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/view_scope.h"

#include <QQmlComponent>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// The sheet pages are aliases on the root because page() looks them up there by property name. In
// withHeader the list's topMargin of 64 equals the tool bar's implicitHeight, so the first row
// starts below the header floating over it; change both together.
const QByteArray sheetScreensScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property alias scope: scope
    property alias rows: rows
    property alias withHeader: withHeader
    ViewScope {
        id: scope
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        Navigator {
            objectName: "nav"
            anchors.fill: parent
            initialPage: Component {
                Rectangle {
                    objectName: "first"
                    color: Theme.colors.surface
                    Column {
                        x: 24; y: 24; spacing: 12
                        Repeater {
                            model: 8
                            AppText { text: UiLocalizations.search + " " + (index + 1); color: Theme.colors.onSurface }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: rows
        Column {
            objectName: "shown"
            ListTile { width: parent.width; title: UiLocalizations.sort }
            ListTile { width: parent.width; title: UiLocalizations.search; subtitle: UiLocalizations.clearSearch }
            ListTile { width: parent.width; title: UiLocalizations.more }
            ListTile { width: parent.width; title: UiLocalizations.reset }
        }
    }
    Component {
        id: withHeader
        FloatingHeaderBody {
            objectName: "shown"
            SheetContent.fills: true
            toolBar: Component {
                Item {
                    implicitHeight: 64
                    AppText { x: 24; anchors.verticalCenter: parent.verticalCenter; text: UiLocalizations.sort; color: Theme.colors.onSurface }
                }
            }
            body: Component {
                ListView {
                    ScrollBehavior.bar: true
                    topMargin: 64
                    model: 30
                    delegate: ListTile { width: ListView.view.width; title: UiLocalizations.search + " " + (index + 1) }
                }
            }
            footer: Component {
                Item {
                    objectName: "footer"
                    implicitHeight: 72
                    FilledButton { anchors.centerIn: parent; label: UiLocalizations.submit; pressAction: () => {} }
                }
            }
        }
    }
}
)";

class SheetScreensTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this function, not the test that called it.
    void open(QSize size, bool mobile)
    {
        scene = std::make_unique<QmlScene>(sheetScreensScene, size);
        ASSERT_TRUE(scene->ok());
        qvariant_cast<ViewScope *>(scene->root()->property("scope"))->setIsMobile(mobile);
    }
    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    [[nodiscard]] PageSpec page(const char *name) const
    {
        // The name must be that of a Component alias on the scene's root; with another name the
        // cast gives a null component.
        return PageSpec{qvariant_cast<QQmlComponent *>(scene->root()->property(name)), {}};
    }
    void run(int ms) { test::playLaidOut(driver, scene->root(), ms, 10); }
    /// Saves the scene in both looks and both languages.
    void shoot(const QString &name, const QString &size)
    {
        for (const char *locale : {"en", "zh_CN"}) {
            loadStartupLocalizations(QString::fromLatin1(locale));
            for (const bool dark : {false, true}) {
                ThemeController::instance().setColorScheme(
                    seededColorScheme(dark ? Brightness::dark : Brightness::light, QColor(0x3b, 0x6e, 0xd8)));
                // Lets queued reactions to the new language and colours run before the picture is
                // taken.
                QCoreApplication::processEvents();
                // The side sheet on a desktop, dark and English, becomes
                // sheet/side-sheet-dark.en.desktop.
                test::saveScreenshot(QStringLiteral("sheet/%1-%2.%3.%4")
                                         .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                             QString::fromLatin1(locale), size),
                    scene->grab());
            }
        }
        // The theme and the language outlive the scene, so both go back to light English for
        // whatever runs next in this process.
        ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, QColor(0x3b, 0x6e, 0xd8)));
        loadStartupLocalizations(QStringLiteral("en"));
    }

    // Declared before the scene so that it is destroyed after it: members go in reverse order of
    // declaration.
    ManualAnimationDriver driver;
    std::unique_ptr<QmlScene> scene;
};

TEST_F(SheetScreensTest, SideAndFormSheets)
{
    open({1000, 640}, false);
    QQuickItem *first = test::findItem(scene->root(), QStringLiteral("first"));
    openSheetEntry(SheetEntry::showSheet, first, page("rows"));
    run(400);
    shoot(QStringLiteral("side-sheet"), QStringLiteral("desktop"));
    // The first sheet has to be gone before the form sheet opens, or both could end up in the
    // second picture.
    nav()->pop();
    run(400);
    openSheetEntry(SheetEntry::showFormSheet, first, page("rows"));
    run(500);
    shoot(QStringLiteral("form-sheet"), QStringLiteral("desktop"));
}

TEST_F(SheetScreensTest, AFooterStaysInViewWhileTheSheetIsDraggedOut)
{
    open({400, 800}, true);
    QQuickItem *first = test::findItem(scene->root(), QStringLiteral("first"));
    openSheetEntry(SheetEntry::showSheet, first, page("withHeader"));
    run(800);
    auto *route = qobject_cast<SnapSheetRoute *>(nav()->currentRoute());
    ASSERT_NE(route, nullptr);
    QQuickItem *footer = test::findItem(route->layer(), QStringLiteral("footer"));
    ASSERT_NE(footer, nullptr);
    const auto footerBottom = [footer] { return footer->mapToScene(QPointF(0, footer->height())).y(); };
    const auto sheetTop = [route] { return route->viewport()->sheet()->mapToScene(QPointF(0, 0)).y(); };
    // The scene is 800 high and the sheet rests 450 tall, so its top is at 800 - 450 = 350.
    ASSERT_EQ(sheetTop(), 350);
    EXPECT_NEAR(footerBottom(), 800, 1e-3);
    // Half the sheet's 450 slid out below its lower detent: the footer
    // rises by exactly as much, and stays where it was on the screen.
    route->model()->dragBy(-225);
    // dragBy counts in height, so -225 lowers the sheet; the short run lets the layout follow
    // before positions are read.
    run(10);
    EXPECT_NEAR(sheetTop(), 350 + 225, 1e-3);
    EXPECT_NEAR(footerBottom(), 800, 1e-3);
    // Without the lift the footer's bottom would be at 800 + 225 = 1025. The lifting item is two
    // parents above the footer, so a change in that nesting must be matched here.
    EXPECT_NEAR(qobject_cast<SheetOverhangLift *>(footer->parentItem()->parentItem())->lift(), 225, 1e-3);
    shoot(QStringLiteral("header-footer-dragged"), QStringLiteral("mobile"));
}

} // namespace
