/*
 * Draws the handle 100 wide on white, grabs one image and probes single pixels, expecting the
 * theme's pill colour inside the pill and plain white just outside it.
 */
#include "qml_scene.h"

#include "ui/theme/theme_controller.h"

#include <gtest/gtest.h>

using tovrin::ThemeController;
using tovrin::test::QmlScene;

namespace {

const QByteArray sheetDragHandleScene = R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "white"
    SheetDragHandle { width: 100 }
}
)";

TEST(SheetDragHandle, APillCentredSixBelowTheTop)
{
    QmlScene scene(sheetDragHandleScene, QSize(100, 20));
    ASSERT_TRUE(scene.ok());
    const QImage image = scene.grab();
    const QColor pill = ThemeController::instance().theme().colorScheme.onSurfaceVariant();
    struct Case {
        const char *name;
        QPoint at;
        bool onPill;
    };
    // A width of 100 puts the centre at x = 50, so 38 and 61 must hit while 34 and 66 miss;
    // downwards, 8 hits while 4 and 11 miss.
    const Case cases[] = {
        {"the middle of the pill", {50, 8}, true},
        {"near its left end", {38, 8}, true},
        {"near its right end", {61, 8}, true},
        {"above it", {50, 4}, false},
        {"below it", {50, 11}, false},
        {"left of it", {34, 8}, false},
        {"right of it", {66, 8}, false},
    };
    for (const Case &c : cases) {
        const QColor seen = image.pixelColor(c.at);
        EXPECT_EQ(tovrin::test::near(seen, pill, 8), c.onPill) << c.name << " " << seen.name().toStdString();
        // Not matching the pill is too weak on its own: a miss has to show the background.
        if (!c.onPill) {
            EXPECT_TRUE(tovrin::test::near(seen, Qt::white)) << c.name;
        }
    }
}

} // namespace
