#pragma once

#include "state/provider_container.h"

#include <QCoroTask>

namespace tovrin {

/// @brief What the exit needs of the system-DNS coordinator: stop patching
/// and put the saved DNS servers back.
class SystemDnsCoordinator {
public:
    virtual ~SystemDnsCoordinator() = default;

    /// Completes when the saved servers are back (or restoring failed and
    /// was logged); never fails.
    virtual QCoro::Task<void> shutdown() = 0;
};

/// The process-wide coordinator: none where system DNS is not managed.
extern const Provider<SystemDnsCoordinator *> systemDnsCoordinatorProvider;

} // namespace tovrin
