#pragma once

#include "common/async/serial_chain.h"
#include "models/system_dns_record.h"
#include "plugins/dns/preferences_system_dns_store.h"
#include "plugins/dns/system_dns_tool.h"
#include "providers/seams/system_dns_coordinator.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tovrin {

/// @brief The system-DNS coordinator over a DNS tool and the preference
/// store: each step converges the default service on what is wanted.
///
/// The servers a patch replaces are saved before the system is changed, so
/// a crash between the two leaves a record whose restore is harmless; the
/// first step of a run puts back what an earlier run left. A restore that
/// fails keeps its record and blocks patching any other service, so a list
/// the application did not make is never lost.
class SystemDnsPatcher final : public SystemDnsCoordinator {
public:
    /// The public resolver appended to the list, compared by exact text.
    static constexpr const char *defaultResolver = "1.1.1.1";

    SystemDnsPatcher(
        SystemDnsTool &tool, PreferencesSystemDnsStore store, QString resolver = QString::fromLatin1(defaultResolver));

    QCoro::Task<void> sync(bool value) override;
    QCoro::Task<void> resync() override;
    /// Stops all later wishes and queues the step that restores the saved
    /// list (also when already shut down).
    QCoro::Task<void> shutdown() override;

    [[nodiscard]] const std::optional<SystemDnsRecord> &record() const { return record_; }
    [[nodiscard]] bool desired() const { return desired_; }

private:
    QCoro::Task<void> enqueue();
    QCoro::Task<void> converge();
    QCoro::Task<void> apply();
    QCoro::Task<void> reapply(QString service);
    QCoro::Task<void> release();
    /// Saves (service, servers) and writes the servers followed by the
    /// resolver: the record is held on success, cleared from the store otherwise.
    QCoro::Task<void> patch(QString service, QStringList servers);

    SystemDnsTool &tool_;
    PreferencesSystemDnsStore store_;
    QString resolver_;
    SerialChain chain_;
    std::optional<SystemDnsRecord> record_;
    bool desired_ = false;
    bool recordLoaded_ = false;
    bool shutDown_ = false;
};

/// The process-wide `systemDnsCoordinator`: the platform's DNS tool and the
/// global preference store.
[[nodiscard]] SystemDnsPatcher &systemDnsCoordinator();

} // namespace tovrin
