/*
 * Checks how a glass pane serving as a button's background chooses its style from the button's
 * states. The style comes from a function of the states, from the glass carried by a button style,
 * or else from the item's own preset, and the tests switch between these sources on live scenes.
 * Mouse events and property changes are expected to show in the background at once, without a
 * frame drawn between. One test leaves scenes aside and treats the button style as a plain value
 * with copying, equality and merging.
 */
#include "qml_scene.h"

#include "ui/liquid_glass/liquid_glass_button.h"
#include "ui/theme/theme_controller.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// The first button's function answers in two forms, an object with preset and tint or a bare
// preset, and asks for Pressed before Selected, so a press on a checked button is tinted. The
// second button is disabled and has no function, which leaves its Menu preset in charge.
const char *glassButtonScene = R"(
import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
Item {
    property int clicks: 0
    T.Button {
        objectName: "button"
        x: 20; y: 20; width: 120; height: 40
        checkable: true
        onClicked: clicks += 1
        background: LiquidGlassButtonBackground {
            objectName: "background"
            styleOf: states => (states & LiquidGlassButtonBackground.Pressed)
                ? { preset: LiquidGlass.Tinted, tintColor: "#ff0000" }
                : (states & LiquidGlassButtonBackground.Selected) ? LiquidGlass.Pill : LiquidGlass.Regular
        }
    }
    T.Button {
        objectName: "plain"
        enabled: false
        x: 20; y: 70; width: 120; height: 40
        background: LiquidGlassButtonBackground { objectName: "plainBackground"; preset: LiquidGlass.Menu }
    }
}
)";

// Delivers the event straight to the window, so its effects are in place on return. The buttons
// argument is what is held after the event: the left button for a press, none for its release. The
// same point serves as local and scene position because the window is the receiver.
void sendGlassButtonMouse(QQuickView &view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

} // namespace

TEST(LiquidGlassButton, StyleAndGlowFollowTheButtonsStates)
{
    QmlScene scene(glassButtonScene, QSize(200, 120));
    ASSERT_TRUE(scene.ok());
    auto *button = qobject_cast<QQuickItem *>(scene.find("button"));
    auto *background = qobject_cast<LiquidGlassButtonBackground *>(scene.find("background"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(background, nullptr);
    (void)scene.grab();

    // At rest: the regular preset, no glow, no shadows; the background is
    // the button's own, following it without being told.
    EXPECT_EQ(background->states(), 0);
    EXPECT_EQ(background->preset(), LiquidGlass::Regular);
    EXPECT_FALSE(background->pressed());
    EXPECT_EQ(background->parentItem(), button);
    EXPECT_EQ(background->width(), 120);

    // The button covers 20..140 by 20..60, so this is its middle, and the press origin in the
    // background's own coordinates is (80 - 20, 40 - 20) = (60, 20).
    const QPointF centre(80, 40);
    sendGlassButtonMouse(scene.view(), QEvent::MouseButtonPress, centre, Qt::LeftButton);
    // Masked, because the event may set other states as well.
    EXPECT_TRUE(background->states() & LiquidGlassButtonBackground::Pressed);
    EXPECT_TRUE(background->pressed());
    EXPECT_EQ(background->preset(), LiquidGlass::Tinted);
    EXPECT_EQ(background->tintColor(), QColor(255, 0, 0));
    EXPECT_EQ(background->pressOrigin(), QPointF(60, 20));

    sendGlassButtonMouse(scene.view(), QEvent::MouseButtonRelease, centre, Qt::NoButton);
    EXPECT_EQ(scene.root()->property("clicks").toInt(), 1);
    EXPECT_FALSE(background->pressed());
    // Checked now: selected.
    EXPECT_EQ(background->states() & LiquidGlassButtonBackground::Selected, LiquidGlassButtonBackground::Selected);
    EXPECT_EQ(background->preset(), LiquidGlass::Pill);

    // A disabled button without a style function keeps the item's own preset.
    auto *plain = qobject_cast<LiquidGlassButtonBackground *>(scene.find("plainBackground"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->states(), LiquidGlassButtonBackground::Disabled);
    EXPECT_EQ(plain->preset(), LiquidGlass::Menu);
    EXPECT_EQ(plain->style(), LiquidGlassStyle::menu(ThemeController::instance().theme().colorScheme));
}

TEST(LiquidGlassButton, AStyleFunctionFromCppAndAnExplicitControl)
{
    QmlScene scene(glassButtonScene, QSize(200, 120));
    ASSERT_TRUE(scene.ok());
    auto *plain = qobject_cast<QQuickItem *>(scene.find("plain"));
    auto *background = qobject_cast<LiquidGlassButtonBackground *>(scene.find("plainBackground"));
    ASSERT_NE(background, nullptr);
    std::vector<InteractionStates> asked;
    // The blur tells which states reached the function: 1 for disabled, 9 for anything else. Just
    // the last set asked for is checked, since the function may be called more than once.
    background->setStyleFunction([&asked](InteractionStates states) {
        asked.push_back(states);
        LiquidGlassStyle style;
        style.blur = (states & StateDisabled) != 0 ? 1 : 9;
        return style;
    });
    EXPECT_EQ(background->style().blur, 1);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), StateDisabled);

    plain->setEnabled(true);
    EXPECT_EQ(background->states(), 0);
    EXPECT_EQ(background->style().blur, 9);

    // Another control: the states follow it, no longer the parent.
    auto *button = qobject_cast<QQuickItem *>(scene.find("button"));
    // Checked before the background is attached, so the states have to be read from the new
    // control on attaching, not just on its next change.
    button->setProperty("checked", true);
    background->setControl(button);
    EXPECT_EQ(background->states(), LiquidGlassButtonBackground::Selected);
    plain->setEnabled(false);
    EXPECT_EQ(background->states(), LiquidGlassButtonBackground::Selected);

    // Without the function the preset is back.
    background->setStyleFunction(nullptr);
    EXPECT_EQ(background->style(), LiquidGlassStyle::menu(ThemeController::instance().theme().colorScheme));
    EXPECT_EQ(LiquidGlassButtonBackground::statesOf(nullptr), 0);
}

// The glass button style as a value: transparent in every state, its glass
// builder carried through copies and merges, equal only to styles holding
// the same builder.
TEST(LiquidGlassButton, TheButtonStyleValue)
{
    const auto styleOf = [](InteractionStates states) {
        LiquidGlassStyle style;
        style.blur = (states & StatePressed) != 0 ? 4 : 2;
        return style;
    };
    const ButtonStyle glass = LiquidGlass::buttonStyle(styleOf);
    ASSERT_TRUE(glass.backgroundColor.has_value());
    // No state, single states, a pair and all of them at once, to show that none of these brings a
    // fill over the glass.
    const InteractionStates sets[] = {0, StateHovered, StateFocused, StatePressed, StateSelected | StatePressed,
        StateDisabled, StateHovered | StateFocused | StatePressed | StateSelected | StateDisabled};
    for (const InteractionStates states : sets)
        EXPECT_EQ(glass.backgroundColor->resolve(states), QColor(Qt::transparent)) << int(states);
    EXPECT_FALSE(glass.foregroundColor || glass.overlayColor || glass.shape || glass.side);
    // The style holds its builder through a base type, so the cast is needed to ask it for a glass
    // style.
    const auto *builder = dynamic_cast<const LiquidGlassButtonBuilder *>(glass.backgroundBuilder.get());
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->styleOf(StatePressed).blur, 4);
    EXPECT_EQ(builder->styleOf(StateHovered).blur, 2);

    const ButtonStyle copy = glass;
    EXPECT_EQ(copy, glass);
    // A second builder from the same lambda is a different one: equality goes by the builder
    // object, not by the styles it would return.
    EXPECT_NE(LiquidGlass::buttonStyle(styleOf), glass);
    EXPECT_NE(ButtonStyle{}, glass);

    // A feedback style merged over the glass keeps its own overlay and takes
    // the transparent background and the glass; the other way round the
    // glass's settings win where both have one.
    ButtonStyle feedback;
    feedback.overlayColor = StateProperty<QColor>::all(QColor(1, 2, 3));
    feedback.backgroundColor = StateProperty<QColor>::all(QColor(Qt::red));
    ButtonStyle feedbackOnly;
    feedbackOnly.overlayColor = feedback.overlayColor;
    // merge() keeps what the receiver has set and fills its gaps from the argument. Here the
    // receiver has just an overlay; in the second merge both have a background, and the receiver's
    // transparent one wins over red.
    const ButtonStyle merged = feedbackOnly.merge(glass);
    EXPECT_EQ(merged.overlayColor, feedback.overlayColor);
    EXPECT_EQ(merged.backgroundColor, glass.backgroundColor);
    EXPECT_EQ(merged.backgroundBuilder, glass.backgroundBuilder);
    const ButtonStyle under = glass.merge(feedback);
    EXPECT_EQ(under.backgroundColor, glass.backgroundColor);
    EXPECT_EQ(under.overlayColor, feedback.overlayColor);
    EXPECT_EQ(feedback.merge(ButtonStyle{}).backgroundBuilder, nullptr);
}

// The background item takes a button style: from C++ or as an opaque value
// passed through QML, its glass styles the pane by the button's states; a
// style without glass leaves the item to its own preset.
TEST(LiquidGlassButton, TheBackgroundTakesAButtonStyle)
{
    QmlScene scene(glassButtonScene, QSize(200, 120));
    ASSERT_TRUE(scene.ok());
    auto *plain = qobject_cast<QQuickItem *>(scene.find("plain"));
    auto *background = qobject_cast<LiquidGlassButtonBackground *>(scene.find("plainBackground"));
    ASSERT_NE(background, nullptr);
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    const ButtonStyle glass = LiquidGlass::buttonStyle([&scheme](InteractionStates states) {
        return (states & StateDisabled) != 0 ? LiquidGlassStyle::regular(scheme)
                                             : LiquidGlassStyle::tinted(scheme, scheme.primary());
    });

    // Set through the meta-object, by property name, while the button is still disabled: the glass
    // answers with the regular style.
    background->setProperty("buttonStyle", QVariant::fromValue(glass));
    ASSERT_TRUE(background->buttonStyle().has_value());
    EXPECT_EQ(*background->buttonStyle(), glass);
    EXPECT_EQ(background->property("buttonStyle").value<ButtonStyle>(), glass);
    EXPECT_EQ(background->style(), LiquidGlassStyle::regular(scheme));
    plain->setEnabled(true);
    EXPECT_EQ(background->style(), LiquidGlassStyle::tinted(scheme, scheme.primary()));
    EXPECT_FALSE(background->pressed());

    // A plain style (no glass) hands the pane back to the preset.
    ButtonStyle plainStyle;
    // No background builder is set here, so there is nothing to style the pane with.
    plainStyle.overlayColor = StateProperty<QColor>::all(QColor(Qt::red));
    background->setButtonStyle(plainStyle);
    EXPECT_EQ(background->style(), LiquidGlassStyle::menu(scheme));
    background->setButtonStyle(glass);
    EXPECT_EQ(background->style(), LiquidGlassStyle::tinted(scheme, scheme.primary()));
    // A value of another type counts as no button style, and the Menu preset applies again.
    background->setProperty("buttonStyle", QVariant(42));
    EXPECT_FALSE(background->buttonStyle().has_value());
    EXPECT_EQ(background->style(), LiquidGlassStyle::menu(scheme));
}

// QML hands a button style made in C++ on as an opaque value.
TEST(LiquidGlassButton, QmlPassesAButtonStyleOn)
{
    QmlScene scene(R"(
import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
Item {
    property var glassStyle
    T.Button {
        width: 120; height: 40
        background: LiquidGlassButtonBackground { objectName: "background"; buttonStyle: glassStyle }
    }
}
)",
        QSize(200, 120));
    ASSERT_TRUE(scene.ok());
    auto *background = qobject_cast<LiquidGlassButtonBackground *>(scene.find("background"));
    ASSERT_NE(background, nullptr);
    // The root property starts undefined, which reads as no button style.
    EXPECT_FALSE(background->buttonStyle().has_value());
    LiquidGlassStyle blurred;
    blurred.blur = 7;
    const ButtonStyle glass = LiquidGlass::buttonStyle([blurred](InteractionStates) { return blurred; });
    // The binding carries the value on at once; an invalid variant later clears it, and the pane
    // falls back to the regular preset, as this scene names none.
    scene.root()->setProperty("glassStyle", QVariant::fromValue(glass));
    ASSERT_TRUE(background->buttonStyle().has_value());
    EXPECT_EQ(*background->buttonStyle(), glass);
    EXPECT_EQ(background->style(), blurred);
    scene.root()->setProperty("glassStyle", QVariant());
    EXPECT_FALSE(background->buttonStyle().has_value());
    EXPECT_EQ(background->style(), LiquidGlassStyle::regular(ThemeController::instance().theme().colorScheme));
}
