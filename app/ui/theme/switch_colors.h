#pragma once

#include "ui/color/color_scheme.h"

#include <QColor>

namespace tovrin {

/// @brief The colours of the kit's switch in one scheme.
struct SwitchColors {
    QColor trackOn;
    QColor trackOff;
    QColor handleOn;
    QColor handleOff;
    /// The off track's border.
    QColor outlineOff;

    bool operator==(const SwitchColors &) const = default;
};

/// The WCAG contrast ratio of two opaque colours, 1 to 21.
[[nodiscard]] double contrastRatio(const QColor &a, const QColor &b);

/// The least contrast between an "on" and an "off" track: on and off must
/// differ by more than the knob's place.
inline constexpr double minimumSwitchTrackContrast = 3.0;

/// The switch of a scheme: on, the primary colour with the on-primary knob;
/// off, the highest container with the outline's knob and border. Where the
/// primary colour sits too close to the off track (a dark scheme's primary
/// at tone 50 on a tone-22 container), the on track moves away from the off
/// track's tone, step by step, until the two differ by the least contrast.
[[nodiscard]] SwitchColors switchColors(const ColorScheme &scheme);

} // namespace tovrin
