/*
 * Forwards reading, writing and clearing of the saved DNS record to the preference store. It holds
 * only a reference, so that store must outlive it and its copies, and exceptions from the store
 * pass on to the caller.
 */
#include "plugins/dns/preferences_system_dns_store.h"

#include <utility>

namespace tovrin {

PreferencesSystemDnsStore::PreferencesSystemDnsStore(Preferences &preferences)
    : preferences_(preferences)
{
}

QCoro::Task<std::optional<SystemDnsRecord>> PreferencesSystemDnsStore::read() const
{
    auto reading = preferences_.getSystemDnsRecord();
    co_return co_await std::move(reading);
}

QCoro::Task<void> PreferencesSystemDnsStore::write(SystemDnsRecord record) const
{
    auto writing = preferences_.saveSystemDnsRecord(std::move(record));
    co_await std::move(writing);
}

QCoro::Task<void> PreferencesSystemDnsStore::clear() const
{
    auto clearing = preferences_.clearSystemDnsRecord();
    co_await std::move(clearing);
}

} // namespace tovrin
