#pragma once

#include "models/profile.h"
#include "state/provider_container.h"
#include "tovrin/tovrin_api.h"
#include "tovrin/tovrin_config.h"
#include "tovrin/tovrin_models.h"
#include "tovrin/tovrin_remote_config.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

/// @brief The service client as state the screens watch: the remote
/// configuration with its route choice, the signed-in user, the
/// subscription, the newest application version and the cached lookups; the
/// sign-in, registration, refresh and logout operations; and the managed
/// profile, the one profile through which the subscription reaches the proxy.
///
/// Every provider lives in the application's one container and keeps no
/// retry policy of its own: a failed load is retried by the container's.
/// Nothing here logs a token, a sign-in or a subscription address.

namespace tovrin {

class CoreController;

/// @brief What the service client talks through: the configuration store
/// and the API client. The globals by default; tests point it at theirs.
struct TovrinClient {
    TovrinConfig *config = nullptr;
    TovrinApi *api = nullptr;

    bool operator==(const TovrinClient &) const = default;
};

extern const Provider<TovrinClient> tovrinClientProvider;

/// The application's own version, which offered versions are compared with:
/// the global state's package information (the running application's
/// version until the shell fills it in).
extern const Provider<QString> packageVersionProvider;

/// @brief The profile operations the managed profile goes through: the
/// profile actions' (`ProfilesAction`) by default; tests may replace them.
class ManagedProfileActions {
public:
    virtual ~ManagedProfileActions() = default;
    /// Stores the profile at once; it becomes current when none is.
    virtual void putProfile(const Profile &profile) = 0;
    /// Stores the changed profile, downloads and validates it (showing its
    /// updating mark when asked) and re-applies it when current; throws on
    /// failure.
    virtual QCoro::Task<void> updateProfile(Profile profile, bool showLoading) = 0;
    /// Deletes the profile and its files; the next profile becomes current.
    virtual QCoro::Task<void> deleteProfile(std::int64_t id) = 0;
};

extern const Provider<std::shared_ptr<ManagedProfileActions>> managedProfileActionsProvider;

/// Downloads a new managed profile and validates it: `ProfileExtension.update`
/// with the core's validation by default.
using ManagedProfileDownload = std::function<QCoro::Task<Profile>(Profile profile)>;
extern const Provider<ManagedProfileDownload> managedProfileDownloadProvider;

/// The label of the managed profile.
inline constexpr const char *kManagedProfileLabel = "Tovrin VPN";

class TovrinRemoteConfigNotifier : public AsyncNotifier<std::optional<TovrinRemoteConfig>>,
                                   public std::enable_shared_from_this<TovrinRemoteConfigNotifier> {
public:
    QCoro::Task<std::optional<TovrinRemoteConfig>> build() override;
    /// Loads again (loading first); the outcome, document or failure, becomes
    /// the value. Never throws.
    QCoro::Task<void> refresh();

private:
    static QCoro::Task<std::optional<TovrinRemoteConfig>> load(TovrinClient client);
};

class TovrinAuthNotifier : public AsyncNotifier<std::optional<UserInfo>>,
                           public std::enable_shared_from_this<TovrinAuthNotifier> {
public:
    /// None without a sign-in; a refused sign-in (403) is forgotten quietly.
    QCoro::Task<std::optional<UserInfo>> build() override;

    QCoro::Task<void> login(QString email, QString password);
    /// `register` (a reserved word here).
    QCoro::Task<void> registerAccount(QString email, QString emailCode, QString inviteCode, QString password);
    /// Reloads the user; a refused sign-in logs out keeping the profile,
    /// then throws; other failures throw and keep the value.
    QCoro::Task<void> refreshUser();
    /// Signs out locally; without keepProfile the managed profile goes too.
    /// When the stored sign-in could not be removed, the user is signed out
    /// all the same and it throws a TovrinApiException saying so (the next
    /// start removes the record).
    QCoro::Task<void> logout(bool keepProfile = false);

private:
    QCoro::Task<void> signedIn(AuthData record, QString email);
};

class TovrinSubscribeNotifier : public AsyncNotifier<std::optional<SubscribeInfo>>,
                                public std::enable_shared_from_this<TovrinSubscribeNotifier> {
public:
    /// Follows the user: none without one, else the subscription, with the
    /// managed profile brought in step in the background.
    QCoro::Task<std::optional<SubscribeInfo>> build() override;

    /// Reloads the subscription and forces the managed profile into step;
    /// throws on failure.
    QCoro::Task<void> syncSubscription();
    /// Reloads the subscription; a failure becomes the value.
    QCoro::Task<void> refreshInfo();
    /// Clears the subscription and deletes the profile labelled "Tovrin VPN".
    QCoro::Task<void> removeProfile();

    /// `_profileUrl`: the subscription address with "flag=meta" added last
    /// unless it has a "flag" already; everything else kept as written.
    /// Throws ArgumentError (without the address) when it is no URI.
    [[nodiscard]] static QString profileUrl(const QString &subscribeUrl);

private:
    /// `_managedProfile`: by label, or by the token inside the URL.
    [[nodiscard]] std::optional<Profile> managedProfile(const QString &token) const;
    /// `_syncProfile`.
    QCoro::Task<void> syncProfile(SubscribeInfo subscription, bool force);
    /// The unforced step of a build: failures are logged and dropped.
    static QCoro::Task<> syncInBackground(std::shared_ptr<TovrinSubscribeNotifier> self, SubscribeInfo subscription);

    /// Done when the last synchronisation started has ended.
    QFuture<void> syncTail_;
};

/// Whether the start found a sign-in kept from an earlier run: loading
/// until the stored sign-in has been read. Read once; the user's own state
/// is tovrinAuthProvider's.
class TovrinKeptSignIn : public AsyncNotifier<bool> {
public:
    QCoro::Task<bool> build() override;
};

/// The offered update, or none.
class TovrinAppUpdate : public AsyncNotifier<std::optional<AppVersionInfo>> {
public:
    QCoro::Task<std::optional<AppVersionInfo>> build() override;
};

/// A value the service answers one request for.
template <typename T> class TovrinLookup : public AsyncNotifier<T> {
public:
    using Fetch = std::function<QCoro::Task<T>(TovrinApi &api)>;
    explicit TovrinLookup(Fetch fetch)
        : fetch_(std::move(fetch))
    {
    }
    QCoro::Task<T> build() override
    {
        TovrinApi *api = this->ref().read(tovrinClientProvider).api;
        return fetch_(*api);
    }

private:
    Fetch fetch_;
};

/// Waits for the remote configuration, then the public registration settings.
class TovrinGuestConfig : public AsyncNotifier<GuestConfig> {
public:
    QCoro::Task<GuestConfig> build() override;
};

extern const NotifierProvider<TovrinRemoteConfigNotifier> tovrinRemoteConfigProvider;
extern const NotifierProvider<TovrinAuthNotifier> tovrinAuthProvider;
extern const NotifierProvider<TovrinKeptSignIn> tovrinKeptSignInProvider;
extern const NotifierProvider<TovrinSubscribeNotifier> tovrinSubscribeProvider;
extern const NotifierProvider<TovrinAppUpdate> tovrinAppUpdateProvider;
extern const NotifierProvider<TovrinGuestConfig> tovrinGuestConfigProvider;
extern const NotifierProvider<TovrinLookup<QList<NoticeItem>>> tovrinNoticesProvider;
extern const NotifierProvider<TovrinLookup<QList<PlanItem>>> tovrinPlansProvider;
extern const NotifierProvider<TovrinLookup<QList<PaymentMethod>>> tovrinPaymentMethodsProvider;
extern const NotifierProvider<TovrinLookup<QList<OrderItem>>> tovrinOrdersProvider;
extern const NotifierProvider<TovrinLookup<InviteData>> tovrinInviteProvider;

/// `_ensureApi`: makes sure a route is known, waiting for the remote
/// configuration's race when no API is active (without watching it).
QCoro::Task<void> ensureApi(ProviderContainer &container);

/// Starts the service client once the application is on screen: the remote
/// configuration's load, and the subscription's when signed in; a signed-out
/// user starts on the account page.
QCoro::Task<void> initTovrin(ProviderContainer &container);

} // namespace tovrin
