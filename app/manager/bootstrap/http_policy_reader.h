#pragma once

#include "common/net/http_overrides.h"
#include "state/provider_container.h"

#include <QMutex>

#include <memory>

namespace tovrin {

/// What the application's own HTTP decides by, read from the run's state.
extern const Provider<HttpPolicySnapshot> httpPolicyProvider;

/// @brief The reader handed to the download client and every network
/// manager: a snapshot of the running and suspended flags, the mixed port,
/// the inbound credentials and the certificate check.
///
/// The network layer may ask for a proxy off the UI thread, where the
/// container must not be read; the UI thread replaces the whole snapshot
/// on every change, so a reader anywhere sees one state or the next,
/// never a mix of both.
class ContainerProxyReader final : public ProxyLookupReader {
public:
    /// Follows the container for as long as the reader lives.
    [[nodiscard]] static std::shared_ptr<ContainerProxyReader> follow(ProviderContainer &container);

    ContainerProxyReader() = default;

    /// Replaces the snapshot; UI thread.
    void update(HttpPolicySnapshot next);

    [[nodiscard]] HttpPolicySnapshot snapshot() const override;
    [[nodiscard]] bool isProxyRunning() const override;
    [[nodiscard]] QStringList inboundCredentials() const override;
    [[nodiscard]] int mixedPort() const override;
    [[nodiscard]] bool checkCertificate() const override;

private:
    mutable QMutex mutex_;
    HttpPolicySnapshot snapshot_;
    ProviderSubscription subscription_;
};

} // namespace tovrin
