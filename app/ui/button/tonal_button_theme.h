#pragma once

// The logic behind the tonal buttons: their size classes, when they stand on
// glass, their press overlay and the pointer that holds a glass group's glow.

#include "enum/enum_table.h"
#include "ui/color/color_scheme.h"
#include "ui/theme/state_property.h"

#include <QColor>

#include <optional>

namespace tovrin {

enum class TonalButtonSize {
    bar,
    section,
    compact,
};
template <> struct EnumInfo<TonalButtonSize> {
    using E = TonalButtonSize;
    static constexpr std::string_view typeName = "TonalButtonSize";
    static constexpr std::array table{
        TOVRIN_MEMBER(bar),
        TOVRIN_MEMBER(section),
        TOVRIN_MEMBER(compact),
    };
};
static_assert(enumTableInOrder<TonalButtonSize>());

namespace TonalButtonSizeExt {
/// The side of an icon button and the least width and height of a filled one.
[[nodiscard]] double extentOf(TonalButtonSize size);
[[nodiscard]] double iconSizeOf(TonalButtonSize size);
/// A spinner standing in for a button's icon takes the icon's size.
[[nodiscard]] double spinnerSizeOf(TonalButtonSize size);
} // namespace TonalButtonSizeExt

namespace TonalButtonTheme {
/// Buttons on a backing drawn around them stay transparent, so they never
/// stand on glass of their own.
[[nodiscard]] bool glassOf(bool nested, bool glass);
/// Focused: base at 0.1; pressed: transparent (the elastic press is the
/// feedback); hovered: base at 0.08. Without a base, focus and hover are
/// left to the button's standard overlay.
[[nodiscard]] StateProperty<QColor> overlayOf(const std::optional<QColor> &base);

/// How a filled button under a tonal button theme looks in one state.
struct FilledLook {
    enum class Pane { none, regular, tinted };
    QColor background;
    QColor foreground;
    /// The glass pane it stands on: tinted with primary while enabled,
    /// regular when disabled; none off glass.
    Pane pane = Pane::none;
    /// The focus ring stands 1 px off the outline unless a backing around
    /// the button is its outline.
    bool ringStandsOff = false;
    bool operator==(const FilledLook &) const = default;
};
/// Nested: transparent with onSurface (38 % when disabled) over the backing;
/// on glass: transparent on its pane with onPrimary; otherwise the standard
/// filled button: primary with onPrimary, and the standard disabled look
/// (onSurface at 12 % behind onSurface at 38 %).
[[nodiscard]] FilledLook filledLookOf(const ColorScheme &scheme, bool nested, bool glass, bool enabled);
} // namespace TonalButtonTheme

/// @brief The pointer whose primary-button press holds a glass group's
/// glow; other pointers neither take it nor end it.
class PressedPointer {
public:
    static constexpr int primaryButton = 1;

    /// Returns whether the glow changed.
    bool down(int pointerId, int buttons);
    bool up(int pointerId);
    [[nodiscard]] bool pressed() const { return pointer_.has_value(); }
    [[nodiscard]] std::optional<int> pointer() const { return pointer_; }

private:
    std::optional<int> pointer_;
};

} // namespace tovrin
