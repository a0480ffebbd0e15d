#pragma once

// Sizes of the small controls: the caption chip and the icon buttons under
// the compact icon-button theme.

#include <QMarginsF>

namespace tovrin {

struct CommonChipMetrics {
    static constexpr double crossSize = 14;
    static constexpr double spacing = 4;
    static constexpr double radius = 8;
    /// Left 8, top 3, right 6, bottom 3: the cross sits closer to the edge.
    [[nodiscard]] static QMarginsF insets() { return {8, 3, 6, 3}; }
};

namespace CommonMinIconButtonTheme {
/// 20 × the damped text scale: compact icons still follow the text.
[[nodiscard]] double iconSizeOf(double textScale);
/// Padding 4 left and right, none at top and bottom.
[[nodiscard]] QMarginsF paddingOf();
} // namespace CommonMinIconButtonTheme

} // namespace tovrin
