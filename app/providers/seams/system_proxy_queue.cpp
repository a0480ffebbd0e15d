/*
 * Defines a provider that yields null by default, so its users must check.
 */
#include "providers/seams/system_proxy_queue.h"

namespace tovrin {

const Provider<SystemProxyQueue *> systemProxyQueueProvider(
    QStringLiteral("systemProxyQueueProvider"), [](Ref &) -> SystemProxyQueue * { return nullptr; });

} // namespace tovrin
