#pragma once

#include "common/system/system_proxy_queue.h"
#include "state/provider_container.h"

#include <QObject>

namespace tovrin {

/// @brief Turns every change of the computed proxy state into one queued
/// start or stop of the system proxy, for as long as it lives.
///
/// The state is applied once at creation: the proxy is not running then,
/// so a system proxy an earlier run left behind is cleared first thing.
///
/// A start that fails while still wanted turns the system-proxy switch off
/// and tells the user why, so the switch and the tray show what is applied.
class ProxyManager : public QObject {
public:
    explicit ProxyManager(ProviderContainer &container, QObject *parent = nullptr);
    ~ProxyManager() override;
    ProxyManager(const ProxyManager &) = delete;
    ProxyManager &operator=(const ProxyManager &) = delete;

private:
    void startFailed(const ProxyState &state, const SystemProxyFailure &failure);

    ProviderContainer &container_;
    SystemProxyQueue *queue_ = nullptr;
    ProviderSubscription subscription_;
};

/// The notice of a failed start, in the user's language.
[[nodiscard]] QString systemProxyFailureText(const SystemProxyFailure &failure);

} // namespace tovrin
