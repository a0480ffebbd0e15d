#pragma once

#include "common/files/app_path.h"
#include "state/provider_container.h"

namespace tovrin {

/// Where the actions find the home directory's files: the process-wide
/// layout unless a test seeds one over its own home.
extern const Provider<AppPath *> appPathProvider;

} // namespace tovrin
