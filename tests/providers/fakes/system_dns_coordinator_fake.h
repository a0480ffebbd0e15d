/*
 * Stands in for the system DNS coordinator at exit: a shutdown finishes without waiting, and a
 * shared journal can show its order among other fakes.
 */
#pragma once

#include "providers/seams/system_dns_coordinator.h"

#include <QStringList>

namespace tovrin::test {

/// @brief Counts its shutdowns.
class FakeSystemDnsCoordinator : public SystemDnsCoordinator {
public:
    int shutdowns = 0;
    QStringList *journal = nullptr;

    QCoro::Task<void> shutdown() override
    {
        ++shutdowns;
        if (journal != nullptr) {
            journal->append(QStringLiteral("dns.shutdown"));
        }
        co_return;
    }
};

} // namespace tovrin::test
