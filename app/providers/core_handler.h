#pragma once

#include "core/core_controller.h"
#include "state/provider_container.h"

namespace tovrin {

/// The core facade for the state layer and the service client; kept alive
/// for the whole run. Tests seed it with a controller over a fake core.
extern const Provider<CoreController *> coreHandlerProvider;

} // namespace tovrin
