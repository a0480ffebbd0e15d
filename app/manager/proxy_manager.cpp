/*
 * Passes the computed proxy state on to the system proxy queue and handles starts that fail. The
 * constructor subscribes to the state, which also delivers the current value at once, and then
 * registers startFailed with the queue. A failure that still concerns the current state switches
 * the setting off and shows a notice built by systemProxyFailureText.
 */
#include "manager/proxy_manager.h"

#include "common/dialogs/dialog.h"
#include "l10n/app_localizations.h"
#include "providers/config.h"
#include "providers/seams/system_proxy_queue.h"
#include "providers/state/tray.h"

namespace tovrin {

namespace {

QString failureReasonText(const AppLocalizations &texts, const SystemProxyFailure &failure)
{
    switch (failure.reason) {
    case SystemProxyFailure::Reason::noDesktopSettings:
        return texts.systemProxyNoDesktop();
    case SystemProxyFailure::Reason::noNetworkService:
        return texts.systemProxyNoService();
    case SystemProxyFailure::Reason::notKept:
        return texts.systemProxyNotKept();
    case SystemProxyFailure::Reason::invalidPort:
        return texts.systemProxyInvalidPort();
    case SystemProxyFailure::Reason::toolFailed:
        break;
    }
    // Without an exit code the tool is reported as not run. With code 4 and the detail "denied",
    // the text is the exit message followed by " (denied)".
    if (!failure.exitCode) {
        return texts.systemProxyToolNotRun(failure.tool);
    }
    QString text = texts.systemProxyToolExit(failure.tool, *failure.exitCode);
    if (!failure.detail.isEmpty()) {
        // The tool's own words, as it wrote them.
        text += QStringLiteral(" (") + failure.detail + QLatin1Char(')');
    }
    return text;
}

} // namespace

QString systemProxyFailureText(const SystemProxyFailure &failure)
{
    const AppLocalizations &texts = currentAppLocalizations();
    return texts.systemProxyFailedTip(failureReasonText(texts, failure));
}

ProxyManager::ProxyManager(ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , container_(container)
{
    ListenOptions options;
    options.fireImmediately = true;
    subscription_ = container.listen(
        proxyStateProvider,
        [&container](const std::optional<ProxyState> &previous, const ProxyState &next) {
            // An empty previous value differs from every state, so a first call without one is
            // still applied; a repeated equal state queues nothing.
            if (previous == next) {
                return;
            }
            if (SystemProxyQueue *const queue = container.read(systemProxyQueueProvider)) {
                (void)queue->apply(next);
            }
        },
        std::move(options));
    if (SystemProxyQueue *const queue = container.read(systemProxyQueueProvider)) {
        // Kept so that the destructor clears the listener on the very queue it was set on; without
        // a queue it stays null.
        queue_ = queue;
        queue->setStartFailureListener(
            [this](const ProxyState &state, const SystemProxyFailure &failure) { startFailed(state, failure); });
    }
}

// The listener captures this, so a failure reported after the manager's end would otherwise call
// into a destroyed object. The queue must still exist here.
ProxyManager::~ProxyManager()
{
    if (queue_ != nullptr) {
        queue_->setStartFailureListener({});
    }
}

void ProxyManager::startFailed(const ProxyState &state, const SystemProxyFailure &failure)
{
    // A start the user has since overtaken (stopped, switched off, another
    // port) tells nothing about what is applied now.
    if (container_.read(proxyStateProvider) != state) {
        return;
    }
    // The switch is the record of what is set: leaving it on would show a
    // system proxy that no other application sees.
    auto &setting = container_.notifier(networkSettingProvider);
    // Works on a copy with one field changed, so the other network settings keep their current
    // values.
    NetworkProps next = setting.state();
    next.systemProxy = false;
    setting.set(next);
    dialogs.showNotifier(systemProxyFailureText(failure), MessageLevel::error);
}

} // namespace tovrin
