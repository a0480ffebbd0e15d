#include "providers/seams/system_dns_coordinator.h"

namespace tovrin {

const Provider<SystemDnsCoordinator *> systemDnsCoordinatorProvider(
    QStringLiteral("systemDnsCoordinatorProvider"), [](Ref &) -> SystemDnsCoordinator * { return nullptr; });

} // namespace tovrin
