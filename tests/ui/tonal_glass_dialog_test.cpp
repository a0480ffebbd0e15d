/*
 * Builds small QML scenes and checks how the tonal buttons, groups, dialogs, chips and app bar
 * buttons resolve their colours, sizes, panes and focus rings from the themes around them. The
 * first test asks the C++ look function directly; the others load inline QML, find items by
 * objectName and read their properties. Expected colours come from the scheme held by the shared
 * ThemeController, so they follow whichever theme is current. Text scale is shared state too, and
 * the test that changes it puts it back.
 */
#include "qml_scene.h"

#include "ui/button/tonal_button_theme.h"
#include "ui/env/kit_environment.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/theme/theme_controller.h"
#include "ui/typography/app_text_style.h"
#include "ui/typography/typography.h"

#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// Replaces the alpha instead of multiplying it, so a colour that is already translucent ends at
// exactly the given value, in the range 0 to 1. The argument is a copy, which leaves the scheme's
// own colour as it was.
QColor faded(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Searches in two steps because inner names such as filledGlass or actionRing occur once per
// button: the owner's objectName picks the button, and the second name is then looked up beneath
// it alone.
QQuickItem *itemIn(const QmlScene &scene, const char *owner, const char *name)
{
    return test::findItem(
        qobject_cast<QQuickItem *>(scene.find(QString::fromLatin1(owner))), QString::fromLatin1(name));
}

} // namespace

TEST(TonalFilledLook, NestedOnGlassAndPlainPerEnabledState)
{
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    using Pane = TonalButtonTheme::FilledLook::Pane;
    // Disabled content has the same faded colour in each disabled row below, whether the button is
    // nested, on glass or plain.
    const QColor disabled = faded(scheme.onSurface(), 0.38);
    struct Case {
        bool nested, glass, enabled;
        // The initialisers below give, in order, the fill, the content colour, the pane and
        // whether the focus ring stands outside the button; false puts the ring inside.
        TonalButtonTheme::FilledLook look;
    };
    const Case cases[] = {
        // Over a backing: transparent, onSurface, ring inside; glass never applies.
        {true, false, true, {Qt::transparent, scheme.onSurface(), Pane::none, false}},
        {true, true, true, {Qt::transparent, scheme.onSurface(), Pane::none, false}},
        {true, true, false, {Qt::transparent, disabled, Pane::none, false}},
        // On its own glass: tinted while enabled, regular when disabled.
        {false, true, true, {Qt::transparent, scheme.onPrimary(), Pane::tinted, true}},
        {false, true, false, {Qt::transparent, disabled, Pane::regular, true}},
        // Its own raised fill: the standard filled button.
        {false, false, true, {scheme.primary(), scheme.onPrimary(), Pane::none, true}},
        {false, false, false, {faded(scheme.onSurface(), 0.12), disabled, Pane::none, true}},
    };
    for (const Case &c : cases) {
        // A gtest message prints bools as words, so a failure on the enabled button with its own
        // glass is traced as "falsetruetrue".
        SCOPED_TRACE(testing::Message() << c.nested << c.glass << c.enabled);
        // The whole look is compared at once, so a case fails if any one of fill, content, pane or
        // ring placement is off.
        EXPECT_EQ(TonalButtonTheme::filledLookOf(scheme, c.nested, c.glass, c.enabled), c.look);
    }
}

// Four buttons cover the ways a filled button can stand: enabled and disabled under a glass theme,
// nested under a glass theme, and outside any theme. The disabled one is simply given no
// pressAction.
TEST(FilledButtonQml, UnderAGlassThemeStandsOnTintedGlassWithOnPrimaryText)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    property int presses: 0
    TonalButtonTheme {
        width: 200; height: 44
        glass: true
        size: TonalButtonSize.Section
        Row {
            FilledButton { objectName: "enabled"; label: "Go"; pressAction: () => presses++ }
            FilledButton { objectName: "disabled"; label: "No" }
        }
    }
    TonalButtonTheme {
        width: 200; height: 44
        glass: true
        nested: true
        FilledButton { objectName: "nested"; label: "In"; pressAction: () => {} }
    }
    FilledButton { objectName: "plain"; label: "Plain"; pressAction: () => {} }
}
)",
        {240, 200});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    auto *enabled = qobject_cast<QQuickItem *>(scene.find("enabled"));
    ASSERT_NE(enabled, nullptr);
    // The cast to LiquidGlass is what makes preset() and style() readable; a plain QQuickItem has
    // neither.
    auto *glass = qobject_cast<LiquidGlass *>(itemIn(scene, "enabled", "filledGlass"));
    ASSERT_NE(glass, nullptr);
    EXPECT_TRUE(glass->isVisible());
    EXPECT_EQ(glass->preset(), LiquidGlass::Tinted);
    EXPECT_EQ(glass->style(), LiquidGlassStyle::tinted(scheme, scheme.primary()));
    // The tolerance allows for rounding in the colour channels: 0.82 held in 8 bits is 209/255,
    // about 0.8196.
    EXPECT_NEAR(glass->style().tint.alphaF(), 0.82, 0.01);
    EXPECT_EQ(enabled->property("content").value<QColor>(), scheme.onPrimary());
    // Only the alpha is compared, since the red, green and blue of a fully transparent fill have
    // no visible effect.
    EXPECT_EQ(itemIn(scene, "enabled", "filledFill")->property("color").value<QColor>().alpha(), 0);
    // The theme item is 44 high, so 36 shows that the button takes its height from the size
    // setting and does not stretch to the theme.
    EXPECT_EQ(enabled->height(), 36); // the section extent

    // Disabling keeps the pane on screen but changes its style from tinted to regular, matching
    // the disabled glass row of the look table.
    auto *disabledGlass = qobject_cast<LiquidGlass *>(itemIn(scene, "disabled", "filledGlass"));
    EXPECT_FALSE(qobject_cast<QQuickItem *>(scene.find("disabled"))->isEnabled());
    EXPECT_TRUE(disabledGlass->isVisible());
    EXPECT_EQ(disabledGlass->style(), LiquidGlassStyle::regular(scheme));

    // A backing drawn around the button wins over glass.
    EXPECT_FALSE(itemIn(scene, "nested", "filledGlass")->isVisible());
    // This theme sets both glass and nested, so onSurface here shows nested taking precedence in
    // QML as it does in filledLookOf.
    EXPECT_EQ(scene.find("nested")->property("content").value<QColor>(), scheme.onSurface());
    // Outside any theme it is the standard primary pill.
    EXPECT_FALSE(itemIn(scene, "plain", "filledGlass")->isVisible());
    EXPECT_EQ(itemIn(scene, "plain", "filledFill")->property("color").value<QColor>(), scheme.primary());

    // Raises the signal by name without a simulated click. Receiver and caller share a thread, so
    // the handler has run by the time the call returns and the counter has gone from 0 to 1.
    QMetaObject::invokeMethod(enabled, "clicked");
    EXPECT_EQ(scene.root()->property("presses").toInt(), 1);
}

// Moves keyboard focus from a button on its own glass to one inside a TonalButton, and compares
// where the same ring item sits in each.
TEST(FilledButtonQml, FocusRingStandsOffOnGlassAndLiesInsideOverABacking)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    TonalButtonTheme {
        width: 200; height: 44
        glass: true
        FilledButton { objectName: "glass"; label: "Glass"; pressAction: () => {} }
    }
    TonalButton { objectName: "tonal"; label: "Tonal"; pressAction: () => {} }
}
)",
        {240, 120});
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<QQuickItem *>(scene.find("glass"));
    // The objectName set in the QML belongs to the outer TonalButton; the item that takes focus is
    // the inner one named tonalButton.
    QQuickItem *tonal = itemIn(scene, "tonal", "tonalButton");
    ASSERT_TRUE(glass && tonal);
    // The Tab reason makes this count as keyboard focus, the kind for which the ring is expected
    // to show.
    glass->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(glass->hasActiveFocus());
    QQuickItem *ring = itemIn(scene, "glass", "filledRing");
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->x(), -3); // a 2 px ring with a 1 px gap
    // The 3 px overhang applies on both sides, so a button 60 wide has a ring 66 wide.
    EXPECT_EQ(ring->width(), glass->width() + 6);
    // Focused without a backing: the overlay is the content colour at 0.1.
    EXPECT_NEAR(itemIn(scene, "glass", "tonalOverlay")->property("color").value<QColor>().alphaF(), 0.1, 0.01);

    // A real key press sent to the window exercises the tab order as well: focus has to leave the
    // glass button and land on the inner item of the TonalButton, with no direct call to either.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.view(), &tab);
    ASSERT_TRUE(tonal->hasActiveFocus());
    QQuickItem *inner = test::findItem(tonal, "filledRing");
    EXPECT_TRUE(inner->isVisible());
    // At x 0 the ring starts at the button's own edge, so it stays within the backing instead of
    // spilling over it.
    EXPECT_EQ(inner->x(), 0);
    EXPECT_FALSE(ring->isVisible());
}

// Compares a group under a glass theme with one outside any theme. The pane and the pill are
// alternatives: each group shows one and hides the other.
TEST(TonalButtonGroupQml, StandsOnGlassOnlyWhereAThemeAsksForIt)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    TonalButtonTheme {
        width: 200; height: 44
        glass: true
        TonalButtonGroup {
            objectName: "glassGroup"
            size: TonalButtonSize.Compact
            FilledButton { objectName: "inGlassGroup"; label: "A"; pressAction: () => {} }
        }
    }
    TonalButtonGroup {
        objectName: "plainGroup"
        Rectangle { width: 44; height: 44 }
    }
}
)",
        {240, 120});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    // The QML never sets glass on the group itself, so the value has to come from the theme around
    // it.
    EXPECT_TRUE(scene.find("glassGroup")->property("glass").toBool());
    EXPECT_TRUE(itemIn(scene, "glassGroup", "groupGlass")->isVisible());
    EXPECT_FALSE(itemIn(scene, "glassGroup", "groupPill")->isVisible());
    auto *pane = qobject_cast<LiquidGlass *>(itemIn(scene, "glassGroup", "groupGlass"));
    // The group's pane is regular, whereas a lone enabled FilledButton under a glass theme gets a
    // tinted one.
    EXPECT_EQ(pane->preset(), LiquidGlass::Regular);
    // Its buttons stand on the group's pane, not on panes of their own.
    auto *inner = qobject_cast<QQuickItem *>(scene.find("inGlassGroup"));
    EXPECT_FALSE(test::findItem(inner, "filledGlass")->isVisible());
    // Neither the button nor the outer theme names a size; 32 is the compact extent passed down by
    // the group.
    EXPECT_EQ(inner->height(), 32);

    EXPECT_FALSE(scene.find("plainGroup")->property("glass").toBool());
    EXPECT_TRUE(itemIn(scene, "plainGroup", "groupPill")->isVisible());
    EXPECT_FALSE(itemIn(scene, "plainGroup", "groupGlass")->isVisible());
}

// Three dialogs are compared: a form, a plain alert and a form inside a glass scope. The items in
// them are probes that copy FilledInputTheme values into their own properties, where C++ can read
// them.
TEST(CommonDialogQml, AFormWrapsItsFieldsInTheFilledInputTheme)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Row {
    CommonDialog {
        objectName: "form"
        title: "Name"
        form: true
        Item { objectName: "formField"; property bool filled: FilledInputTheme.active; property real radius: FilledInputTheme.radius
               property real hPad: FilledInputTheme.horizontalPadding; property real vPad: FilledInputTheme.verticalPadding
               property bool ownFill: FilledInputTheme.fillColor.valid; width: 10; height: 10 }
    }
    CommonDialog {
        objectName: "alert"
        title: "Delete"
        Item { objectName: "alertField"; property bool filled: FilledInputTheme.active; width: 10; height: 10 }
    }
    LiquidGlassScope {
        mode: 1
        width: 320; height: 200
        CommonDialog {
            objectName: "glassForm"
            form: true
            Item { objectName: "glassField"; property color fill: FilledInputTheme.fillColor; width: 10; height: 10 }
        }
    }
}
)",
        {1000, 240});
    ASSERT_TRUE(scene.ok());
    QObject *field = scene.find("formField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->property("filled").toBool());
    EXPECT_EQ(field->property("radius").toDouble(), 24);
    EXPECT_EQ(field->property("hPad").toDouble(), 10);
    EXPECT_EQ(field->property("vPad").toDouble(), 12);
    EXPECT_FALSE(field->property("ownFill").toBool()); // no glass: the raised tier
    // Without form: true the dialog leaves the input theme inactive, so fields in an alert keep
    // their ordinary look.
    EXPECT_FALSE(scene.find("alertField")->property("filled").toBool());
    // Inside the glass scope the form does supply a fill of its own, unlike the first form, whose
    // fillColor is not valid.
    EXPECT_EQ(scene.find("glassField")->property("fill").value<QColor>(),
        glassFillOf(ThemeController::instance().theme().colorScheme));

    // The form's title takes the body style; titles keep 30 at the sides in
    // both variants, a form's content 16.
    auto *form = qobject_cast<QQuickItem *>(scene.find("form"));
    QQuickItem *formTitle = test::findItem(form, "dialogTitle");
    QQuickItem *alertTitle = itemIn(scene, "alert", "dialogTitle");
    EXPECT_EQ(formTitle->property("textStyle"), QVariant(int(AppTextStyle::body)));
    // Mapping the title's origin into the dialog adds up the offsets of whatever containers lie
    // between them, so 30 is the full inset from the dialog's edge and not just the title's local
    // x.
    EXPECT_EQ(formTitle->mapToItem(form, QPointF()).x(), 30);
    EXPECT_EQ(alertTitle->mapToItem(qobject_cast<QQuickItem *>(scene.find("alert")), QPointF()).x(), 30);
    auto *formField = qobject_cast<QQuickItem *>(field);
    EXPECT_EQ(formField->mapToItem(form, QPointF()).x(), 16);
}

// Runs the same scene at an enlarged and a reduced text scale, to tell the parts that follow the
// scale from those that keep fixed pixel sizes.
TEST(CompactControlsQml, ChipAndCompactIconAtLargeAndSmallTextScales)
{
    struct Case {
        double scale;
        // Both rows fit a scale whose distance from 1 is halved: 1.4 becomes 1.2 and gives 24,
        // while 0.8 becomes 0.9 and gives 18. Undamped, the icons would be 28 and 16.
        double compactIcon; // 20 × the damped scale
    };
    for (const Case &c : {Case{1.4, 24}, Case{0.8, 18}}) {
        SCOPED_TRACE(c.scale);
        // Set before the scene is created, so the controls are built at this scale from the start.
        KitEnvironment::instance().setTextScale(TextScale{true, c.scale});
        QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    CommonChip { objectName: "chip"; label: "keyword" }
    CommonMinIconButtonTheme { GlyphIcon { objectName: "icon"; glyph: Glyphs.cross } }
}
)");
        ASSERT_TRUE(scene.ok());
        auto *chip = qobject_cast<QQuickItem *>(scene.find("chip"));
        ASSERT_NE(chip, nullptr);
        QQuickItem *label = test::findItem(chip, "chipLabel");
        QQuickItem *remove = test::findItem(chip, "chipDelete");
        // The caption follows the text scale; the cross, insets and spacing do not.
        EXPECT_NEAR(label->property("font").value<QFont>().pixelSize(),
            qRound(Typography::size(int(AppTextStyle::caption1)) * c.scale), 1);
        EXPECT_EQ(remove->width(), 14);
        EXPECT_EQ(remove->height(), 14);
        EXPECT_EQ(label->x(), 8);
        // From left to right: inset 8, label, gap 4, cross 14, inset 6. A label 60 wide therefore
        // gives a chip 92 wide.
        EXPECT_EQ(chip->width(), 8 + label->implicitWidth() + 4 + 14 + 6);
        // The taller of label and cross sets the height between two insets of 3, so a label
        // shorter than 14 leaves the chip at 20.
        EXPECT_EQ(chip->height(), 3 + std::max(label->implicitHeight(), 14.0) + 3);
        EXPECT_EQ(remove->x() + remove->width(), chip->width() - 6);
        EXPECT_NEAR(scene.find("icon")->property("size").toDouble(), c.compactIcon, 1e-9);
    }
    // The environment is a singleton that outlives this test; without the reset, later tests would
    // lay out their text at 0.8.
    KitEnvironment::instance().setTextScale(TextScale{});
}

// The nearest enclosing size wins. The grouped button lies inside both a Bar theme and a Compact
// group and comes out at 32, while the one outside any theme falls back to 36.
TEST(AppBarActionButtonQml, TakesTheSizeOfTheTonalButtonThemeAroundIt)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    TonalButtonTheme {
        width: 200; height: 44
        size: TonalButtonSize.Bar
        Row {
            AppBarActionButton { objectName: "bar"; entry: ({glyph: Glyphs.sort, onPressed: () => {}}) }
            AppBarActionButton { objectName: "busy"; entry: ({glyph: Glyphs.sort, isLoading: true, onPressed: () => {}}) }
            TonalButtonGroup {
                size: TonalButtonSize.Compact
                AppBarActionButton { objectName: "grouped"; entry: ({glyph: Glyphs.sort}) }
            }
        }
    }
    AppBarActionButton { objectName: "bare"; entry: ({glyph: Glyphs.sort}) }
}
)",
        {240, 120});
    ASSERT_TRUE(scene.ok());
    struct Case {
        const char *name;
        double extent, icon;
    };
    for (const Case &c : {Case{"bar", 44, 24}, Case{"busy", 44, 24}, Case{"grouped", 32, 20}, Case{"bare", 36, 20}}) {
        SCOPED_TRACE(c.name);
        auto *button = qobject_cast<QQuickItem *>(scene.find(QString::fromLatin1(c.name)));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->width(), c.extent);
        EXPECT_EQ(button->height(), c.extent);
        EXPECT_EQ(test::findItem(button, "actionGlyph")->property("size").toDouble(), c.icon);
        // Glyph and spinner share one size, so a button that starts loading does not shift its
        // content.
        EXPECT_EQ(test::findItem(button, "actionSpinner")->property("size").toDouble(), c.icon);
    }
    EXPECT_TRUE(itemIn(scene, "busy", "actionSpinner")->isVisible());
    // The busy entry does have an onPressed, so it is isLoading that disables the button.
    EXPECT_FALSE(scene.find("busy")->property("enabled").toBool());
}

// The steps build on one another: at rest, hovered, then focused while still hovered, and at last
// focus moves to the button on glass.
TEST(AppBarActionButtonQml, HoverAndKeyFocusTintItAndTheRingStandsOffOnGlass)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Row {
    AppBarActionButton { objectName: "plain"; entry: ({glyph: Glyphs.sort, onPressed: () => {}}) }
    TonalButtonTheme {
        width: 60; height: 44
        glass: true
        AppBarActionButton { objectName: "glass"; entry: ({glyph: Glyphs.sort, onPressed: () => {}}) }
    }
}
)",
        {200, 60});
    ASSERT_TRUE(scene.ok());
    auto *plain = qobject_cast<QQuickItem *>(scene.find("plain"));
    auto *glass = qobject_cast<QQuickItem *>(scene.find("glass"));
    ASSERT_TRUE(plain && glass);
    // Reads the colour afresh on each call, because the same overlay is checked again after every
    // change of state.
    const auto overlayAlpha = [&](const char *name) {
        return itemIn(scene, name, "actionOverlay")->property("color").value<QColor>().alphaF();
    };
    EXPECT_EQ(overlayAlpha("plain"), 0);
    const QPointF over = plain->mapToScene(QPointF(plain->width() / 2, plain->height() / 2));
    // The event goes to the window itself, so its local and scene positions are the same point;
    // only the global one needs mapping.
    QMouseEvent hover(
        QEvent::MouseMove, over, over, scene.view().mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.view(), &hover);
    ASSERT_TRUE(plain->property("hovered").toBool());
    EXPECT_NEAR(overlayAlpha("plain"), 0.08, 0.01);
    plain->forceActiveFocus(Qt::TabFocusReason);
    // The pointer is still over the button, so focus replaces the hover tint instead of adding to
    // it: 0.1, not 0.18.
    EXPECT_NEAR(overlayAlpha("plain"), 0.1, 0.01);
    QQuickItem *ring = itemIn(scene, "plain", "actionRing");
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->x(), 0);
    glass->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ring->isVisible());
    QQuickItem *glassRing = itemIn(scene, "glass", "actionRing");
    EXPECT_TRUE(glassRing->isVisible());
    // On glass the ring stands 3 px off, as it does for FilledButton; on the plain button above it
    // began at 0.
    EXPECT_EQ(glassRing->x(), -3);
}
