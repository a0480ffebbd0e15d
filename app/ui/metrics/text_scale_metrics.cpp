/*
 * Halves the text scale's distance from 1 and shrinks paddings by it: scale 0.8 gives 0.9, so 16
 * becomes 14.4, while 1.5 gives 1.25, capped to 1.
 */
#include "ui/metrics/text_scale_metrics.h"

#include <algorithm>

namespace tovrin::TextScaleMetrics {

double adaptiveScaleOf(double textScale)
{
    return 1 + (textScale - 1) * 0.5;
}

double mAp(double n, double textScale)
{
    return n * std::min(adaptiveScaleOf(textScale), 1.0);
}

QMarginsF baseInfoEdgeInsetsOf(double textScale)
{
    const double side = mAp(16, textScale);
    return {side, side, side, side};
}

QMarginsF listHeaderPaddingOf(double textScale)
{
    return {mAp(16, textScale), mAp(24, textScale), mAp(16, textScale), mAp(8, textScale)};
}

} // namespace tovrin::TextScaleMetrics
