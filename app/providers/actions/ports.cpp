#include "providers/actions/ports.h"

#include "providers/actions/clash_providers_action.h"
#include "providers/actions/core_action.h"

namespace tovrin {

QCoro::Task<void> ProxiesActionPort::updateGroups()
{
    co_return;
}

QCoro::Task<ClashProvider> ClashProvidersActionPort::prepare(ClashProvider provider)
{
    co_return provider;
}

QCoro::Task<void> ClashProvidersActionPort::applyIfReferenced(ProviderKind, QSet<QString>, bool)
{
    co_return;
}

QCoro::Task<bool> CoreActionPort::restartCore()
{
    co_return false;
}

namespace {

// The ports' own defaults, until each action serves its port.
ProxiesActionPort idleProxiesAction;

} // namespace

const Provider<ProxiesActionPort *> proxiesActionPortProvider(
    QStringLiteral("proxiesActionPortProvider"), [](Ref &) -> ProxiesActionPort * { return &idleProxiesAction; });
const Provider<ClashProvidersActionPort *> clashProvidersActionPortProvider(
    QStringLiteral("clashProvidersActionPortProvider"),
    [](Ref &ref) -> ClashProvidersActionPort * { return &ref.notifier(clashProvidersActionProvider); });
const Provider<CoreActionPort *> coreActionPortProvider(QStringLiteral("coreActionPortProvider"),
    [](Ref &ref) -> CoreActionPort * { return &ref.notifier(coreActionProvider); });

} // namespace tovrin
