/*
 * Loads small QML scenes and checks the kit's buttons, chip, card and input themes from C++. Most
 * tests build a scene, look items up by objectName and compare their properties; the button press
 * goes through real mouse events sent to the view. Theme elements such as TonalButtonTheme act on
 * what is declared inside them, so probe items placed at different depths copy the values they see
 * into plain properties. Text scale and reduced motion are process-wide settings, and the
 * animation test replaces the running clock with a manual driver. The input formatter test needs
 * no scene at all.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/env/kit_environment.h"
#include "ui/env/motion.h"
#include "ui/input/input_dialog.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

// Probes outside, inside and in a nested theme read the same attached properties. Outside they get
// the defaults, and in the inner theme nested wins although glass is set to true there as well.
TEST(TonalButtonThemeQml, GlassOnlyWhenNotNested)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    property bool outside: TonalButtonTheme.glass
    property int outsideSize: TonalButtonTheme.size
    TonalButtonTheme {
        glass: true
        size: TonalButtonSize.Section
        Item { objectName: "glass"; property bool glass: TonalButtonTheme.glass; property real extent: TonalButtonTheme.extent }
        TonalButtonTheme {
            nested: true
            glass: true
            Item { objectName: "nested"; property bool glass: TonalButtonTheme.glass; property real iconSize: TonalButtonTheme.iconSize }
        }
    }
}
)");
    ASSERT_TRUE(scene.ok());
    EXPECT_FALSE(scene.root()->property("outside").toBool());
    EXPECT_EQ(scene.root()->property("outsideSize").toInt(), 0);
    EXPECT_TRUE(scene.find("glass")->property("glass").toBool());
    EXPECT_EQ(scene.find("glass")->property("extent").toDouble(), 36);
    EXPECT_FALSE(scene.find("nested")->property("glass").toBool());
    EXPECT_EQ(scene.find("nested")->property("iconSize").toDouble(), 24);
}

TEST(TonalButtonQml, DisabledWithoutAnActionAndNoPressedOverlay)
{
    // The first button has no pressAction, which alone must disable it; the second counts its
    // presses in the root.
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    property int presses: 0
    TonalButton { objectName: "off"; label: "Off"; size: TonalButtonSize.Compact }
    TonalButton { objectName: "on"; label: "On"; glyph: Glyphs.check; pressAction: () => presses++ }
}
)",
        {300, 200});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    QQuickItem *off = test::findItem(scene.root(), "off");
    QQuickItem *offButton = test::findItem(off, "tonalButton");
    EXPECT_FALSE(offButton->isEnabled());
    EXPECT_NEAR(offButton->property("content").value<QColor>().alphaF(), 0.38, 0.01);
    // Compact gives 32; the other button sets no size and gets 44.
    EXPECT_EQ(offButton->height(), 32);
    QQuickItem *onButton = test::findItem(test::findItem(scene.root(), "on"), "tonalButton");
    EXPECT_TRUE(onButton->isEnabled());
    EXPECT_EQ(onButton->height(), 44);
    // Mouse events on the view need scene coordinates, so the button's centre is mapped out of its
    // own system first.
    const QPointF centre = onButton->mapToScene(QPointF(onButton->width() / 2, onButton->height() / 2));
    QQuickView &view = scene.view();
    QMouseEvent press(QEvent::MouseButtonPress, centre, centre, view.mapToGlobal(centre), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    // Pressed: no overlay (the elastic press is the feedback).
    QQuickItem *overlay = test::findItem(onButton, "tonalOverlay");
    EXPECT_EQ(overlay->property("color").value<QColor>().alphaF(), 0);
    // On release the left button is the one that changed and none is still held, hence NoButton;
    // the overlay had to be read before this point, while the press lasted.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, view.mapToGlobal(centre), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
    // One press and release runs the action exactly once.
    EXPECT_EQ(scene.root()->property("presses").toInt(), 1);
}

TEST(TonalButtonQml, OverlayAlphaByState)
{
    // Each call varies the three flags to show their precedence: the first wins with 0.1, then the
    // second forces 0 even though the third is set, and the third alone gives 0.08.
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    property var alphas: [TonalButtons.overlayAlpha(true, true, true), TonalButtons.overlayAlpha(false, true, true),
                          TonalButtons.overlayAlpha(false, false, true), TonalButtons.overlayAlpha(false, false, false)]
}
)");
    ASSERT_TRUE(scene.ok());
    EXPECT_EQ(scene.root()->property("alphas").toList(), QVariantList({0.1, 0.0, 0.08, 0.0}));
}

TEST(CommonChipQml, LongLabelEllipsizesAndKeepsTheDeleteButton)
{
    // The width of 80 is far less than the label needs, so something has to give way, and it must
    // be the label.
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    property int deleted: 0
    CommonChip { objectName: "chip"; width: 80; label: "a keyword far too long for the chip"; onDeleted: parent.deleted++ }
}
)");
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    auto *chip = qobject_cast<QQuickItem *>(scene.find("chip"));
    QQuickItem *label = test::findItem(chip, "chipLabel");
    QQuickItem *remove = test::findItem(chip, "chipDelete");
    EXPECT_TRUE(label->property("truncated").toBool());
    // The delete button keeps its place 6 from the right edge, so it ends at 74, and the label
    // stops at least 4 before it.
    EXPECT_EQ(remove->x() + remove->width(), chip->width() - 6);
    EXPECT_GE(remove->x(), label->x() + label->width() + 4);
    // Emits the signal directly, so this checks the wiring to onDeleted and not the hit area.
    QMetaObject::invokeMethod(remove, "clicked");
    EXPECT_EQ(scene.root()->property("deleted").toInt(), 1);
}

TEST(CommonMinIconButtonThemeQml, IconsFollowTheDampedTextScale)
{
    // Only half of the scale's distance from 1 reaches the icon of 20: 1.4 counts as 1.2 and gives
    // 24, and 0.8 counts as 0.9 and gives 18.
    const std::pair<double, double> cases[] = {{1.4, 24}, {0.8, 18}, {1.0, 20}};
    for (const auto &[scale, size] : cases) {
        // Set before the scene is built, so the icon is created under this scale.
        KitEnvironment::instance().setTextScale(TextScale{true, scale});
        QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
CommonMinIconButtonTheme { GlyphIcon { objectName: "icon"; glyph: Glyphs.cross } }
)");
        ASSERT_TRUE(scene.ok());
        EXPECT_NEAR(scene.find("icon")->property("size").toDouble(), size, 1e-9) << scale;
    }
    // The environment outlives the test, so the default scale is put back for those that follow.
    KitEnvironment::instance().setTextScale(TextScale{});
}

TEST(CommonCardQml, EntranceFadesAndScalesInOnce)
{
    // The driver exists before the scene, so the entrance is still near its start when the first
    // checks read it, however slow loading was.
    ManualAnimationDriver driver;
    Motion::instance().setReducedMotion(false);
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    CommonCard { objectName: "card"; width: 100; height: 50; animateEntry: true }
    CommonCard { objectName: "plain"; y: 60; width: 100; height: 50 }
}
)");
    ASSERT_TRUE(scene.ok());
    auto *card = qobject_cast<QQuickItem *>(scene.find("card"));
    EXPECT_LT(card->opacity(), 0.5);
    EXPECT_LT(card->scale(), 1);
    // Enough time for the entrance to finish, after which opacity and scale must be exactly 1 and
    // not merely close.
    driver.advanceBy(310);
    EXPECT_EQ(card->opacity(), 1);
    EXPECT_EQ(card->scale(), 1);
    // Without animateEntry a card is fully opaque.
    EXPECT_EQ(qobject_cast<QQuickItem *>(scene.find("plain"))->opacity(), 1);
}

TEST(InputDialogFormatters, CallerCapCountsCodeUnitsBeforeTheGraphemeLimit)
{
    InputDialogContent content;
    // Counted in code units: a and b take two, the emoji the other two, so c and d are dropped.
    content.inputLengthLimit = 4;
    InputDialog capped(content);
    // An emoji takes two code units; the cap never splits it.
    EXPECT_EQ(capped.edit(QStringLiteral("ab\U0001F600cd")), QStringLiteral("ab\U0001F600"));
    // The cap is cleared so that maxLength alone decides. It counts the emoji as one character,
    // which leaves room for c.
    content.inputLengthLimit.reset();
    content.maxLength = 4;
    InputDialog graphemes(content);
    EXPECT_EQ(graphemes.edit(QStringLiteral("ab\U0001F600cd")), QStringLiteral("ab\U0001F600c"));
}

TEST(FilledInputThemeQml, FieldsBelowTakeItsShapeFillAndPadding)
{
    // The outer theme sets shape and padding but no fill, the inner one just a fill, so the two
    // probes tell an unset fill from a given one.
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    property bool outside: FilledInputTheme.active
    FilledInputTheme {
        borderRadius: 24
        horizontalPadding: 10
        verticalPadding: 12
        Item {
            objectName: "field"
            property bool active: FilledInputTheme.active
            property real radius: FilledInputTheme.radius
            property real padding: FilledInputTheme.horizontalPadding
            property bool ownFill: FilledInputTheme.fillColor.valid
        }
        FilledInputTheme {
            fillColor: "#123456"
            Item { objectName: "tinted"; property color fill: FilledInputTheme.fillColor }
        }
    }
}
)");
    ASSERT_TRUE(scene.ok());
    EXPECT_FALSE(scene.root()->property("outside").toBool());
    QObject *field = scene.find("field");
    EXPECT_TRUE(field->property("active").toBool());
    EXPECT_EQ(field->property("radius").toDouble(), 24);
    EXPECT_EQ(field->property("padding").toDouble(), 10);
    EXPECT_FALSE(field->property("ownFill").toBool()); // the raised tier then
    EXPECT_EQ(scene.find("tinted")->property("fill").value<QColor>(), QColor("#123456"));
}

TEST(AppBarActionButtonQml, OnGlassSelectedStandsOnTintedGlass)
{
    // The entries are wrapped in parentheses because QML would otherwise read the braces as a
    // block of code instead of an object. The nested entry is selected too, which shows that
    // nesting outweighs selection.
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Row {
    TonalButtonTheme {
        width: 100; height: 44
        glass: true
        Row {
            AppBarActionButton { objectName: "selected"; entry: ({glyph: Glyphs.sort, isSelected: true, onPressed: () => {}}) }
            AppBarActionButton { objectName: "plain"; entry: ({glyph: Glyphs.cross, onPressed: () => {}}) }
        }
    }
    TonalButtonTheme {
        width: 100; height: 44
        glass: true
        nested: true
        AppBarActionButton { objectName: "nested"; entry: ({glyph: Glyphs.cross, isSelected: true}) }
    }
}
)",
        {300, 60});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    // Every action button has its own item called actionGlass, so the search starts from the named
    // button and not from the root.
    const auto glassOf
        = [&](const char *name) { return test::findItem(qobject_cast<QQuickItem *>(scene.find(name)), "actionGlass"); };
    EXPECT_TRUE(glassOf("selected")->isVisible());
    EXPECT_EQ(glassOf("selected")->property("preset").toInt(), 1); // Tinted
    EXPECT_NEAR(glassOf("selected")->property("tintColor").value<QColor>().alphaF(), 0.82, 0.01);
    EXPECT_EQ(glassOf("plain")->property("preset").toInt(), 0); // Regular
    // Nested buttons stand on the backing around them, never on glass.
    EXPECT_FALSE(glassOf("nested")->isVisible());
    // The nested button marks its selection with the plain fill in place of glass.
    EXPECT_TRUE(test::findItem(qobject_cast<QQuickItem *>(scene.find("nested")), "actionFill")->isVisible());
}
