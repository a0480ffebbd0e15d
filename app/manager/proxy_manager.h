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
class ProxyManager : public QObject {
public:
    explicit ProxyManager(ProviderContainer &container, QObject *parent = nullptr);

private:
    ProviderSubscription subscription_;
};

} // namespace tovrin
