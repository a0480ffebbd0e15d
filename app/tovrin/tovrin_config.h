#pragma once

#include "common/async/resolve_once.h"
#include "tovrin/service_http_client.h"
#include "tovrin/service_settings.h"
#include "tovrin/tovrin_models.h"
#include "tovrin/tovrin_remote_config.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tovrin {

class Preferences;
class SecretStore;
class TovrinConfigCipher;

/// @brief Where the service is and who is signed in: the remote
/// configuration document (fetched from its sources, plain or sealed, and
/// cached), the active API base address chosen by a race of the listed bases,
/// the sign-in record and the last signed-in e-mail address.
///
/// The document, the active address and the e-mail live in the preference
/// store ("tovrin_cached_remote_config", "tovrin_active_api",
/// "tovrin_user_email"); the sign-in record only in the credential store
/// ("tovrin_auth_data"). A record an earlier installation left in the
/// preference store is moved once, and removed there only after the
/// credential store confirmed the write. A credential store that fails to
/// read signs the user out for this run without deleting anything; one that
/// fails to remove the record at sign-out leaves a mark
/// ("tovrin_sign_out_pending"), so the next start removes it again instead of
/// signing the user back in. Values
/// are never logged. Only addresses the service may be reached at are kept
/// (https, or http to this machine): others in the settings, the documents
/// and the stored active API are dropped with a log line each. Use on the UI thread; callers await init() first.
class TovrinConfig {
public:
    static constexpr const char *cachedRemoteConfigKey = "tovrin_cached_remote_config";
    static constexpr const char *activeApiKey = "tovrin_active_api";
    static constexpr const char *userEmailKey = "tovrin_user_email";
    static constexpr const char *authDataEntry = "tovrin_auth_data";
    /// Set while a sign-out could not remove the stored record.
    static constexpr const char *signOutPendingKey = "tovrin_sign_out_pending";
    static constexpr std::chrono::milliseconds defaultRaceLimit{6'000};
    static constexpr std::chrono::milliseconds defaultConnectLimit{5'000};
    static constexpr std::chrono::milliseconds defaultReceiveLimit{5'000};

    TovrinConfig(Preferences &preferences, std::shared_ptr<SecretStore> secrets, ServiceSettings settings);
    ~TovrinConfig();
    TovrinConfig(const TovrinConfig &) = delete;
    TovrinConfig &operator=(const TovrinConfig &) = delete;

    /// The global `tovrinConfig`: the process-wide preference and credential
    /// stores and this run's service settings.
    static TovrinConfig &instance();

    /// Loads the stored state on the first call; every call shares that one
    /// result.
    QCoro::Task<void> init();

    [[nodiscard]] const QString &activeApi() const { return activeApi_; }
    [[nodiscard]] const std::optional<AuthData> &authData() const { return authData_; }
    [[nodiscard]] const QString &userEmail() const { return userEmail_; }
    [[nodiscard]] const std::optional<TovrinRemoteConfig> &remoteConfig() const { return remoteConfig_; }
    [[nodiscard]] bool isLoggedIn() const { return authData_ && !authData_->authData.isEmpty(); }
    /// The document's API bases, empty without a document.
    [[nodiscard]] QStringList apiCandidates() const;

    /// Makes the cleaned address active and stores it; an address the service
    /// may not be reached at (isAcceptedServiceAddress) is refused and logged.
    QCoro::Task<void> setActiveApi(QString address);
    /// Keeps the sign-in and stores it; a non-empty e-mail is trimmed, kept
    /// and stored, an empty one leaves the stored one. Answers false when the
    /// sign-in could not be stored (logged): it still holds for this run.
    QCoro::Task<bool> saveAuthData(AuthData record, QString email);
    /// Forgets the sign-in (the e-mail stays). Answers false when the stored
    /// record could not be removed (logged): this run stays signed out, and
    /// the next start removes the record before it reads anything.
    QCoro::Task<bool> clearAuthData();

    /// The first usable document of the sources (the two built-in addresses,
    /// then the current document's backups, each once), adopted and cached;
    /// the current document when none gives one. Failures are silent.
    QCoro::Task<std::optional<TovrinRemoteConfig>> fetchRemoteConfig();
    /// Whether the last fetchRemoteConfig adopted a document: false when
    /// every source failed and the current document was kept (or before
    /// any fetch). A manual route choice must not report success then.
    [[nodiscard]] bool lastFetchAdopted() const { return lastFetchAdopted_; }
    /// Races the candidates and makes the first base that answers its probe
    /// with 200 active; see the rules in the source.
    QCoro::Task<QString> selectFastestApi(QStringList candidates);

    /// Trimmed, one trailing "/" removed.
    [[nodiscard]] static QString clean(const QString &address);

    // --- tests shorten the limits ---
    void setRaceLimit(std::chrono::milliseconds limit) { raceLimit_ = limit; }
    [[nodiscard]] ServiceHttpClient &httpClient() { return client_; }

private:
    QCoro::Task<bool> load();
    /// Keeps and stores an address that is already clean: cleaning twice
    /// would take a second "/" from a base that ends in "//".
    QCoro::Task<void> storeActiveApi(QString cleaned);
    QCoro::Task<void> loadAuthData();
    /// Finishes a sign-out an earlier run could not; false while it still fails.
    QCoro::Task<bool> finishPendingSignOut();
    /// The document a source gives, or none.
    QCoro::Task<std::optional<TovrinRemoteConfig>> fetchSource(QString source);
    /// The opener under the settings' key, or null when the key is unusable.
    const TovrinConfigCipher *cipher();

    Preferences &preferences_;
    std::shared_ptr<SecretStore> secrets_;
    ServiceSettings settings_;
    ServiceHttpClient client_;
    ResolveOnce<bool> initialised_;
    std::unique_ptr<TovrinConfigCipher> cipher_;
    bool cipherTried_ = false;
    std::chrono::milliseconds raceLimit_ = defaultRaceLimit;

    std::optional<TovrinRemoteConfig> remoteConfig_;
    bool lastFetchAdopted_ = false;
    QString activeApi_;
    std::optional<AuthData> authData_;
    QString userEmail_;
};

/// The global `tovrinConfig`.
inline TovrinConfig &tovrinConfig()
{
    return TovrinConfig::instance();
}

} // namespace tovrin
