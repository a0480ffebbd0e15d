/*
 * Checks the dialog at two levels: the functions that place and colour its action buttons, and
 * whole dialogs loaded from one QML scene. The two table tests call layOut and alertActionColors
 * directly and need no scene. The fixture's tests call load first, which sets the colour scheme
 * and then builds the scene; after that they look items up by object name and compare sizes,
 * positions and colours. The scheme sits in the ThemeController singleton and so outlasts a test,
 * which is why TearDown puts the light one back.
 */
#include "qml_scene.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/dialog/alert_actions.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/theme/theme_controller.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <vector>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// Expected colours are read from the scheme built from this seed, not written out as numbers.
const QColor dialogSeed(0x3b, 0x6e, 0xd8);

TEST(AlertActionsLayout, SideBySideOnlyForTwoThatFitElseStackedWithTheFirstAtTheBottom)
{
    struct Case {
        const char *what;
        std::vector<QSizeF> actions;
        // A width of 0 stands for no width given: the widest action then decides.
        double width;
        bool rightToLeft;
        bool sideBySide;
        // Listed in the order of the actions, not from top to bottom, so in a stack of several the
        // first entry has the largest y.
        std::vector<QRectF> rects;
        // With no actions the given width is kept and the height is 0.
        QSizeF size;
    };
    // In a width of 300 with a gap of 8, a half is (300 - 8) / 2 = 146: an action of 146 still
    // fits, one of 147 makes both stack. Side by side, the lower action is centred in the row, so
    // 40 in 48 starts at 4. In a stack, 48 plus the gap makes steps of 56; three actions take 3 *
    // 48 + 2 * 8 = 160, with the second at 0, the third at 56 and the first at 112.
    const Case cases[] = {
        {"two that fit", {{100, 48}, {146, 40}}, 300, false, true, {{0, 0, 146, 48}, {154, 4, 146, 40}}, {300, 48}},
        {"two, right to left", {{100, 48}, {100, 48}}, 300, true, true, {{154, 0, 146, 48}, {0, 0, 146, 48}},
            {300, 48}},
        {"one too wide", {{100, 48}, {147, 48}}, 300, false, false, {{0, 56, 300, 48}, {0, 0, 300, 48}}, {300, 104}},
        {"three", {{60, 48}, {60, 48}, {60, 48}}, 300, false, false,
            {{0, 112, 300, 48}, {0, 0, 300, 48}, {0, 56, 300, 48}}, {300, 160}},
        {"one fills", {{60, 48}}, 300, false, false, {{0, 0, 300, 48}}, {300, 48}},
        {"no width: the widest", {{60, 48}, {200, 48}}, 0, false, false, {{0, 56, 200, 48}, {0, 0, 200, 48}},
            {200, 104}},
        {"none", {}, 300, false, false, {}, {300, 0}},
    };
    for (const Case &c : cases) {
        const AlertActions::Layout layout = AlertActions::layOut(c.actions, c.width, c.rightToLeft);
        EXPECT_EQ(layout.sideBySide, c.sideBySide) << c.what;
        EXPECT_EQ(layout.rects, c.rects) << c.what;
        EXPECT_EQ(layout.size, c.size) << c.what;
    }
}

TEST(AlertActionStyle, DefaultDestructiveAndPlainPerMode)
{
    // Passed in as the fill for ordinary actions; the destructive and the plain case must hand it
    // back as their background, while the default action replaces it with the primary colour.
    const QColor base(10, 20, 30);
    for (const bool dark : {false, true}) {
        const ColorScheme scheme = seededColorScheme(dark ? Brightness::dark : Brightness::light, dialogSeed);
        struct Case {
            bool isDefault;
            bool isDestructive;
            QColor foreground;
            QColor background;
            // A factor on the background's own alpha. With 1.0, in dark mode, a pressed button
            // keeps its fill at full strength.
            double pressedAlpha;
        };
        const Case cases[] = {
            {true, false, scheme.onPrimary(), scheme.primary(), dark ? 0.5 : 0.4},
            {false, true, ColorSchemeExtension::destructive(scheme), base, dark ? 1.0 : 0.4},
            {false, false, scheme.onSurface(), base, dark ? 1.0 : 0.4},
        };
        for (const Case &c : cases) {
            const AlertActionColors colors = alertActionColors(scheme, c.isDefault, c.isDestructive, base);
            SCOPED_TRACE(testing::Message() << "dark " << dark << " default " << c.isDefault);
            EXPECT_EQ(colors.foreground, c.foreground);
            EXPECT_EQ(colors.background, c.background);
            // The tolerance of 0.005 is a little more than one step of an 8-bit alpha, 1 / 255 =
            // 0.0039, so rounding does not fail the comparison.
            EXPECT_NEAR(colors.pressedBackground.alphaF(), c.pressedAlpha * c.background.alphaF(), 0.005);
            // rgb() leaves the alpha out, so this compares the colour alone and the line above the
            // alpha alone.
            EXPECT_EQ(colors.pressedBackground.rgb(), c.background.rgb());
            EXPECT_NEAR(colors.disabledForeground.alphaF(), 0.38, 0.005);
            EXPECT_NEAR(colors.hoverOverlay.alphaF(), 0.08, 0.005);
            EXPECT_NEAR(colors.focusOverlay.alphaF(), 0.1, 0.005);
        }
    }
}

// The scene gives no dialog a width and no button a style, so what the tests read of these comes
// from the dialog's own code. Part names such as dialogSurface are not set here either. One dialog
// stands inside a LiquidGlassScope, which lets the glass test compare it with the others in the
// same window.
const QByteArray commonDialogScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    property string longText: ""
    CommonDialog {
        objectName: "message"
        title: "Title"
        AppText { width: parent.width; wrapMode: Text.Wrap; text: "Body" }
        actions: [
            TextButton { objectName: "cancel"; text: "No" },
            TextButton { objectName: "confirm"; text: "Yes" }
        ]
    }
    CommonDialog {
        objectName: "destructive"
        y: 300
        title: "Delete"
        destructive: true
        actions: [
            TextButton { objectName: "keep"; text: "Keep" },
            TextButton { objectName: "delete"; text: "Delete" }
        ]
    }
    CommonDialog {
        objectName: "form"
        x: 400
        title: "Name"
        form: true
        titleTrailing: Rectangle { objectName: "toggle"; implicitWidth: 60; implicitHeight: 30 }
        Item { width: 10; height: 10 }
    }
    CommonDialog {
        objectName: "long"
        x: 400
        y: 300
        height: 260
        title: "Long"
        Column {
            width: parent.width
            Repeater { model: 40; AppText { text: "line " + index } }
        }
        actions: TextButton { objectName: "only"; text: "OK" }
    }
    LiquidGlassScope {
        mode: 1
        x: 800
        width: 400; height: 300
        CommonDialog {
            objectName: "glass"
            title: "Glass"
            actions: TextButton { objectName: "glassAction"; text: "OK" }
        }
    }
}
)";

class CommonDialogTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, dialogSeed));
    }
    // The scheme is set before the scene is built, so the bindings see the wanted mode from their
    // first evaluation. A second call replaces the scene, and item pointers taken from the earlier
    // one are then dangling.
    void load(bool dark)
    {
        ThemeController::instance().setColorScheme(
            seededColorScheme(dark ? Brightness::dark : Brightness::light, dialogSeed));
        // The new scene is complete before the assignment destroys the old one, so for a moment
        // both exist.
        scene = std::make_unique<QmlScene>(commonDialogScene, QSize(1200, 600));
        ASSERT_TRUE(scene->ok());
        (void)scene->grab();
    }
    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        return test::findItem(scene->root(), QString::fromLatin1(name));
    }
    // Searches inside one dialog. The parts of a dialog have the same names in each of them, so a
    // search from the root could return another dialog's part.
    [[nodiscard]] QQuickItem *in(const char *dialog, const char *name) const
    {
        return test::findItem(item(dialog), QString::fromLatin1(name));
    }
    // With false as the second argument Qt returns an attached object that already exists and
    // creates none, so the tests see what the dialog attached. A button without one gives null.
    static QObject *style(QQuickItem *button) { return qmlAttachedPropertiesObject<AlertAction>(button, false); }

    std::unique_ptr<QmlScene> scene;
};

TEST_F(CommonDialogTest, ActionsTakeTheirStyleAndSitSideBySide)
{
    for (const bool dark : {false, true}) {
        load(dark);
        SCOPED_TRACE(dark ? "dark" : "light");
        // Fetched inside the loop because load has just replaced the scene.
        QQuickItem *cancel = item("cancel");
        QQuickItem *confirm = item("confirm");
        EXPECT_TRUE(style(confirm)->property("isDefault").toBool());
        EXPECT_FALSE(style(cancel)->property("isDefault").toBool());
        // With destructive set, the last action is marked destructive instead of default; it must
        // not be both.
        EXPECT_TRUE(style(item("delete"))->property("isDestructive").toBool());
        EXPECT_FALSE(style(item("delete"))->property("isDefault").toBool());
        const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
        EXPECT_EQ(confirm->property("backgroundColor").value<QColor>(), scheme.primary());
        EXPECT_EQ(
            item("delete")->property("foregroundColor").value<QColor>(), ColorSchemeExtension::destructive(scheme));
        EXPECT_EQ(confirm->height(), 48);
        // 348 wide: the actions get 316, two halves of 154.
        EXPECT_EQ(item("message")->width(), 348);
        EXPECT_EQ(cancel->width(), 154);
        // The second half starts at 162, which is the first half's 154 plus the gap of 8.
        EXPECT_EQ(confirm->x(), 316 - 154);
        EXPECT_EQ(cancel->y(), confirm->y());
        // The content's text: full strength in dark mode, 0.85 in light.
        EXPECT_NEAR(item("message")->property("contentColor").value<QColor>().alphaF(), dark ? 1.0 : 0.85, 0.003);
        EXPECT_EQ(item("message")->property("glass").toBool(), false);
        // Off glass the surface is painted with the theme's dialog colour; the glass test expects
        // it transparent.
        EXPECT_EQ(in("message", "dialogSurface")->property("color").value<QColor>(),
            ThemeController::instance().dialogColor());
    }
}

TEST_F(CommonDialogTest, ContentKeepsItsWidthAndLongContentScrolls)
{
    load(false);
    // Text content is narrower than the actions, 288 against 316, which leaves 348 - 288 = 60 of
    // the dialog's width. A form's content gets the full 316.
    EXPECT_EQ(in("message", "dialogContent")->width(), 288);
    EXPECT_EQ(in("form", "dialogContent")->width(), 316);
    // The content item is itself the scrolling one: it has a contentHeight to compare with its own
    // height.
    QQuickItem *flick = in("long", "dialogContent");
    EXPECT_EQ(item("long")->height(), 260);
    EXPECT_GT(flick->property("contentHeight").toDouble(), flick->height());
    // The title, the content and the button share a fixed height of 260. The content has to give
    // way, but not down to nothing.
    EXPECT_GT(flick->height(), 0);
    EXPECT_EQ(item("only")->width(), 316) << "one action fills the width";
    // The button's lower edge, in the dialog's coordinates, may reach 244 at most, so 40 lines of
    // content cannot push it out of the dialog.
    EXPECT_LE(item("only")->mapToItem(item("long"), QPointF(0, item("only")->height())).y(), 260 - 16);
}

TEST_F(CommonDialogTest, AFormTitleIsCentredOnTheWholeWidthBesideItsToggle)
{
    load(false);
    QQuickItem *form = item("form");
    QQuickItem *title = in("form", "dialogTitle");
    QQuickItem *toggle = item("toggle");
    // Mapped to the dialog, because the title's own x is relative to its parent. The toggle is 60
    // wide; a title centred in the space left beside it would miss the dialog's middle.
    const double centre = title->mapToItem(form, QPointF(title->width() / 2, 0)).x();
    EXPECT_EQ(centre, form->width() / 2);
    // Maps the toggle's right edge, so the 30 is the space between it and the dialog's right side.
    EXPECT_EQ(toggle->mapToItem(form, QPointF(toggle->width(), 0)).x(), form->width() - 30);
}

TEST_F(CommonDialogTest, OnGlassTheSurfaceIsClearAndTheActionsStandOnTheGlassFill)
{
    for (const bool dark : {false, true}) {
        load(dark);
        EXPECT_TRUE(item("glass")->property("glass").toBool());
        // The alpha alone is checked: a fully transparent surface may have any colour underneath.
        EXPECT_EQ(in("glass", "dialogSurface")->property("color").value<QColor>().alpha(), 0);
        QObject *action = style(item("glassAction"));
        const QColor fill = action->property("fill").value<QColor>();
        EXPECT_EQ(fill, glassFillOf(ThemeController::instance().theme().colorScheme));
        // Ties the fill to a number as well, since the comparison above would still pass if
        // glassFillOf itself changed.
        EXPECT_NEAR(fill.alphaF(), 0.13, 0.003);
        QQuickItem *glass = in("glass", "dialogGlass");
        QQuickItem *surface = in("glass", "dialogSurface");
        EXPECT_TRUE(glass->isVisible());
        // Compared in scene coordinates, so the result does not depend on which parents the two
        // items have.
        EXPECT_EQ(glass->mapRectToScene(glass->boundingRect()), surface->mapRectToScene(surface->boundingRect()));
        // The message dialog stands outside the glass scope in the same scene, so its glass has to
        // stay hidden.
        EXPECT_FALSE(in("message", "dialogGlass")->isVisible());
    }
}

} // namespace
