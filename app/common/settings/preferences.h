#pragma once

#include "base/json.h"
#include "common/settings/secret_store.h"
#include "models/config.h"
#include "models/system_dns_record.h"

#include <QCoroTask>
#include <QSettings>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tovrin {

/// A write to the preference store that did not reach its file.
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief The application's key-value preference store: the settings
/// document, the legacy patch, the system DNS record and two data versions.
///
/// The store is opened on the first operation and stays open for the
/// process. When it cannot be opened, that is logged once and from then on
/// reads give nothing (versions 0), writes do nothing and saveConfigMap()
/// answers false.
///
/// The settings document's two secrets (the external controller's secret and
/// the inbound proxy password) never reach the store's file: a save moves
/// them to the credential store and writes empty strings in their place, and
/// getConfigMap() fills them back in. An empty secret in a save removes its
/// stored entry only when this run knows that entry: it read the document
/// and the secret successfully, or saved the secret itself. A save without a
/// read, after a damaged document or after a failed secret read leaves the
/// entry alone (a default document is not the user clearing a secret).
///
/// A stored document that cannot be read is copied aside, once per run, to
/// "<file>.damaged-<time>" before anything can overwrite it, and the log names
/// the copy.
class Preferences {
public:
    /// Opens the platform store; throws when it cannot.
    using Opener = std::function<QCoro::Task<std::shared_ptr<QSettings>>()>;

    /// Names of the credential-store entries of the two secrets.
    static constexpr const char *controllerSecretEntry = "externalControllerSecret";
    static constexpr const char *inboundPasswordEntry = "inboundProxyPassword";

    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::int64_t currentUpgradeVersion = 2;

    Preferences(Opener open, std::shared_ptr<SecretStore> secrets);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    /// The process-wide instance (the global `preferences`): an INI file in
    /// the home directory, secrets in the platform credential store.
    static Preferences &instance();

    /// The store as an INI file at the path, owner-only; its folder is made
    /// when missing. Throws when the file cannot be read.
    [[nodiscard]] static QCoro::Task<std::shared_ptr<QSettings>> openIniFile(QString path);

    /// The credential-store service under which the secrets are kept.
    static constexpr const char *keychainService = "TovrinVPN";
    /// The service this process keeps its secrets under: keychainService,
    /// unless TOVRIN_KEYCHAIN_SERVICE names another. Test programs run side
    /// by side over one session keyring name one each, so that a program
    /// that signs in or clears the data never reaches another's entries.
    [[nodiscard]] static QString keychainServiceName();

    /// True when the store opened.
    [[nodiscard]] QCoro::Task<bool> isInit();

    /// The stored settings document as a map with its secrets filled in, or
    /// none when nothing is stored or the stored text is damaged (logged).
    [[nodiscard]] QCoro::Task<std::optional<Json>> getConfigMap();
    /// Stores the settings document: its secrets go to the credential store
    /// (an empty one removes its entry), the rest as JSON text. Answers
    /// whether the store wrote it; false when there is no store.
    [[nodiscard]] QCoro::Task<bool> saveConfig(Config config);
    /// The same for a document already in its JSON form; secrets found in the
    /// map are moved out of it.
    [[nodiscard]] QCoro::Task<bool> saveConfigMap(Json config);

    /// The app-wide patch as versions before the settings document kept it.
    [[nodiscard]] QCoro::Task<std::optional<Json>> getClashConfigMap();
    QCoro::Task<void> clearClashConfig();

    [[nodiscard]] QCoro::Task<std::optional<SystemDnsRecord>> getSystemDnsRecord();
    QCoro::Task<void> saveSystemDnsRecord(SystemDnsRecord record);
    QCoro::Task<void> clearSystemDnsRecord();

    /// The stored data version, 0 when none; setVersion() marks the data as
    /// being in the current form.
    [[nodiscard]] QCoro::Task<std::int64_t> getVersion();
    QCoro::Task<void> setVersion();
    /// The last upgrade step applied, 0 when none; setUpgradeVersion() marks
    /// every current step as applied.
    [[nodiscard]] QCoro::Task<std::int64_t> getUpgradeVersion();
    QCoro::Task<void> setUpgradeVersion();

    /// Removes every key of the store (other subsystems' keys too), the two
    /// secrets of the settings document and the service sign-in.
    QCoro::Task<void> clearPreferences();

    /// Name of the credential-store entry of the service sign-in.
    static constexpr const char *serviceSignInEntry = "tovrin_auth_data";

    // --- plain texts under keys other layers own ---
    /// The text under the key, or none when absent, not a text or there is
    /// no store.
    [[nodiscard]] QCoro::Task<std::optional<QString>> getText(QString key);
    /// Stores the text (an unchanged text is not written again); false (logged
    /// with the key only) when it was not written.
    QCoro::Task<bool> setText(QString key, QString value);
    /// Removes the key; false (logged) when the removal was not written.
    QCoro::Task<bool> removeKey(QString key);

private:
    struct State;

    /// Writes what is pending to the file; false when that failed.
    static bool commit(QSettings &store);
    static void commitOrThrow(QSettings &store, const QString &key);

    /// What the calls work on. Each call holds it until it ends, so a call
    /// still waiting when this object goes finishes all the same.
    std::shared_ptr<State> state_;
};

/// The global `preferences`.
inline Preferences &preferences()
{
    return Preferences::instance();
}

} // namespace tovrin
