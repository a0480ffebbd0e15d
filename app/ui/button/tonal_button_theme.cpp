/*
 * Holds the fixed sizes and colour choices of tonal buttons, and tracks which pointer holds a
 * press. The size and colour functions keep no state and work from their arguments alone.
 * PressedPointer does keep state: down claims a pointer, and up with the same id frees it.
 */
#include "ui/button/tonal_button_theme.h"

namespace tovrin {

namespace TonalButtonSizeExt {

double extentOf(TonalButtonSize size)
{
    switch (size) {
    case TonalButtonSize::bar:
        return 44;
    case TonalButtonSize::section:
        return 36;
    case TonalButtonSize::compact:
        return 32;
    }
    return 44;
}

double iconSizeOf(TonalButtonSize size)
{
    return size == TonalButtonSize::bar ? 24 : 20;
}

double spinnerSizeOf(TonalButtonSize size)
{
    return iconSizeOf(size);
}

} // namespace TonalButtonSizeExt

namespace TonalButtonTheme {

bool glassOf(bool nested, bool glass)
{
    return glass && !nested;
}

StateProperty<QColor> overlayOf(const std::optional<QColor> &base)
{
    const auto faded = [&base](double alpha) -> std::optional<QColor> {
        QColor color = *base;
        color.setAlphaF(static_cast<float>(alpha));
        return color;
    };
    StateProperty<QColor> overlay;
    // The faded helper dereferences base, so it may run only under this check; without a base the
    // pressed rule is the only one added.
    if (base) {
        overlay.rules.emplace_back(StateFocused, faded(0.1));
    }
    overlay.rules.emplace_back(StatePressed, QColor(Qt::transparent));
    if (base) {
        overlay.rules.emplace_back(StateHovered, faded(0.08));
    }
    return overlay;
}

FilledLook filledLookOf(const ColorScheme &scheme, bool nested, bool glass, bool enabled)
{
    const auto faded = [](QColor color, double alpha) {
        color.setAlphaF(static_cast<float>(alpha));
        return color;
    };
    const QColor disabledForeground = faded(scheme.onSurface(), 0.38);
    FilledLook look;
    if (nested) {
        look.background = Qt::transparent;
        look.foreground = enabled ? scheme.onSurface() : disabledForeground;
        return look;
    }
    look.ringStandsOff = true;
    if (glassOf(nested, glass)) {
        look.background = Qt::transparent;
        look.foreground = enabled ? scheme.onPrimary() : disabledForeground;
        // A disabled button on glass keeps a pane but loses the tint, and its foreground fades to
        // 0.38.
        look.pane = enabled ? FilledLook::Pane::tinted : FilledLook::Pane::regular;
        return look;
    }
    look.background = enabled ? scheme.primary() : faded(scheme.onSurface(), 0.12);
    look.foreground = enabled ? scheme.onPrimary() : disabledForeground;
    return look;
}

} // namespace TonalButtonTheme

bool PressedPointer::down(int pointerId, int buttons)
{
    // One press at a time: while pointer 1 is held, a down from pointer 2 is refused, and so is
    // its up.
    if (pointer_ || (buttons & primaryButton) == 0) {
        return false;
    }
    pointer_ = pointerId;
    return true;
}

bool PressedPointer::up(int pointerId)
{
    // An empty optional never equals an id, so an up without a claimed down returns false.
    if (pointer_ != pointerId) {
        return false;
    }
    pointer_.reset();
    return true;
}

} // namespace tovrin
