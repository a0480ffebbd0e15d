#pragma once

#include "common/settings/secret_store.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief The profiles' age secret keys, kept in the credential store.
///
/// One entry per profile id; the `age_secret_key` column holds only a
/// reference to its own row's entry. A reference never has the form of a key
/// (keys start with "AGE-SECRET-KEY-"), so a key that an older version kept
/// in the column is still recognised and read as the key.
///
/// A store that fails (a locked keyring) must never cost the user the key:
/// such a read gives an empty key and marks the id unresolved, and while it
/// is marked, writing that empty key keeps the reference and the entry.
/// Only clearing the key, or deleting the profile, removes an entry.
class AgeKeyStore {
public:
    explicit AgeKeyStore(std::shared_ptr<SecretStore> store);

    /// The reference the column holds for a profile.
    [[nodiscard]] static QString referenceFor(std::int64_t profileId);
    /// The store entry of a profile.
    [[nodiscard]] static QString entryFor(std::int64_t profileId);
    /// True when the column value is a reference rather than a key.
    [[nodiscard]] static bool isReference(const QString &column);

    /// The key of a profile from its column value: empty for NULL or a
    /// missing entry, the entry's text for a reference, the text itself for
    /// a key kept in the column.
    QCoro::Task<QString> read(std::int64_t profileId, const std::optional<QString> &column);

    /// Stores the key and gives the column value to write: NULL for an empty
    /// key, the reference otherwise. Touches the store only when the key
    /// differs from what its entry is known to hold. Throws when a new key
    /// cannot be stored (it is never written to the column instead).
    QCoro::Task<std::optional<QString>> write(std::int64_t profileId, QString key);

    /// Removes a deleted profile's entry; a missing entry is no error. A
    /// failing store is logged with the id and does not fail the call.
    QCoro::Task<void> removeEntry(std::int64_t profileId);
    /// Removes a profile's entry when the stored data is wiped; a missing
    /// entry is no error, a failing store fails the call.
    QCoro::Task<void> wipeEntry(std::int64_t profileId);

    [[nodiscard]] bool isUnresolved(std::int64_t profileId) const { return unresolved_.contains(profileId); }

private:
    QCoro::Task<QString> readEntry(std::int64_t profileId);

    std::shared_ptr<SecretStore> store_;
    /// What each entry is known to hold ("" for none).
    QHash<std::int64_t, QString> known_;
    QSet<std::int64_t> unresolved_;
};

} // namespace tovrin
