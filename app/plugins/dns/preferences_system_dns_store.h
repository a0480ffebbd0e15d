#pragma once

#include "common/settings/preferences.h"
#include "models/system_dns_record.h"

#include <QCoroTask>

#include <optional>

namespace tovrin {

/// @brief Where the DNS servers saved before a patch outlive the run: one
/// record in the preference store, under "system_dns_record".
class PreferencesSystemDnsStore {
public:
    explicit PreferencesSystemDnsStore(Preferences &preferences);

    /// None when nothing is stored or the stored value is damaged.
    [[nodiscard]] QCoro::Task<std::optional<SystemDnsRecord>> read() const;
    /// Throws when the record did not reach the store.
    QCoro::Task<void> write(SystemDnsRecord record) const;
    QCoro::Task<void> clear() const;

private:
    Preferences &preferences_;
};

} // namespace tovrin
