#pragma once

#include "common/settings/secret_store.h"

#include <QHash>

namespace tovrin {

/// @brief A credential store held in memory, for tests and for code that
/// must run without the platform store. It can be told to refuse every
/// operation, as a locked or missing keyring would.
class MemorySecretStore final : public SecretStore {
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString entry) override;
    QCoro::Task<void> write(QString entry, QString secret) override;
    QCoro::Task<void> remove(QString entry) override;

    /// While set, every operation fails with a SecretStoreError.
    void setRefusing(bool refusing) { refusing_ = refusing; }

    /// What the store holds now, for checks.
    [[nodiscard]] const QHash<QString, QString> &entries() const { return entries_; }

private:
    void checkAvailable(const char *operation, const QString &entry) const;

    QHash<QString, QString> entries_;
    bool refusing_ = false;
};

} // namespace tovrin
