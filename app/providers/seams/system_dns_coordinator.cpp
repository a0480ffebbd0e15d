/*
 * Supplies sync and resync bodies that finish without doing anything, and a provider whose null
 * result callers must check for.
 */
#include "providers/seams/system_dns_coordinator.h"

namespace tovrin {

QCoro::Task<void> SystemDnsCoordinator::sync(bool)
{
    co_return;
}

QCoro::Task<void> SystemDnsCoordinator::resync()
{
    co_return;
}

const Provider<SystemDnsCoordinator *> systemDnsCoordinatorProvider(
    QStringLiteral("systemDnsCoordinatorProvider"), [](Ref &) -> SystemDnsCoordinator * { return nullptr; });

} // namespace tovrin
