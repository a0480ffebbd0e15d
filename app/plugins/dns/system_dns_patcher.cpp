/*
 * Adds the application's resolver to the DNS servers of the default network service and later puts
 * the former servers back. Public calls only set the desired state and queue a job; the job
 * compares that state with the held record and then applies or releases the change. The record
 * names the patched service and its earlier servers, and is kept both in memory and in the store,
 * so a later run can still restore them.
 */
#include "plugins/dns/system_dns_patcher.h"

#include "base/common_print.h"
#include "plugins/dns/linux_dns.h"
#include "plugins/dns/macos_dns.h"

#include <exception>
#include <utility>

namespace tovrin {

SystemDnsPatcher::SystemDnsPatcher(SystemDnsTool &tool, PreferencesSystemDnsStore store, QString resolver)
    : tool_(tool)
    , store_(store)
    , resolver_(std::move(resolver))
{
}

QCoro::Task<void> SystemDnsPatcher::sync(bool value)
{
    if (shutDown_) {
        return chain_.tail();
    }
    desired_ = value;
    return enqueue();
}

QCoro::Task<void> SystemDnsPatcher::resync()
{
    if (shutDown_) {
        return chain_.tail();
    }
    return enqueue();
}

QCoro::Task<void> SystemDnsPatcher::shutdown()
{
    // Set before queuing, so later sync and resync calls only return the chain's tail and cannot
    // turn the change on again.
    shutDown_ = true;
    desired_ = false;
    return enqueue();
}

QCoro::Task<void> SystemDnsPatcher::enqueue()
{
    // The job reads desired_ when it runs, not when it is queued: after sync(true) and
    // sync(false), a first job that has not started yet already releases. It captures this, so the
    // patcher must outlive its queued jobs.
    return chain_.enqueue([this]() -> QCoro::Task<> {
        try {
            co_await converge();
        } catch (...) {
            commonPrint.log(QStringLiteral("System DNS update failed: ") + compactError(std::current_exception()));
        }
    });
}

QCoro::Task<void> SystemDnsPatcher::converge()
{
    // A separate flag is needed because an empty record is a valid result of loading. It is set
    // only after the read, so a read that throws is repeated by the next job.
    if (!recordLoaded_) {
        auto loading = store_.read();
        record_ = co_await std::move(loading);
        recordLoaded_ = true;
    }
    if (desired_) {
        co_await apply();
    } else {
        co_await release();
    }
}

QCoro::Task<void> SystemDnsPatcher::release()
{
    if (!record_) {
        co_return;
    }
    const SystemDnsRecord held = *record_;
    auto writing = tool_.writeDnsServers(held.service, held.servers);
    // The record stays when the restore fails, so a later job can try again and apply can see that
    // the old service is still patched.
    if (!co_await std::move(writing)) {
        commonPrint.log(QStringLiteral("Failed to restore the system DNS of ") + held.service);
        co_return;
    }
    record_.reset();
    co_await store_.clear();
}

QCoro::Task<void> SystemDnsPatcher::apply()
{
    auto resolving = tool_.resolveDefaultService();
    const std::optional<QString> service = co_await std::move(resolving);
    if (!service) {
        commonPrint.log(QStringLiteral("Skipped the system DNS update, no default network service"));
        co_return;
    }
    // Only one record can be held, so moving from one service to another has to restore the old
    // one first.
    if (record_) {
        if (record_->service == *service) {
            co_await reapply(*service);
            co_return;
        }
        co_await release();
        // release reports failure only by leaving the record in place; patching now would
        // overwrite the old service's saved servers.
        if (record_) {
            commonPrint.log(QStringLiteral("Skipped the system DNS update, ") + record_->service
                + QStringLiteral(" still holds it"));
            co_return;
        }
    }
    auto reading = tool_.readDnsServers(*service);
    const std::optional<QStringList> current = co_await std::move(reading);
    if (!current) {
        commonPrint.log(QStringLiteral("Skipped the system DNS update, unable to read ") + *service);
        co_return;
    }
    // The resolver is already listed although nothing is held, so the system is left alone and the
    // list is recorded as found; release will write back that same list.
    if (current->contains(resolver_)) {
        const SystemDnsRecord record{*service, *current};
        co_await store_.write(record);
        record_ = record;
        co_return;
    }
    co_await patch(*service, *current);
}

QCoro::Task<void> SystemDnsPatcher::reapply(QString service)
{
    auto reading = tool_.readDnsServers(service);
    const std::optional<QStringList> current = co_await std::move(reading);
    if (!current) {
        commonPrint.log(QStringLiteral("Skipped the system DNS resync, unable to read ") + service);
        co_return;
    }
    if (current->contains(resolver_)) {
        co_return;
    }
    // Changed behind the application's back: what is there now is what to
    // put back later.
    co_await patch(service, *current);
}

QCoro::Task<void> SystemDnsPatcher::patch(QString service, QStringList servers)
{
    const SystemDnsRecord record{service, servers};
    // Stored before the system is changed, so an interruption between the two steps still leaves
    // the earlier servers on record. If this throws, the system has not been touched.
    co_await store_.write(record);
    // With servers a and b, the system gets a, b and the resolver, while the record keeps only a
    // and b.
    auto writing = tool_.writeDnsServers(service, servers + QStringList{resolver_});
    if (co_await std::move(writing)) {
        record_ = record;
    } else {
        record_.reset();
        co_await store_.clear();
    }
}

SystemDnsPatcher &systemDnsCoordinator()
{
#ifdef Q_OS_MACOS
    static MacOS tool(processRun());
#else
    static LinuxDns tool(processRun(), ProcessRunner::searchPathLookup());
#endif
    // The tool is constructed first and, as statics are destroyed in reverse order, outlives the
    // patcher that was given a reference to it.
    static SystemDnsPatcher instance(tool, PreferencesSystemDnsStore(Preferences::instance()));
    return instance;
}

} // namespace tovrin
