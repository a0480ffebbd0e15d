/*
 * Hands out the build's version macro, a string literal, as a QString.
 */
#include "base/app_version.h"

#include "tovrin_version.h"

namespace tovrin {

QString appVersion()
{
    return QStringLiteral(TOVRIN_VERSION);
}

} // namespace tovrin
