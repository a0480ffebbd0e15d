/*
 * Moves age secret keys between the credential store and the value kept in a profile's column.
 * Reads and writes share two records per profile id: known_ caches what the entry holds, and
 * unresolved_ marks an id whose store read failed. A write consults both, so what an earlier read
 * found decides whether an empty key removes the entry or leaves it alone.
 */
#include "database/age_keys.h"

#include "base/common_print.h"

namespace tovrin {

namespace {
// Profile 7 has the entry "age_secret_key/7" and the reference "keychain:age_secret_key/7".
// Changing either prefix would cut existing rows off from their keys.
const QString referencePrefix = QStringLiteral("keychain:");
const QString entryPrefix = QStringLiteral("age_secret_key/");
} // namespace

AgeKeyStore::AgeKeyStore(std::shared_ptr<SecretStore> store)
    : store_(std::move(store))
{
}

QString AgeKeyStore::referenceFor(std::int64_t profileId)
{
    return referencePrefix + entryFor(profileId);
}

QString AgeKeyStore::entryFor(std::int64_t profileId)
{
    return entryPrefix + QString::number(profileId);
}

bool AgeKeyStore::isReference(const QString &column)
{
    return column.startsWith(referencePrefix);
}

namespace {
QCoro::Task<QString> readyKey(QString key)
{
    co_return key;
}
} // namespace

// Not a coroutine itself: g++ 12 warns about a disengaged optional moved into
// a coroutine frame, so the optional is settled here first.
QCoro::Task<QString> AgeKeyStore::read(std::int64_t profileId, const std::optional<QString> &column)
{
    if (!column) {
        return readyKey(QString());
    }
    if (!isReference(*column)) {
        // Neither the store nor known_ is touched, so writing this key back can still move it into
        // the store.
        return readyKey(*column);
    }
    // The id inside the reference is not parsed; the row's own id picks the entry.
    return readEntry(profileId);
}

QCoro::Task<QString> AgeKeyStore::readEntry(std::int64_t profileId)
{
    // A cached empty string counts as an answer too: the entry is known to be missing.
    if (const auto it = known_.constFind(profileId); it != known_.constEnd()) {
        co_return *it;
    }
    std::optional<QString> stored;
    try {
        stored = co_await store_->read(entryFor(profileId));
    } catch (const std::exception &error) {
        // known_ gets no value here, so the next read asks the store again.
        unresolved_.insert(profileId);
        commonPrint.log(
            QStringLiteral("Cannot read the age secret key of profile %1: %2").arg(profileId).arg(compactError(error)));
        co_return QString();
    }
    unresolved_.remove(profileId);
    const QString key = stored.value_or(QString());
    known_.insert(profileId, key);
    co_return key;
}

QCoro::Task<std::optional<QString>> AgeKeyStore::write(std::int64_t profileId, QString key)
{
    if (key.isEmpty()) {
        if (unresolved_.contains(profileId)) {
            // The key could not be read, so the empty key is no decision of
            // the user's: keep the entry and its reference.
            co_return referenceFor(profileId);
        }
        const auto it = known_.constFind(profileId);
        // Removal is skipped only when the entry is already known to be empty.
        if (it == known_.constEnd() || !it->isEmpty()) {
            try {
                co_await store_->remove(entryFor(profileId));
                // Recorded only after the removal succeeded, so that after a failure a later empty
                // write can try again.
                known_.insert(profileId, QString());
            } catch (const std::exception &error) {
                commonPrint.log(QStringLiteral("Cannot remove the age secret key of profile %1: %2")
                                    .arg(profileId)
                                    .arg(compactError(error)));
            }
        }
        co_return std::nullopt;
    }
    if (known_.value(profileId) != key || !known_.contains(profileId)) {
        // If this throws, known_ and the unresolved mark stay as they were, and a retry reaches
        // the store again.
        co_await store_->write(entryFor(profileId), key);
        known_.insert(profileId, key);
    }
    // The key is settled now, so a later empty key is a real clearing.
    unresolved_.remove(profileId);
    co_return referenceFor(profileId);
}

QCoro::Task<void> AgeKeyStore::wipeEntry(std::int64_t profileId)
{
    // Forgotten before the store is asked, so even if the removal fails the next read does not
    // answer from the cache.
    known_.remove(profileId);
    unresolved_.remove(profileId);
    co_await store_->remove(entryFor(profileId));
}

QCoro::Task<void> AgeKeyStore::removeEntry(std::int64_t profileId)
{
    known_.remove(profileId);
    unresolved_.remove(profileId);
    try {
        co_await store_->remove(entryFor(profileId));
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Cannot remove the age secret key of deleted profile %1: %2")
                            .arg(profileId)
                            .arg(compactError(error)));
    }
}

} // namespace tovrin
