#pragma once

#include "state/provider_container.h"

namespace tovrin {

class AppPath;

/// Where the application's files live: the process-wide `appPath` unless a
/// test seeds one over its own temporary home. The actions that keep
/// downloaded files read it, so the core and they agree on one home.
extern const Provider<AppPath *> appPathProvider;

} // namespace tovrin
