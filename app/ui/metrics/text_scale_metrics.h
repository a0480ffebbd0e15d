#pragma once

// Paddings that follow the text scale down a little but never grow with it:
// a large text scale needs the room for the text, not for the gaps.

#include <QMarginsF>

namespace tovrin::TextScaleMetrics {

/// The damped text scale: 1 + (s - 1) x 0.5 for the text scale s.
[[nodiscard]] double adaptiveScaleOf(double textScale);
/// n x min(damped scale, 1).
[[nodiscard]] double mAp(double n, double textScale);
/// 16 on every side, scaled as mAp.
[[nodiscard]] QMarginsF baseInfoEdgeInsetsOf(double textScale);
/// Left 16, top 24, right 16, bottom 8, scaled as mAp.
[[nodiscard]] QMarginsF listHeaderPaddingOf(double textScale);

} // namespace tovrin::TextScaleMetrics
