/*
 * Exposes the process-wide path object as a provider, without owning it.
 */
#include "providers/paths.h"

#include "common/files/app_path.h"

namespace tovrin {

const Provider<AppPath *> appPathProvider(QStringLiteral("appPathProvider"), [](Ref &) { return &appPath(); });

} // namespace tovrin
