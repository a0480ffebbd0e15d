/*
 * Holds the default bodies of the action ports and the providers that connect the ports to the
 * real actions. Three providers hand out the action object itself through its port base class. The
 * setup action is reached through an adapter, which the provider's state keeps alive.
 */
#include "providers/actions/ports.h"

#include "providers/actions/clash_providers_action.h"
#include "providers/actions/core_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"

#include <memory>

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

QCoro::Task<void> SetupActionPort::setRunning(bool)
{
    co_return;
}

QCoro::Task<bool> CoreActionPort::restartCore()
{
    // False tells the caller that no restart was completed.
    co_return false;
}

namespace {

/// The setup action behind the port the actions above it use.
class SetupActionAdapter final : public SetupActionPort {
public:
    explicit SetupActionAdapter(SetupAction &action)
        : action_(action)
    {
    }
    void applyProfileDebounce(bool force) override { action_.applyProfileDebounce(force); }
    QCoro::Task<void> setRunning(bool running) override
    {
        // The port's setRunning returns nothing, so the action's bool answer is dropped here; an
        // exception still reaches the caller through the co_await.
        QCoro::Task<bool> setting = action_.setRunning(running);
        co_await std::move(setting);
    }

private:
    SetupAction &action_;
};

} // namespace

const Provider<ProxiesActionPort *> proxiesActionPortProvider(QStringLiteral("proxiesActionPortProvider"),
    [](Ref &ref) -> ProxiesActionPort * { return &ref.notifier(proxiesActionProvider); });
const Provider<ClashProvidersActionPort *> clashProvidersActionPortProvider(
    QStringLiteral("clashProvidersActionPortProvider"),
    [](Ref &ref) -> ClashProvidersActionPort * { return &ref.notifier(clashProvidersActionProvider); });
const Provider<CoreActionPort *> coreActionPortProvider(QStringLiteral("coreActionPortProvider"),
    [](Ref &ref) -> CoreActionPort * { return &ref.notifier(coreActionProvider); });
const Provider<SetupActionPort *> setupActionPortProvider(
    QStringLiteral("setupActionPortProvider"), [](Ref &ref) -> SetupActionPort * {
        // Only a raw pointer is returned, so something must own the adapter. The empty dispose
        // callback does so by capturing the shared pointer; without it the adapter would be
        // destroyed on return and the pointer would dangle.
        auto adapter = std::make_shared<SetupActionAdapter>(ref.notifier(setupActionProvider));
        // Lives as long as the provider's state.
        ref.onDispose([adapter] {});
        return adapter.get();
    });

} // namespace tovrin
