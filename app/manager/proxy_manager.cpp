#include "manager/proxy_manager.h"

#include "providers/seams/system_proxy_queue.h"
#include "providers/state/tray.h"

namespace tovrin {

ProxyManager::ProxyManager(ProviderContainer &container, QObject *parent)
    : QObject(parent)
{
    ListenOptions options;
    options.fireImmediately = true;
    subscription_ = container.listen(
        proxyStateProvider,
        [&container](const std::optional<ProxyState> &previous, const ProxyState &next) {
            if (previous == next) {
                return;
            }
            if (SystemProxyQueue *const queue = container.read(systemProxyQueueProvider)) {
                (void)queue->apply(next);
            }
        },
        std::move(options));
}

} // namespace tovrin
