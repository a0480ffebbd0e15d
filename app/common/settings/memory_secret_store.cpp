/*
 * Keeps secrets in a hash; read, write and remove each pass one shared refusal check first, so a
 * refused call leaves the entries unchanged.
 */
#include "common/settings/memory_secret_store.h"

namespace tovrin {

void MemorySecretStore::checkAvailable(const char *operation, const QString &entry) const
{
    if (refusing_) {
        throw SecretStoreError(
            std::string(operation) + " secret \"" + entry.toStdString() + "\" failed: the credential store refused");
    }
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString entry)
{
    // Throws inside the coroutine, so the caller meets the refusal at its co_await, not at the
    // call.
    checkAvailable("read", entry);
    const auto it = entries_.constFind(entry);
    if (it == entries_.constEnd()) {
        co_return std::nullopt;
    }
    co_return *it;
}

QCoro::Task<void> MemorySecretStore::write(QString entry, QString secret)
{
    checkAvailable("write", entry);
    entries_.insert(entry, secret);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString entry)
{
    checkAvailable("remove", entry);
    // An absent entry is no error: nothing changes and the call succeeds.
    entries_.remove(entry);
    co_return;
}

} // namespace tovrin
