#pragma once

#include "state/provider_container.h"

#include <QCoroTask>

namespace tovrin {

/// @brief The system-DNS coordinator: appends one public resolver to the
/// default network service's DNS servers while that is wanted, and puts the
/// saved servers back when it no longer is, at exit, or after a crash at the
/// next launch. Every call queues one step; steps run one at a time.
class SystemDnsCoordinator {
public:
    virtual ~SystemDnsCoordinator() = default;

    /// Sets whether the resolver is wanted and queues a step towards it;
    /// queues nothing once shut down. Completes when the queue has run to
    /// here; never fails.
    virtual QCoro::Task<void> sync(bool value);
    /// Queues a step with the wish unchanged (the default service or its
    /// servers may have changed); nothing once shut down.
    virtual QCoro::Task<void> resync();

    /// Completes when the saved servers are back (or restoring failed and
    /// was logged); never fails.
    virtual QCoro::Task<void> shutdown() = 0;
};

/// The process-wide coordinator: none where system DNS is not managed.
extern const Provider<SystemDnsCoordinator *> systemDnsCoordinatorProvider;

} // namespace tovrin
