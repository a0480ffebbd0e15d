#pragma once

#include "common/system/system_proxy_queue.h"
#include "state/provider_container.h"

namespace tovrin {

/// The process-wide `systemProxyQueue` over the platform's system-proxy
/// facade: none while there is no facade (as on this platform so far).
extern const Provider<SystemProxyQueue *> systemProxyQueueProvider;

} // namespace tovrin
