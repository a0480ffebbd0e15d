#pragma once

// The logic behind the tonal buttons: their size classes, when they stand on
// glass, their press overlay and the pointer that holds a glass group's glow.

#include "enum/enum_table.h"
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
