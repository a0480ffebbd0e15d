/*
 * Holds one process-wide reduced-motion flag that C++ and QML share. It starts from the
 * environment, and later changes go through the setter, which signals only real changes.
 */
#include "ui/env/motion.h"

#include <QJSEngine>

namespace tovrin {

Motion::Motion()
    : reduced_(qEnvironmentVariableIntValue("TOVRIN_REDUCED_MOTION") == 1)
{
}

bool Motion::setFromEnvironment()
{
    return qEnvironmentVariableIsSet("TOVRIN_REDUCED_MOTION");
}

Motion &Motion::instance()
{
    static Motion *motion = new Motion();
    return *motion;
}

Motion *Motion::create(QQmlEngine *, QJSEngine *)
{
    Motion *motion = &instance();
    // The engine would otherwise own and delete an object that C++ still uses.
    QJSEngine::setObjectOwnership(motion, QJSEngine::CppOwnership);
    return motion;
}

void Motion::setReducedMotion(bool reduced)
{
    if (reduced == reduced_) {
        return;
    }
    reduced_ = reduced;
    emit reducedMotionChanged();
}

} // namespace tovrin
