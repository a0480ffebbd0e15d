/*
 * Keeps a glass pane in step with a button known only by its property names. follow() picks the
 * button and ties the notify signals it finds to refresh(), which stores the state bits in
 * states_, sets the press glow and ends in applyStyle(). Style setters go straight to
 * applyStyle(), which works from the bits last stored. A function set from C++ takes precedence
 * over the QML one.
 */
#include "ui/liquid_glass/liquid_glass_button.h"

#include "ui/theme/theme_controller.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlContext>

#include <algorithm>

namespace tovrin {

namespace {

// The button properties a state bit is read from; a control without one of
// them simply never has that state.
struct GlassButtonStateSource {
    const char *property;
    InteractionStates state;
    // The value at which the bit stays unset: for enabled it is true, so a disabled button gives
    // false != true and sets StateDisabled.
    bool whenFalse;
};

// StateDragged and StateError have no row, so statesOf() never reports them.
constexpr GlassButtonStateSource glassButtonStateSources[] = {
    {"hovered", StateHovered, false},
    {"activeFocus", StateFocused, false},
    {"pressed", StatePressed, false},
    {"checked", StateSelected, false},
    {"enabled", StateDisabled, true},
};

// Where the button was last pressed, in its own coordinates; the glow
// starts there.
constexpr const char *glassButtonPressPosition[] = {"pressX", "pressY"};

} // namespace

ButtonStyle LiquidGlass::buttonStyle(std::function<LiquidGlassStyle(InteractionStates)> styleOf)
{
    ButtonStyle style;
    style.backgroundColor = StateProperty<QColor>::all(QColor(Qt::transparent));
    style.backgroundBuilder = std::make_shared<const LiquidGlassButtonBuilder>(std::move(styleOf));
    return style;
}

LiquidGlassButtonBackground::LiquidGlassButtonBackground(QQuickItem *parent)
    : LiquidGlass(parent)
{
    // The pane holds the style returned by the last call, so a new theme reaches it only through
    // another one. The QML function is not called from here.
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, [this] {
        if (function_)
            applyStyle();
    });
}

void LiquidGlassButtonBackground::setControl(QQuickItem *control)
{
    if (control == control_)
        return;
    control_ = control;
    emit controlChanged();
    follow();
}

void LiquidGlassButtonBackground::setStyleOf(const QJSValue &styleOf)
{
    if (styleOf.strictlyEquals(styleOf_))
        return;
    styleOf_ = styleOf;
    emit styleOfChanged();
    applyStyle();
}

void LiquidGlassButtonBackground::setStyleFunction(StyleFunction function)
{
    function_ = std::move(function);
    // A style set from C++ hides the preset, so dropping the function must also clear what it last
    // returned, or the pane would ignore styleOf.
    if (!function_)
        setStyle(std::nullopt);
    applyStyle();
}

void LiquidGlassButtonBackground::setButtonStyle(std::optional<ButtonStyle> style)
{
    if (style == buttonStyle_)
        return;
    buttonStyle_ = std::move(style);
    // Another kind of builder, or none, gives null here and so clears the function, even one set
    // directly through setStyleFunction().
    const auto *glass = buttonStyle_
        ? dynamic_cast<const LiquidGlassButtonBuilder *>(buttonStyle_->backgroundBuilder.get())
        : nullptr;
    setStyleFunction(glass ? glass->styleOf : StyleFunction{});
    emit buttonStyleChanged();
}

QVariant LiquidGlassButtonBackground::buttonStyleValue() const
{
    return buttonStyle_ ? QVariant::fromValue(*buttonStyle_) : QVariant();
}

void LiquidGlassButtonBackground::setButtonStyleValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<ButtonStyle>())
        setButtonStyle(value.value<ButtonStyle>());
    else
        setButtonStyle(std::nullopt);
}

InteractionStates LiquidGlassButtonBackground::statesOf(const QObject *control)
{
    InteractionStates states = 0;
    if (!control)
        return states;
    for (const GlassButtonStateSource &source : glassButtonStateSources) {
        // A missing property yields an invalid QVariant; without the validity check, a control
        // lacking enabled would read as false and count as disabled.
        const QVariant value = control->property(source.property);
        if (value.isValid() && value.toBool() != source.whenFalse)
            states |= source.state;
    }
    return states;
}

void LiquidGlassButtonBackground::itemChange(ItemChange change, const ItemChangeData &value)
{
    LiquidGlass::itemChange(change, value);
    if (change == ItemParentHasChanged && !control_)
        follow();
}

void LiquidGlassButtonBackground::componentComplete()
{
    LiquidGlass::componentComplete();
    // applyStyle() holds back the QML function until the base call above has marked the component
    // complete, so this gives it its first chance to run.
    follow();
}

QQuickItem *LiquidGlassButtonBackground::followed() const
{
    return control_ ? control_.data() : parentItem();
}

void LiquidGlassButtonBackground::follow()
{
    QObject *control = followed();
    if (control == followed_ && !connections_.empty()) {
        refresh();
        return;
    }
    for (const QMetaObject::Connection &connection : connections_)
        disconnect(connection);
    connections_.clear();
    followed_ = control;
    if (control) {
        const QMetaObject *meta = control->metaObject();
        // The signals are known only at run time, so connect() needs the slot as a QMetaMethod
        // too. It is looked up by text: renaming refresh() without changing the string would still
        // compile but stop the updates.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfMethod("refresh()"));
        for (const GlassButtonStateSource &source : glassButtonStateSources) {
            const int index = meta->indexOfProperty(source.property);
            if (index < 0)
                continue;
            const QMetaProperty property = meta->property(index);
            if (property.hasNotifySignal())
                connections_.push_back(connect(control, property.notifySignal(), this, slot));
        }
        for (const char *name : glassButtonPressPosition) {
            const int index = meta->indexOfProperty(name);
            if (index >= 0 && meta->property(index).hasNotifySignal())
                connections_.push_back(connect(control, meta->property(index).notifySignal(), this, slot));
        }
    }
    refresh();
}

void LiquidGlassButtonBackground::refresh()
{
    const InteractionStates states = statesOf(followed_);
    if (states != states_) {
        states_ = states;
        emit statesChanged();
    }
    setPressed((states & StatePressed) != 0);
    auto *control = qobject_cast<QQuickItem *>(followed_.data());
    // The origin is set only while pressed, so a release leaves it in place as the glow fades. For
    // a pane inset by 4 at the left and top, a press at (10, 10) on the button maps to (6, 6).
    if ((states & StatePressed) != 0 && control) {
        const QVariant x = control->property(glassButtonPressPosition[0]);
        const QVariant y = control->property(glassButtonPressPosition[1]);
        if (x.isValid() && y.isValid())
            notePointerAt(mapFromItem(control, QPointF(x.toDouble(), y.toDouble())));
    }
    // Runs even when the bits are unchanged, as on a pressX change, so the style function may be
    // called many times during one press.
    applyStyle();
}

void LiquidGlassButtonBackground::applyStyle()
{
    if (function_) {
        setStyle(function_(states_));
        return;
    }
    // QML's function is called only while its context lives: before the
    // component is complete and while the scene is torn down, the names it
    // reads may be gone.
    const QQmlContext *context = qmlContext(this);
    if (!styleOf_.isCallable() || !isComponentComplete() || !context || !context->isValid())
        return;
    const QJSValue result = styleOf_.call({QJSValue(int(states_))});
    if (result.isError()) {
        qWarning("LiquidGlassButtonBackground: styleOf failed: %s ", qPrintable(result.toString()));
        return;
    }
    // A number outside the presets is read as the nearest one.
    auto presetOf = [](const QJSValue &value) { return static_cast<Preset>(std::clamp(value.toInt(), 0, int(Alert))); };
    // Alert is 4, so a returned 7 becomes Alert and -1 becomes Regular. A result that is neither
    // number nor object, such as undefined, changes nothing.
    if (result.isNumber()) {
        setPreset(presetOf(result));
    } else if (result.isObject()) {
        // Each key is optional: an object with only tintColor keeps the current preset.
        if (result.hasProperty(QStringLiteral("preset")))
            setPreset(presetOf(result.property(QStringLiteral("preset"))));
        if (result.hasProperty(QStringLiteral("tintColor")))
            setTintColor(result.property(QStringLiteral("tintColor")).toVariant().value<QColor>());
    }
}

} // namespace tovrin
