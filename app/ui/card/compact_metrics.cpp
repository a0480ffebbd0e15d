/*
 * Scales the compact icon from a base of 20 and gives its fixed side padding.
 */
#include "ui/card/compact_metrics.h"

#include "ui/metrics/text_scale_metrics.h"

namespace tovrin::CommonMinIconButtonTheme {

double iconSizeOf(double textScale)
{
    return 20 * TextScaleMetrics::adaptiveScaleOf(textScale);
}

QMarginsF paddingOf()
{
    return {4, 0, 4, 0};
}

} // namespace tovrin::CommonMinIconButtonTheme
