#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace tovrin {

/// A credential store that refused or failed an operation.
class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief The system's credential store: one secret text per entry name.
///
/// Every operation completes later; a refusal or failure completes it with a
/// SecretStoreError. Reading or removing an entry that does not exist is not
/// a failure.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    /// The secret under the entry, or none when there is no such entry.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString entry) = 0;
    /// Stores the secret under the entry, replacing what was there.
    virtual QCoro::Task<void> write(QString entry, QString secret) = 0;
    /// Removes the entry when it exists.
    virtual QCoro::Task<void> remove(QString entry) = 0;
};

/// @brief The platform credential store through QtKeychain: the keychain on
/// macOS, the desktop's Secret Service (gnome-keyring, KWallet) on Linux.
///
/// Entries live under one service name, so that two applications (or a test
/// and the real application) never see each other's secrets. QtKeychain's
/// plain-text fallback stays off: a store that cannot be reached fails the
/// operation instead of writing the secret to a file.
class QtKeychainSecretStore final : public SecretStore {
public:
    /// An operation that takes longer (for example a keyring waiting for an
    /// unlock prompt nobody answers) fails instead of hanging its caller.
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

    explicit QtKeychainSecretStore(QString service, std::chrono::milliseconds timeout = defaultTimeout);

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString entry) override;
    QCoro::Task<void> write(QString entry, QString secret) override;
    QCoro::Task<void> remove(QString entry) override;

    [[nodiscard]] const QString &service() const { return service_; }

private:
    QString service_;
    std::chrono::milliseconds timeout_;
};

} // namespace tovrin
