/*
 * Lends the object behind appPath() as a plain pointer; readers must not delete it.
 */
#include "providers/app_path.h"

namespace tovrin {

const Provider<AppPath *> appPathProvider(QStringLiteral("appPathProvider"), [](Ref &) { return &appPath(); });

} // namespace tovrin
