#include "providers/actions/ports.h"

namespace tovrin {

QCoro::Task<void> ProxiesActionPort::updateGroups()
{
    co_return;
}

QCoro::Task<ClashProvider> ClashProvidersActionPort::prepare(ClashProvider provider)
{
    co_return provider;
}

QCoro::Task<bool> CoreActionPort::restartCore()
{
    co_return false;
}

namespace {

// The ports' own defaults, until each action serves its port.
ProxiesActionPort idleProxiesAction;
ClashProvidersActionPort idleClashProvidersAction;
CoreActionPort idleCoreAction;

} // namespace

const Provider<ProxiesActionPort *> proxiesActionPortProvider(
    QStringLiteral("proxiesActionPortProvider"), [](Ref &) -> ProxiesActionPort * { return &idleProxiesAction; });
const Provider<ClashProvidersActionPort *> clashProvidersActionPortProvider(
    QStringLiteral("clashProvidersActionPortProvider"),
    [](Ref &) -> ClashProvidersActionPort * { return &idleClashProvidersAction; });
const Provider<CoreActionPort *> coreActionPortProvider(
    QStringLiteral("coreActionPortProvider"), [](Ref &) -> CoreActionPort * { return &idleCoreAction; });

} // namespace tovrin
