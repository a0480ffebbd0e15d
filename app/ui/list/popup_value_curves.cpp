/*
 * Each opacity curve first cuts its own window out of the run and then eases inside it, so
 * incoming stays 0 until t passes 0.3.
 */
#include "ui/list/popup_value_curves.h"

#include "ui/motion/curves.h"

#include <algorithm>

namespace tovrin {

double PopupValueCurves::incoming(double t)
{
    return motionCurves::easeOut(motionCurves::interval(t, 0.3, 1.0));
}

double PopupValueCurves::outgoing(double t)
{
    return motionCurves::easeIn(motionCurves::interval(t, 0.6, 1.0));
}

double PopupValueCurves::blur(double opacity)
{
    return std::max(0.0, (1 - opacity) * 4);
}

} // namespace tovrin
