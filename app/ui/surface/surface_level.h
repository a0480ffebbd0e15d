#pragma once

#include "enum/enum_table.h"
#include "ui/color/color_scheme.h"

namespace tovrin {

/// @brief The four background tiers; the order is the rank. Nested content
/// stands one tier above what surrounds it.
enum class SurfaceLevel { page, card, block, inset };
template <> struct EnumInfo<SurfaceLevel> {
    using E = SurfaceLevel;
    static constexpr std::string_view typeName = "SurfaceLevel";
    static constexpr std::array table{
        TOVRIN_MEMBER(page),
        TOVRIN_MEMBER(card),
        TOVRIN_MEMBER(block),
        TOVRIN_MEMBER(inset),
    };
};
static_assert(enumTableInOrder<SurfaceLevel>());

namespace SurfaceLevelExt {
/// The tier's colour in the scheme (an unset container reads surface).
[[nodiscard]] QColor colorOf(SurfaceLevel level, const ColorScheme &scheme);
/// One tier up; the top tier stays.
[[nodiscard]] SurfaceLevel raised(SurfaceLevel level);
} // namespace SurfaceLevelExt

} // namespace tovrin
