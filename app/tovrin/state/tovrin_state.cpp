/*
 * Ties an account's sign-in, its subscription and one managed profile together in the provider
 * graph. Signing in sets the user; the subscription build watches that, fetches the subscription
 * and starts a background sync, which creates or updates the profile. The update check in turn
 * watches the subscription's token. When no API address is active, ensureApi gets one by waiting
 * for the remote configuration. The state they share is the sign-in held by client.config and
 * syncTail_, which queues the syncs. The build() functions use ref before anything suspends and
 * hand plain values to coroutines.
 */
#include "tovrin/state/tovrin_state.h"

#include "base/app_version.h"
#include "base/argument_error.h"
#include "base/common_print.h"
#include "base/versions.h"
#include "common/dialogs/dialog.h"
#include "common/net/profile_files.h"
#include "core/core_controller.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "l10n/app_localizations.h"
#include "providers/actions/profiles_action.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/seams/global_state.h"
#include "state/provider_future.h"
#include "tovrin/tovrin_tr.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

namespace tovrin {

namespace {

/// A build that a newer build replaced stops here; its result would be
/// dropped anyway, and what it would still send is not wanted.
class BuildSuperseded : public std::logic_error {
public:
    BuildSuperseded()
        : std::logic_error("a newer build replaced this one")
    {
    }
};

/// True while the build that asked is the element's newest.
std::shared_ptr<bool> buildAlive(const Ref &ref)
{
    // The flag is owned jointly by the dispose callback and the coroutine that tests it, so either
    // may outlive the other. It has to be registered before the build suspends, while ref still
    // belongs to that build.
    auto alive = std::make_shared<bool>(true);
    ref.onDispose([alive] { *alive = false; });
    return alive;
}

// The returned function captures the bare pointer, so the controller must outlive each validator
// made from it.
ProfileValidator coreValidator(CoreController *core)
{
    return [core](QString path, QString ageSecretKey) {
        return core->validateProfile(std::move(path), std::move(ageSecretKey));
    };
}

/// The managed profile's operations: the profile actions'.
class ProfilesActionOperations final : public ManagedProfileActions {
public:
    explicit ProfilesActionOperations(ProviderContainer &container)
        : container_(container)
    {
    }

    void putProfile(const Profile &profile) override
    {
        container_.notifier(profilesActionProvider).putProfile(profile);
    }

    QCoro::Task<void> updateProfile(Profile profile, bool showLoading) override
    {
        return container_.notifier(profilesActionProvider).updateProfile(std::move(profile), showLoading);
    }

    QCoro::Task<void> deleteProfile(std::int64_t id) override
    {
        return container_.notifier(profilesActionProvider).deleteProfile(id);
    }

private:
    // Borrowed, not owned: the container must outlive this object. The notifier is looked up again
    // on each call, so no reference to one is kept between calls.
    ProviderContainer &container_;
};

// A missing sign-in gives an empty user without touching the API. A failure other than
// TovrinAuthException, such as one from ensureApi, leaves this function as it is and keeps the
// stored sign-in, so an unreachable server does not sign the user out.
QCoro::Task<std::optional<UserInfo>> loadUser(ProviderContainer *container, TovrinClient client)
{
    co_await client.config->init();
    if (!client.config->isLoggedIn()) {
        co_return std::nullopt;
    }
    co_await ensureApi(*container);
    try {
        co_return co_await client.api->getUserInfo();
    } catch (const TovrinAuthException &) {
        // Refused: signed out below; the managed profile stays.
    }
    // Reached only after a refusal, since success returns inside the try. The clearing stands here
    // because C++ does not allow co_await inside a catch handler.
    co_await client.config->clearAuthData();
    co_return std::nullopt;
}

// Answers from the stored sign-in alone, without asking the API whether it is still accepted;
// loadUser does that.
QCoro::Task<bool> readKeptSignIn(TovrinClient client)
{
    co_await client.config->init();
    co_return client.config->isLoggedIn();
}

// Runs as a free coroutine whose parameters live in its frame, so nothing here goes back to ref
// after a wait. Holding self keeps the notifier alive until the sync has been handed over.
QCoro::Task<std::optional<SubscribeInfo>> loadSubscription(std::shared_ptr<TovrinSubscribeNotifier> self,
    QCoro::Task<std::optional<UserInfo>> user, std::shared_ptr<bool> alive, TovrinClient client,
    std::function<void(std::shared_ptr<TovrinSubscribeNotifier>, SubscribeInfo)> startSync)
{
    const std::optional<UserInfo> signedIn = co_await std::move(user);
    if (!signedIn) {
        co_return std::nullopt;
    }
    // The user may have changed during the wait. Stopping here keeps a replaced build from sending
    // its own subscription request.
    if (!*alive) {
        throw BuildSuperseded();
    }
    const SubscribeInfo subscription = co_await client.api->getSubscribe();
    // Tested again because the request took time: a replaced build may still return its answer,
    // but it must not start a sync that would write an outdated subscription into the profile.
    if (*alive) {
        startSync(std::move(self), subscription);
    }
    co_return subscription;
}

/// The subscription's token as the update check watches it: a settled
/// token, a failure, or still loading.
struct TokenWatch {
    // Three cases are kept apart because an empty value alone would be ambiguous: kind token with
    // an empty value means the subscription settled and there is none, while loading means nobody
    // knows yet.
    enum Kind { loading, failed, token };
    Kind kind = loading;
    QString value;
    std::exception_ptr error;

    // Compares member by member. An exception_ptr compares by identity, so two failures with the
    // same message but separate exception objects count as different.
    bool operator==(const TokenWatch &) const = default;
};

TokenWatch tokenWatchOf(const AsyncValue<std::optional<SubscribeInfo>> &state)
{
    // The error is tested before the value because refreshInfo stores a failure together with the
    // previous subscription. In the other order that state would pass for a settled token.
    if (state.hasError()) {
        return TokenWatch{TokenWatch::failed, {}, state.errorPointer()};
    }
    if (state.hasValue()) {
        const auto &subscription = *state.value();
        return TokenWatch{TokenWatch::token, subscription ? subscription->token : QString(), nullptr};
    }
    return TokenWatch{};
}

// Ends in one of three ways: an offer, no offer, or an exception. Trouble with the subscription is
// thrown on, while trouble with the version request itself counts as no offer.
QCoro::Task<std::optional<AppVersionInfo>> loadAppUpdate(ProviderContainer *container, TokenWatch watched,
    TovrinClient client, QString ownVersion, std::shared_ptr<bool> alive)
{
    QString token = watched.value;
    if (watched.kind == TokenWatch::failed) {
        std::rethrow_exception(watched.error);
    }
    if (watched.kind == TokenWatch::loading) {
        // With no settled token yet, the subscription's future is awaited. This build may be
        // replaced meanwhile, hence the test before the token is used.
        const std::optional<SubscribeInfo> subscription = co_await futureOf(*container, tovrinSubscribeProvider);
        if (!*alive) {
            throw BuildSuperseded();
        }
        token = subscription ? subscription->token : QString();
    }
    if (token.isEmpty()) {
        co_return std::nullopt;
    }
    std::optional<AppVersionInfo> offered;
    try {
        offered = co_await client.api->getAppVersion(token);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (!offered) {
        co_return std::nullopt;
    }
    try {
        // Only a strictly newer version is offered. If both are 1.2.0 the comparison gives 0 and
        // nothing is offered; with 1.3.0 against 1.2.0 it is positive and the offer goes through.
        if (compareVersions(offered->version, ownVersion) <= 0) {
            co_return std::nullopt;
        }
    } catch (const std::exception &) {
        // A version that cannot be read is as good as no answer.
        co_return std::nullopt;
    }
    co_return offered;
}

// The remote configuration is awaited for its effect, not its content: loading it also selects the
// API address that getGuestConfig then uses. If that load fails, its exception ends this one too.
QCoro::Task<GuestConfig> loadGuestConfig(
    QCoro::Task<std::optional<TovrinRemoteConfig>> remote, TovrinClient client, std::shared_ptr<bool> alive)
{
    (void)co_await std::move(remote);
    if (!*alive) {
        throw BuildSuperseded();
    }
    co_return co_await client.api->getGuestConfig();
}

// Ends the chain for a task nobody awaits, so every exception from the sync has to be caught here;
// one that escaped would reach no caller.
QCoro::Task<> logSyncFailure(QCoro::Task<void> sync)
{
    try {
        co_await std::move(sync);
    } catch (const BuildSuperseded &) {
    } catch (...) {
        // The label and the short error only: the address holds the token.
        commonPrint.log(QStringLiteral("sync %1 failed: %2")
                            .arg(QLatin1String(kManagedProfileLabel), compactError(std::current_exception())));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Seams

const Provider<TovrinClient> tovrinClientProvider(QStringLiteral("tovrinClientProvider"), [](Ref &) {
    // TovrinClient carries two plain pointers, so coroutines can take it by value and keep their
    // copy across waits. The objects pointed to must outlive those coroutines.
    return TovrinClient{&tovrinConfig(), &tovrinApi()};
});

const Provider<QString> packageVersionProvider(QStringLiteral("packageVersionProvider"), [](Ref &ref) {
    const QString version = ref.read(globalStateProvider)->packageInfo.version;
    return version.isEmpty() ? appVersion() : version;
});

// The operations sit behind an interface in a provider, so syncProfile and removeProfile do not
// depend on the profile actions directly.
const Provider<std::shared_ptr<ManagedProfileActions>> managedProfileActionsProvider(
    QStringLiteral("managedProfileActionsProvider"), [](Ref &ref) -> std::shared_ptr<ManagedProfileActions> {
        return std::make_shared<ProfilesActionOperations>(ref.container());
    });

const Provider<ManagedProfileDownload> managedProfileDownloadProvider(
    QStringLiteral("managedProfileDownloadProvider"), [](Ref &ref) -> ManagedProfileDownload {
        CoreController *core = ref.read(coreHandlerProvider);
        AppPath *paths = ref.read(appPathProvider);
        // The controller and paths are captured as pointers when the provider is made, whereas
        // request() is called anew for each download.
        return [core, paths](Profile profile) {
            return ProfileExtension::update(std::move(profile), coreValidator(core), request(), *paths);
        };
    });

// ---------------------------------------------------------------------------
// Providers

const NotifierProvider<TovrinRemoteConfigNotifier> tovrinRemoteConfigProvider(
    QStringLiteral("tovrinRemoteConfigProvider"));
const NotifierProvider<TovrinAuthNotifier> tovrinAuthProvider(QStringLiteral("tovrinAuthProvider"));
const NotifierProvider<TovrinKeptSignIn> tovrinKeptSignInProvider(QStringLiteral("tovrinKeptSignInProvider"));
const NotifierProvider<TovrinSubscribeNotifier> tovrinSubscribeProvider(QStringLiteral("tovrinSubscribeProvider"));
const NotifierProvider<TovrinAppUpdate> tovrinAppUpdateProvider(QStringLiteral("tovrinAppUpdateProvider"));
const NotifierProvider<TovrinGuestConfig> tovrinGuestConfigProvider(QStringLiteral("tovrinGuestConfigProvider"));

namespace {

// Builds one auto-disposed provider per lookup. The factory keeps the fetch function and passes a
// copy to each notifier it makes, so it can be run again after a disposal.
template <typename T>
NotifierProvider<TovrinLookup<T>> lookupProvider(const char *name, typename TovrinLookup<T>::Fetch fetch)
{
    return NotifierProvider<TovrinLookup<T>>(QString::fromLatin1(name), ProviderLifetime::autoDispose,
        [fetch = std::move(fetch)] { return std::make_shared<TovrinLookup<T>>(fetch); });
}

} // namespace

// These lookups differ only in their result type and the API call; what they share lives in
// TovrinLookup and lookupProvider.
const NotifierProvider<TovrinLookup<QList<NoticeItem>>> tovrinNoticesProvider
    = lookupProvider<QList<NoticeItem>>("tovrinNoticesProvider", [](TovrinApi &api) { return api.getNotices(); });
const NotifierProvider<TovrinLookup<QList<PlanItem>>> tovrinPlansProvider
    = lookupProvider<QList<PlanItem>>("tovrinPlansProvider", [](TovrinApi &api) { return api.getPlans(); });
const NotifierProvider<TovrinLookup<QList<PaymentMethod>>> tovrinPaymentMethodsProvider
    = lookupProvider<QList<PaymentMethod>>(
        "tovrinPaymentMethodsProvider", [](TovrinApi &api) { return api.getPaymentMethods(); });
const NotifierProvider<TovrinLookup<QList<OrderItem>>> tovrinOrdersProvider
    = lookupProvider<QList<OrderItem>>("tovrinOrdersProvider", [](TovrinApi &api) { return api.getOrders(); });
const NotifierProvider<TovrinLookup<InviteData>> tovrinInviteProvider
    = lookupProvider<InviteData>("tovrinInviteProvider", [](TovrinApi &api) { return api.getInvites(); });

// ---------------------------------------------------------------------------
// Start and route

QCoro::Task<void> ensureApi(ProviderContainer &container)
{
    // To be awaited before an API call that may come early in a run. The provider's result is
    // dropped because its load has by then tried to select an address in client.config. That load
    // must not call ensureApi itself, or it would wait for its own future.
    const TovrinClient client = container.read(tovrinClientProvider);
    co_await client.config->init();
    if (client.config->activeApi().isEmpty()) {
        (void)co_await futureOf(container, tovrinRemoteConfigProvider);
    }
}

// The two provider reads start their builds without waiting for them, so start-up is not held up
// by the network. Reading the subscription also pulls in the user, whose load waits for an API
// address if none is active.
QCoro::Task<void> initTovrin(ProviderContainer &container)
{
    const TovrinClient client = container.read(tovrinClientProvider);
    co_await client.config->init();
    (void)container.read(tovrinRemoteConfigProvider);
    if (client.config->isLoggedIn()) {
        (void)container.read(tovrinSubscribeProvider);
    } else {
        container.notifier(currentPageLabelProvider).set(PageLabel::account);
    }
}

QCoro::Task<std::optional<TovrinRemoteConfig>> TovrinRemoteConfigNotifier::build()
{
    return load(ref().read(tovrinClientProvider));
}

// Used by both build() and refresh(). The candidates are read after the fetch so that they reflect
// what it left in the config, and a selection is made even if the fetch returned no document. With
// no candidates, the active address is left alone.
QCoro::Task<std::optional<TovrinRemoteConfig>> TovrinRemoteConfigNotifier::load(TovrinClient client)
{
    co_await client.config->init();
    std::optional<TovrinRemoteConfig> document = co_await client.config->fetchRemoteConfig();
    const QStringList candidates = client.config->apiCandidates();
    if (!candidates.isEmpty()) {
        (void)co_await client.config->selectFastestApi(candidates);
    }
    co_return document;
}

// Reloads in place without throwing load failures: they go into the state. The previous value is
// carried through the loading and error states, so listeners can keep showing it.
QCoro::Task<void> TovrinRemoteConfigNotifier::refresh()
{
    const auto self = shared_from_this();
    if (!mounted()) {
        co_return;
    }
    setState(State::loading(state().value()));
    std::optional<TovrinRemoteConfig> document;
    std::exception_ptr failure;
    try {
        document = co_await load(ref().read(tovrinClientProvider));
    } catch (...) {
        failure = std::current_exception();
    }
    // The notifier may have been disposed during the load, after which its state must not be
    // touched.
    if (!mounted()) {
        co_return;
    }
    if (failure) {
        setState(State::error(failure, state().value()));
    } else {
        setValue(document);
    }
}

// ---------------------------------------------------------------------------
// Sign-in

QCoro::Task<std::optional<UserInfo>> TovrinAuthNotifier::build()
{
    return loadUser(&ref().container(), ref().read(tovrinClientProvider));
}

// Separate from the user's build so that a caller can learn at once whether a sign-in is stored,
// without waiting for the account request.
QCoro::Task<bool> TovrinKeptSignIn::build()
{
    return readKeptSignIn(ref().read(tovrinClientProvider));
}

// Holding self keeps the notifier alive across the waits. Failures before signedIn reach the
// caller with the state and the stored sign-in untouched.
QCoro::Task<void> TovrinAuthNotifier::login(QString email, QString password)
{
    const auto self = shared_from_this();
    co_await ensureApi(ref().container());
    const AuthData record = co_await ref().read(tovrinClientProvider).api->login(email, password);
    co_await signedIn(record, email);
}

QCoro::Task<void> TovrinAuthNotifier::registerAccount(
    QString email, QString emailCode, QString inviteCode, QString password)
{
    const auto self = shared_from_this();
    co_await ensureApi(ref().container());
    const AuthData record
        = co_await ref().read(tovrinClientProvider).api->registerAccount(email, emailCode, inviteCode, password);
    co_await signedIn(record, email);
}

// Second half of both login and registerAccount. The sign-in is stored first, then proved by
// fetching the user. Here any failure takes it back, unlike in loadUser and refreshUser, where
// only a refusal does.
QCoro::Task<void> TovrinAuthNotifier::signedIn(AuthData record, QString email)
{
    const auto self = shared_from_this();
    const TovrinClient client = ref().read(tovrinClientProvider);
    const bool kept = co_await client.config->saveAuthData(record, email);
    std::optional<UserInfo> user;
    std::exception_ptr failure;
    try {
        user = co_await client.api->getUserInfo();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Not signed in after all; the e-mail address stays for the next try.
        co_await client.config->clearAuthData();
        std::rethrow_exception(failure);
    }
    // Publishing the user also makes the subscription build run again, as it watches this
    // provider; that is how a sign-in leads to a profile.
    if (mounted()) {
        setValue(user);
    }
    if (!kept) {
        // Signed in for this run only (no credential store to keep it in):
        // the next start asks again, and the user must not be surprised.
        dialogs.showNotifier(currentAppLocalizations().signInNotKeptTip(), MessageLevel::warning);
    }
}

// A refusal signs the user out and is then thrown to the caller. Other failures are thrown as
// well, but leave both the sign-in and the shown user as they were.
QCoro::Task<void> TovrinAuthNotifier::refreshUser()
{
    const auto self = shared_from_this();
    const TovrinClient client = ref().read(tovrinClientProvider);
    co_await client.config->init();
    if (!client.config->isLoggedIn()) {
        if (mounted()) {
            setValue(std::nullopt);
        }
        co_return;
    }
    std::optional<UserInfo> user;
    std::exception_ptr refused;
    try {
        user = co_await client.api->getUserInfo();
    } catch (const TovrinAuthException &) {
        refused = std::current_exception();
    }
    if (refused) {
        try {
            // Passing true keeps the managed profile, so a refused sign-in does not take the
            // user's profile away.
            co_await logout(true);
        } catch (const TovrinApiException &) {
            // The refusal is what the screen must show; the unfinished
            // sign-out is logged and finished at the next start.
        }
        std::rethrow_exception(refused);
    }
    if (mounted()) {
        setValue(user);
    }
}

// Clears the stored sign-in, then the state, then the profile unless keepProfile is set. A failed
// removal from storage is reported last, so it cannot stop the other steps.
QCoro::Task<void> TovrinAuthNotifier::logout(bool keepProfile)
{
    const auto self = shared_from_this();
    // Taken before the first wait, so the container is still at hand afterwards without going
    // through ref again.
    ProviderContainer *container = &ref().container();
    const bool removed = co_await ref().read(tovrinClientProvider).config->clearAuthData();
    if (mounted()) {
        setValue(std::nullopt);
        if (!keepProfile) {
            co_await container->notifier(tovrinSubscribeProvider).removeProfile();
        }
    }
    if (!removed) {
        // Signed out all the same; the user must know it may not hold.
        throw TovrinApiException(tr(QStringLiteral("已退出登录，但无法删除保存的登录信息；下次启动时将再次删除"),
            QStringLiteral(
                "Signed out, but the saved sign-in could not be removed; it will be removed at the next start")));
    }
}

// ---------------------------------------------------------------------------
// Subscription and the managed profile

QCoro::Task<std::optional<SubscribeInfo>> TovrinSubscribeNotifier::build()
{
    // Not a coroutine itself: the dispose callback and the watch on the user are both registered
    // before anything suspends. A change of user therefore replaces this build and turns its alive
    // flag false.
    const Ref ref = this->ref();
    auto alive = buildAlive(ref);
    auto user = watchFuture(ref, tovrinAuthProvider);
    return loadSubscription(shared_from_this(), std::move(user), std::move(alive), ref.read(tovrinClientProvider),
        [](std::shared_ptr<TovrinSubscribeNotifier> self, SubscribeInfo subscription) {
            (void)syncInBackground(std::move(self), std::move(subscription));
        });
}

// The caller drops the returned task. QCoro tasks start at once and run on without their handle,
// and self, held in the coroutine's frame, keeps the notifier alive until the sync ends.
QCoro::Task<> TovrinSubscribeNotifier::syncInBackground(
    std::shared_ptr<TovrinSubscribeNotifier> self, SubscribeInfo subscription)
{
    co_await logSyncFailure(self->syncProfile(std::move(subscription), false));
}

// Failures reach the caller, unlike in refreshInfo, which stores them in the state.
QCoro::Task<void> TovrinSubscribeNotifier::syncSubscription()
{
    const auto self = shared_from_this();
    const TovrinClient client = ref().read(tovrinClientProvider);
    co_await client.config->init();
    if (!client.config->isLoggedIn()) {
        co_return;
    }
    const SubscribeInfo subscription = co_await client.api->getSubscribe();
    if (!mounted()) {
        co_return;
    }
    // Set before the sync, so the new subscription is shown even if the profile download then
    // fails. The sync is forced: the profile is fetched again although its address may be
    // unchanged.
    setValue(subscription);
    co_await syncProfile(subscription, true);
}

// Updates the subscription's figures without touching the profile. On failure the last known
// subscription stays in the state beside the error.
QCoro::Task<void> TovrinSubscribeNotifier::refreshInfo()
{
    const auto self = shared_from_this();
    const TovrinClient client = ref().read(tovrinClientProvider);
    co_await client.config->init();
    if (!client.config->isLoggedIn()) {
        co_return;
    }
    std::optional<SubscribeInfo> subscription;
    std::exception_ptr failure;
    try {
        subscription = co_await client.api->getSubscribe();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted()) {
        co_return;
    }
    if (failure) {
        setState(State::error(failure, state().value()));
    } else {
        setValue(subscription);
    }
}

QCoro::Task<void> TovrinSubscribeNotifier::removeProfile()
{
    const auto self = shared_from_this();
    (void)co_await ref().read(profileDatabaseProvider)->select(QStringLiteral("SELECT 1"), {});
    // An empty token turns off matching by address, so only a profile with the managed label can
    // be found and deleted here. The query above lets the profile list fill first, as in
    // syncProfile.
    const std::optional<Profile> managed = managedProfile(QString());
    const auto actions = ref().read(managedProfileActionsProvider);
    setValue(std::nullopt);
    if (managed) {
        co_await actions->deleteProfile(managed->id);
    }
}

// Adds flag=meta to the address unless it already has a flag, in which case it is returned
// unchanged. For example, base?token=a&x=1&token=b#f becomes base?token=b&x=1&flag=meta#f.
QString TovrinSubscribeNotifier::profileUrl(const QString &subscribeUrl)
{
    if (!QUrl(subscribeUrl, QUrl::StrictMode).isValid()) {
        // The address holds the token: the message does not repeat it.
        throw ArgumentError("the subscription address is not a valid URI");
    }
    // The pieces around the query stay exactly as written.
    const qsizetype hash = subscribeUrl.indexOf(u'#');
    const QString beforeFragment = hash < 0 ? subscribeUrl : subscribeUrl.left(hash);
    // Starts with the # itself, so it can be appended as it is, and is empty when there is none.
    const QString fragment = hash < 0 ? QString() : subscribeUrl.mid(hash);
    const qsizetype question = beforeFragment.indexOf(u'?');
    const QString base = question < 0 ? beforeFragment : beforeFragment.left(question);
    const QUrlQuery query(question < 0 ? QString() : beforeFragment.mid(question + 1));
    if (query.hasQueryItem(QStringLiteral("flag"))) {
        return subscribeUrl;
    }
    // One value per key: the key keeps its first place, the last value wins.
    QList<QPair<QString, QString>> items;
    // Read and written fully encoded, so an escaped & or = inside a value stays part of that value
    // and does not split the query.
    for (const auto &item : query.queryItems(QUrl::FullyEncoded)) {
        auto same
            = std::find_if(items.begin(), items.end(), [&item](const auto &kept) { return kept.first == item.first; });
        if (same != items.end()) {
            same->second = item.second;
        } else {
            items.append(item);
        }
    }
    items.append({QStringLiteral("flag"), QStringLiteral("meta")});
    QUrlQuery rebuilt;
    rebuilt.setQueryItems(items);
    return base + u'?' + rebuilt.query(QUrl::FullyEncoded) + fragment;
}

// Returns the first match in list order. A profile whose address contains the token counts even
// under another label. The empty-token test matters because every string contains the empty
// string, so the first profile of all would match.
std::optional<Profile> TovrinSubscribeNotifier::managedProfile(const QString &token) const
{
    const QList<Profile> profiles = ref().container().read(profilesProvider);
    for (const Profile &profile : profiles) {
        if (profile.label == QLatin1String(kManagedProfileLabel) || (!token.isEmpty() && profile.url.contains(token))) {
            return profile;
        }
    }
    return std::nullopt;
}

// Brings the managed profile in line with the subscription: creates it if missing, otherwise
// selects it and updates it when forced or when its address changed.
QCoro::Task<void> TovrinSubscribeNotifier::syncProfile(SubscribeInfo subscription, bool force)
{
    const auto self = shared_from_this();
    // One step at a time: two steps that both find no managed profile would
    // each create one.
    const QFuture<void> previous = syncTail_;
    auto mine = std::make_shared<QPromise<void>>();
    mine->start();
    syncTail_ = mine->future();
    // Finishes the promise on every way out, early return or exception. Without it a failed step
    // would block all later ones; it passes on no exception, so the next step runs normally.
    struct Finish {
        std::shared_ptr<QPromise<void>> promise;
        ~Finish() { promise->finish(); }
    } finish{mine};
    if (previous.isValid() && !previous.isFinished()) {
        co_await previous;
    }

    // Without an address or a positive plan number there is nothing to download. A managed profile
    // that already exists is left as it is.
    if (subscription.subscribeUrl.isEmpty() || !subscription.planId || *subscription.planId <= 0) {
        co_return;
    }
    const QString url = profileUrl(subscription.subscribeUrl);
    // The live list fills from the database some time after it is made;
    // what was asked of the database before this has reached it once this
    // answers, so a stored managed profile is seen and not made twice.
    (void)co_await ref().read(profileDatabaseProvider)->select(QStringLiteral("SELECT 1"), {});
    const std::optional<Profile> managed = managedProfile(subscription.token);
    if (!managed) {
        const ManagedProfileDownload download = ref().read(managedProfileDownloadProvider);
        // The download comes before putProfile, so if it fails no half-made profile is stored and
        // the current selection does not change.
        const Profile created = co_await download(Profile::normal(QString::fromLatin1(kManagedProfileLabel), url));
        ref().read(managedProfileActionsProvider)->putProfile(created);
        ref().container().notifier(currentProfileIdProvider).set(created.id);
        co_return;
    }
    // Done before the early return below, so even a sync that downloads nothing makes the managed
    // profile the current one.
    if (ref().read(currentProfileIdProvider) != managed->id) {
        ref().container().notifier(currentProfileIdProvider).set(managed->id);
    }
    // A background sync stops here when the address is unchanged. A new token changes the address,
    // and the profile, still found by its label, is then updated rather than created again.
    if (!force && managed->url == url) {
        co_return;
    }
    Profile next = *managed;
    next.url = url;
    co_await ref().read(managedProfileActionsProvider)->updateProfile(next, true);
}

// ---------------------------------------------------------------------------
// Update offer and lookups

QCoro::Task<std::optional<AppVersionInfo>> TovrinAppUpdate::build()
{
    const Ref ref = this->ref();
    // Watches only the token part of the subscription, so a change in its other fields gives an
    // equal TokenWatch and no reason to ask for the version again.
    const TokenWatch watched = ref.watch(tovrinSubscribeProvider.select(&tokenWatchOf));
    return loadAppUpdate(
        &ref.container(), watched, ref.read(tovrinClientProvider), ref.read(packageVersionProvider), buildAlive(ref));
}

QCoro::Task<GuestConfig> TovrinGuestConfig::build()
{
    const Ref ref = this->ref();
    // The flag and the watch are set up here, before the coroutine can suspend, so a change in the
    // remote configuration can replace a load that is still waiting.
    auto alive = buildAlive(ref);
    auto remote = watchFuture(ref, tovrinRemoteConfigProvider);
    return loadGuestConfig(std::move(remote), ref.read(tovrinClientProvider), std::move(alive));
}

} // namespace tovrin
