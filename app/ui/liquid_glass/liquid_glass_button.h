#pragma once

// The glass button style: a Templates button's background drawn as one
// glass pane, styled from the button's state set.

#include "ui/liquid_glass/liquid_glass.h"
#include "ui/theme/state_property.h"

#include <QJSValue>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace tovrin {

/// @brief The background of `LiquidGlass::buttonStyle`: a glass pane whose
/// style is `styleOf` of the button's state set.
struct LiquidGlassButtonBuilder : ButtonBackgroundBuilder {
    explicit LiquidGlassButtonBuilder(std::function<LiquidGlassStyle(InteractionStates)> styleOf)
        : styleOf(std::move(styleOf))
    {
    }
    std::function<LiquidGlassStyle(InteractionStates)> styleOf;
};

/// @brief A button background that is a glass pane: transparent in every
/// state, no shadows, its style the function `styleOf` of the button's state
/// set, glowing while the button is pressed. The button is `control`, or the
/// parent item (a Templates button parents its background) when unset.
///
/// In QML `styleOf` is a function of the state bits (`Hovered`, `Focused`,
/// `Pressed`, `Selected`, `Disabled`) returning a preset, or an object with
/// `preset` and `tintColor`. C++ may set a function returning a whole
/// style instead, directly or as the glass builder of a `ButtonStyle`
/// (`buttonStyle`, which QML passes on as an opaque value). Without either
/// the item's own preset applies.
class LiquidGlassButtonBackground : public tovrin::LiquidGlass {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *control READ control WRITE setControl NOTIFY controlChanged)
    Q_PROPERTY(QJSValue styleOf READ styleOf WRITE setStyleOf NOTIFY styleOfChanged)
    Q_PROPERTY(QVariant buttonStyle READ buttonStyleValue WRITE setButtonStyleValue NOTIFY buttonStyleChanged)
    Q_PROPERTY(int states READ states NOTIFY statesChanged)

public:
    enum State {
        Hovered = StateHovered,
        Focused = StateFocused,
        Pressed = StatePressed,
        Dragged = StateDragged,
        Selected = StateSelected,
        Disabled = StateDisabled,
        Error = StateError,
    };
    Q_ENUM(State)

    using StyleFunction = std::function<LiquidGlassStyle(InteractionStates)>;

    explicit LiquidGlassButtonBackground(QQuickItem *parent = nullptr);

    [[nodiscard]] QQuickItem *control() const { return control_; }
    void setControl(QQuickItem *control);
    [[nodiscard]] QJSValue styleOf() const { return styleOf_; }
    void setStyleOf(const QJSValue &styleOf);
    /// The style as a function of the states, from C++ (wins over `styleOf`).
    void setStyleFunction(StyleFunction function);
    /// Takes the glass builder of a button style as the style function; a
    /// style without one (or none) leaves the item to `styleOf` or its preset.
    void setButtonStyle(std::optional<ButtonStyle> style);
    [[nodiscard]] const std::optional<ButtonStyle> &buttonStyle() const { return buttonStyle_; }
    /// The same as a QVariant holding a ButtonStyle; anything else clears it.
    [[nodiscard]] QVariant buttonStyleValue() const;
    void setButtonStyleValue(const QVariant &value);
    [[nodiscard]] int states() const { return states_; }

    /// The state set of a Templates button read from its properties:
    /// hovered, activeFocus, pressed, checked, and disabled when not enabled.
    [[nodiscard]] static InteractionStates statesOf(const QObject *control);

signals:
    void controlChanged();
    void styleOfChanged();
    void buttonStyleChanged();
    void statesChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void componentComplete() override;

private slots:
    void refresh();

private:
    [[nodiscard]] QQuickItem *followed() const;
    void follow();
    void applyStyle();

    QPointer<QQuickItem> control_;
    QPointer<QObject> followed_;
    std::vector<QMetaObject::Connection> connections_;
    QJSValue styleOf_;
    StyleFunction function_;
    std::optional<ButtonStyle> buttonStyle_;
    InteractionStates states_ = 0;
};

} // namespace tovrin
