/*
 * Defines the colour roles once, as a macro list, and builds from it the enum, the storage index
 * and one accessor per role. A ColorScheme stores an optional colour for each role; raw() shows
 * what is stored, while color() and the named accessors fill gaps from related roles. Schemes are
 * plain values: with() returns a changed copy, and equality compares the stored content.
 * ElevatedColorScheme wraps an optional second scheme, so a theme can carry one or none.
 */
#pragma once

#include "enum/enum.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace tovrin {

// X-macro of every role, in the toolkit's order, so the enum, the names and
// the accessors can't drift apart.
#define TOVRIN_COLOR_ROLES(X)                                                                                          \
    X(primary)                                                                                                         \
    X(onPrimary)                                                                                                       \
    X(primaryContainer)                                                                                                \
    X(onPrimaryContainer)                                                                                              \
    X(primaryFixed)                                                                                                    \
    X(primaryFixedDim)                                                                                                 \
    X(onPrimaryFixed)                                                                                                  \
    X(onPrimaryFixedVariant)                                                                                           \
    X(secondary)                                                                                                       \
    X(onSecondary)                                                                                                     \
    X(secondaryContainer)                                                                                              \
    X(onSecondaryContainer)                                                                                            \
    X(secondaryFixed)                                                                                                  \
    X(secondaryFixedDim)                                                                                               \
    X(onSecondaryFixed)                                                                                                \
    X(onSecondaryFixedVariant)                                                                                         \
    X(tertiary)                                                                                                        \
    X(onTertiary)                                                                                                      \
    X(tertiaryContainer)                                                                                               \
    X(onTertiaryContainer)                                                                                             \
    X(tertiaryFixed)                                                                                                   \
    X(tertiaryFixedDim)                                                                                                \
    X(onTertiaryFixed)                                                                                                 \
    X(onTertiaryFixedVariant)                                                                                          \
    X(error)                                                                                                           \
    X(onError)                                                                                                         \
    X(errorContainer)                                                                                                  \
    X(onErrorContainer)                                                                                                \
    X(surface)                                                                                                         \
    X(onSurface)                                                                                                       \
    X(surfaceDim)                                                                                                      \
    X(surfaceBright)                                                                                                   \
    X(surfaceContainerLowest)                                                                                          \
    X(surfaceContainerLow)                                                                                             \
    X(surfaceContainer)                                                                                                \
    X(surfaceContainerHigh)                                                                                            \
    X(surfaceContainerHighest)                                                                                         \
    X(onSurfaceVariant)                                                                                                \
    X(outline)                                                                                                         \
    X(outlineVariant)                                                                                                  \
    X(shadow)                                                                                                          \
    X(scrim)                                                                                                           \
    X(inverseSurface)                                                                                                  \
    X(onInverseSurface)                                                                                                \
    X(inversePrimary)                                                                                                  \
    X(surfaceTint)                                                                                                     \
    X(surfaceVariant)                                                                                                  \
    X(background)                                                                                                      \
    X(onBackground)

// The values run from 0 in list order and serve as indexes into ColorScheme::roles and into the
// tables behind colorRoleName() and allColorRoles(). Reordering the list moves them all together,
// but a number kept elsewhere would then mean another role.
enum class ColorRole {
#define TOVRIN_ROLE_ENUM(name) name,
    TOVRIN_COLOR_ROLES(TOVRIN_ROLE_ENUM)
#undef TOVRIN_ROLE_ENUM
};

// Counts from the last role: onBackground has index 48, which gives 49. It must therefore stay
// last in the list. A role added after it would not be counted, and the name and role tables,
// sized by this constant, would get more initialisers than they hold and fail to compile. A new
// role belongs anywhere before it.
inline constexpr std::size_t colorRoleCount = static_cast<std::size_t>(ColorRole::onBackground) + 1;

/// The role's name as the toolkit spells it ("surfaceContainerHigh").
[[nodiscard]] QString colorRoleName(ColorRole role);
/// Every role, in declaration order.
[[nodiscard]] const std::array<ColorRole, colorRoleCount> &allColorRoles();

/// @brief A complete colour scheme: a brightness and a colour per role.
///
/// A role may be unset. Reading it then gives the toolkit's usual fallback
/// (surfaceContainerHigh reads surface, onSurfaceVariant onSurface,
/// errorContainer error, shadow and scrim black, ...), so that views never
/// have to know which roles a scheme carries.
struct ColorScheme {
    // Set on its own and not derived from the colours. Changing the surface to a dark colour
    // leaves it as it is, so whoever fills in a scheme must keep the two in step.
    Brightness brightness = Brightness::light;
    // Indexed by the numeric value of ColorRole. The empty braces leave each role unset, so a
    // default scheme reads black for every role until base roles such as primary or surface are
    // set. An unset entry differs from a transparent colour, which counts as set and stops the
    // fallback.
    std::array<std::optional<QColor>, colorRoleCount> roles{};

    // Compares what is stored, not what is read. A scheme with surfaceTint unset and one with
    // surfaceTint set to its own primary give the same colour from surfaceTint(), yet they are
    // unequal.
    bool operator==(const ColorScheme &) const = default;

    // Looks at the brightness alone, never at the tone of the surface. The scrim strengths, the
    // destructive red and toPureBlack() choose their branch by it.
    [[nodiscard]] bool isDark() const { return brightness == Brightness::dark; }
    /// The role as stored, none when unset.
    [[nodiscard]] const std::optional<QColor> &raw(ColorRole role) const
    {
        // The reference points into this scheme, so it must not outlive it; take a copy when the
        // scheme is a temporary, such as the result of with(). The index is not checked, so the
        // role has to be one of the enum's values.
        return roles[static_cast<std::size_t>(role)];
    }
    /// The role, or its fallback when unset.
    [[nodiscard]] QColor color(ColorRole role) const;
    /// A copy with the role set (none unsets it).
    [[nodiscard]] ColorScheme with(ColorRole role, std::optional<QColor> value) const;

// Makes one reader per role, named like the role, so scheme.surface() is the same as
// scheme.color(ColorRole::surface). It goes through color() and not raw(), so a caller can't tell
// from the result whether the role was set or came from a fallback. Use raw() where that matters.
#define TOVRIN_ROLE_ACCESSOR(name)                                                                                     \
    [[nodiscard]] QColor name() const                                                                                  \
    {                                                                                                                  \
        return color(ColorRole::name);                                                                                 \
    }
    // A role added to the list gets its accessor here without further work. Its fallback does not
    // follow by itself: until fallbackRoleOf() has a case for it, it reads black when unset.
    TOVRIN_COLOR_ROLES(TOVRIN_ROLE_ACCESSOR)
#undef TOVRIN_ROLE_ACCESSOR
};

/// @brief A theme extension carrying the lifted dark scheme used inside
/// sheets and popups; only dark themes carry one.
struct ElevatedColorScheme {
    // Empty means there is no lifted scheme, so a reader has to check before using it and decide
    // which scheme to take instead.
    std::optional<ColorScheme> scheme;

    // Two empty extensions are equal; an empty one never equals one that holds a scheme, even a
    // default one.
    bool operator==(const ElevatedColorScheme &) const = default;
};

} // namespace tovrin
