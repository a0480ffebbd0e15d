/*
 * Carries tonal button settings from a scope to the items below it, and offers the sizing and
 * colour rules to QML as plain numbers and a map. An attached object follows the scope its tracker
 * reports, copies the settings whenever that scope changes, and emits changed when a copy differs.
 * Size and nested are copied as they are, while glass is reduced to its effective value on the
 * way. Extents and filled looks come from TonalButtonSizeExt and TonalButtonTheme.
 */
#include "ui/button/tonal_button_scope.h"

#include "ui/button/tonal_button_theme.h"
#include "ui/card/compact_metrics.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/scope/scope_tracker.h"
#include "ui/theme/theme_controller.h"

#include <algorithm>

namespace tovrin {

namespace {

bool isTonalButtonTheme(const QQuickItem *item)
{
    return qobject_cast<const TonalButtonThemeScope *>(item) != nullptr;
}

TonalButtonSize tonalSizeOf(int size)
{
    // The size arrives as a plain int, so it is brought into range before the cast: -1 gives 0 and
    // 7 gives 2.
    return static_cast<TonalButtonSize>(std::clamp(size, 0, 2));
}

} // namespace

TonalButtonThemeAttached::TonalButtonThemeAttached(QObject *attachee)
    : QObject(attachee)
{
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        tracker_ = new ScopeTracker(item, isTonalButtonTheme, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &TonalButtonThemeAttached::follow);
    }
    follow();
}

double TonalButtonThemeAttached::extent() const
{
    return TonalButtonSizeExt::extentOf(tonalSizeOf(size_));
}

double TonalButtonThemeAttached::iconSize() const
{
    return TonalButtonSizeExt::iconSizeOf(tonalSizeOf(size_));
}

void TonalButtonThemeAttached::follow()
{
    // Dropped first so that a scope no longer followed cannot trigger update.
    disconnect(scopeConnection_);
    if (tracker_ != nullptr) {
        if (auto *scope = qobject_cast<TonalButtonThemeScope *>(tracker_->scope())) {
            scopeConnection_ = connect(scope, &TonalButtonThemeScope::changed, this, &TonalButtonThemeAttached::update);
        }
    }
    update();
}

void TonalButtonThemeAttached::update()
{
    const auto *scope = tracker_ != nullptr ? qobject_cast<TonalButtonThemeScope *>(tracker_->scope()) : nullptr;
    const int size = scope != nullptr ? scope->size() : int(TonalButtonSizeQml::Bar);
    const bool nested = scope != nullptr && scope->nested();
    // While the scope is nested, toggling its glass leaves this false, so the attached object
    // emits nothing.
    const bool glass = scope != nullptr && TonalButtonTheme::glassOf(scope->nested(), scope->glass());
    const bool active = scope != nullptr;
    // The active flag is compared too: a scope left at bar, not nested and without glass gives the
    // same three other values as no scope at all, yet its arrival must be announced.
    if (active != active_ || size != size_ || nested != nested_ || glass != glass_) {
        active_ = active;
        size_ = size;
        nested_ = nested;
        glass_ = glass;
        emit changed();
    }
}

TonalButtonThemeScope::TonalButtonThemeScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void TonalButtonThemeScope::setSize(int size)
{
    // Clamped before the comparison, so setting 5 on a scope already at 2 emits nothing.
    const int next = std::clamp(size, 0, 2);
    if (next == size_) {
        return;
    }
    size_ = next;
    emit changed();
}

void TonalButtonThemeScope::setNested(bool nested)
{
    if (nested == nested_) {
        return;
    }
    nested_ = nested;
    emit changed();
}

void TonalButtonThemeScope::setGlass(bool glass)
{
    if (glass == glass_) {
        return;
    }
    glass_ = glass;
    emit changed();
}

TonalButtonThemeAttached *TonalButtonThemeScope::qmlAttachedProperties(QObject *object)
{
    return new TonalButtonThemeAttached(object);
}

double TonalButtons::extentOf(int size)
{
    return TonalButtonSizeExt::extentOf(tonalSizeOf(size));
}

double TonalButtons::iconSizeOf(int size)
{
    return TonalButtonSizeExt::iconSizeOf(tonalSizeOf(size));
}

double TonalButtons::overlayAlpha(bool focused, bool pressed, bool hovered)
{
    // The order of the tests decides when states overlap: focused and pressed gives 0.1, pressed
    // and hovered gives 0.
    if (focused) {
        return 0.1;
    }
    if (pressed) {
        return 0;
    }
    return hovered ? 0.08 : 0;
}

double TonalButtons::minIconSize(double textScale)
{
    return CommonMinIconButtonTheme::iconSizeOf(textScale);
}

QVariantMap TonalButtons::filledLook(bool nested, bool glass, bool enabled)
{
    using Pane = TonalButtonTheme::FilledLook::Pane;
    const TonalButtonTheme::FilledLook look
        = TonalButtonTheme::filledLookOf(ThemeController::instance().theme().colorScheme, nested, glass, enabled);
    // Stays -1 for a look whose pane is neither regular nor tinted.
    int pane = -1;
    if (look.pane == Pane::regular) {
        pane = LiquidGlass::Regular;
    } else if (look.pane == Pane::tinted) {
        pane = LiquidGlass::Tinted;
    }
    return {
        {QStringLiteral("background"), look.background},
        {QStringLiteral("foreground"), look.foreground},
        {QStringLiteral("pane"), pane},
        {QStringLiteral("ringStandsOff"), look.ringStandsOff},
    };
}

} // namespace tovrin
