/*
 * Turns the current profile and the app's settings into a configuration and hands it to the core.
 * applyProfile queues setups so that they run one at a time; runSetup settles the profile, asks
 * for TUN authorisation, builds through getProfile and sends the result unless its digest is the
 * one applied last. updateConfig is the lighter path: it sends only the patch settings and does
 * not use that queue. Both go through requestAdmin first, and an authorisation granted there leads
 * to a core restart instead of a send. A weak token from aliveToken tells a resumed coroutine
 * whether the providers still exist.
 */
#include "providers/actions/setup_action.h"

#include "base/common_print.h"
#include "base/message_exception.h"
#include "base/string_ext.h"
#include "common/async/debouncer.h"
#include "common/config/javascript.h"
#include "common/dialogs/dialog.h"
#include "common/files/file_ext.h"
#include "common/net/profile_files.h"
#include "common/net/resource_files.h"
#include "database/profile_list.h"
#include "l10n/app_localizations.h"
#include "models/profile_overrides_references.h"
#include "models/references.h"
#include "providers/actions/ports.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/app_proxies.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/seams/global_state.h"
#include "providers/seams/system.h"
#include "providers/setup.h"

#include <QSet>

#include <exception>
#include <utility>

namespace tovrin {

const NotifierProvider<SetupAction> setupActionProvider(QStringLiteral("setupActionProvider"));

namespace {

// Falls back to default-constructed texts while no localisation is current, so a message can be
// built at any time.
AppLocalizations setupLocalizations()
{
    return AppLocalizations::hasCurrent() ? AppLocalizations::current() : AppLocalizations();
}

/// The outcome of a setup whose action left the container while it queued.
QCoro::Task<SetupTaskResult> setupGone()
{
    co_return SetupTaskResult::failed;
}

} // namespace

SetupAction::SetupAction()
    : setupScheduler_(std::make_unique<SerialTaskScheduler>())
{
}

SetupAction::~SetupAction() = default;

ActionState SetupAction::build()
{
    attachRunning();
    // The debounced calls hold a raw container pointer, so a pending one must be cancelled before
    // the container goes, or it would fire into freed memory.
    ref().onDispose([] {
        debouncer().cancel(FunctionTag::applyProfile);
        debouncer().cancel(FunctionTag::updateConfig);
    });
    return {};
}

// True also covers a setup that was skipped because its digest was already applied. When a preload
// is given, a failed send comes out as an exception instead of false, because runSetup rethrows
// it.
QCoro::Task<bool> SetupAction::applyProfile(bool force, PreloadInvoke preloadInvoke, bool silence)
{
    // Copies: a lambda inside a coroutine must not capture its parameters.
    const bool forced = force;
    const bool silent = silence;
    PreloadInvoke preload = std::move(preloadInvoke);
    // The providers may go while this waits its turn or runs (the
    // application quits): then nothing of this action is touched again.
    const std::weak_ptr<bool> alive = aliveToken();
    // Named before the await: g++ 12 destroys a capturing lambda temporary
    // inside a co_await expression twice.
    std::function<QCoro::Task<SetupTaskResult>()> run = [this, alive, forced, preload, silent]() {
        return alive.expired() ? setupGone() : runSetup(forced, preload, silent);
    };
    SetupTaskResult outcome = co_await setupScheduler_->run<SetupTaskResult>(std::move(run));
    // Awaiting the restart inside the queued task would deadlock: the nested apply would wait for
    // this task's link, which completes only when this task ends.
    if (outcome == SetupTaskResult::handoffToCoreRestart) {
        if (alive.expired()) {
            co_return false;
        }
        // Outside the queue: the restart applies again through it.
        outcome = co_await restartCoreAfterAuthorization() ? SetupTaskResult::completed : SetupTaskResult::failed;
    }
    co_return outcome != SetupTaskResult::failed;
}

void SetupAction::applyProfileDebounce(bool force)
{
    // Force only accumulates within a burst: requests with false, true, false end in one apply
    // with force true. Assigning the argument directly would let the last request erase the second
    // one's force.
    if (force) {
        pendingForce_ = true;
    }
    ProviderContainer *const container = &ref().container();
    debouncer().call(FunctionTag::applyProfile,
        [container]() -> QCoro::Task<bool> { return container->notifier(setupActionProvider).fireDebouncedApply(); });
}

QCoro::Task<bool> SetupAction::fireDebouncedApply()
{
    // The force of every request in the burst, taken when the apply starts.
    const bool force = std::exchange(pendingForce_, false);
    // The last argument makes the run silent, so runSetup passes no loading tag.
    return applyProfile(force, {}, true);
}

// The remembered force goes with the cancelled call; left set, it would force the next unrelated
// debounced apply.
void SetupAction::cancelPendingApply()
{
    debouncer().cancel(FunctionTag::applyProfile);
    pendingForce_ = false;
}

// Returns true without doing anything until initProvider is true, so true does not prove that a
// configuration was sent. A failure is logged and becomes false, so callers need no handler for
// the apply itself.
QCoro::Task<bool> SetupAction::fullSetup()
{
    if (!ref().read(initProvider)) {
        co_return true;
    }
    // Tests are cancelled before the delays are cleared, so that results of the old setup are not
    // left to refill the emptied map.
    ref().read(proxiesActionPortProvider)->cancelDelayTests();
    ref().container().notifier(delayDataSourceProvider).set({});
    std::exception_ptr error;
    try {
        // Forced, so the core gets the configuration even when its digest equals the last applied
        // one.
        co_return co_await applyProfile(true);
    } catch (...) {
        error = std::current_exception();
    }
    commonPrint.log(QStringLiteral("fullSetup ===> ") + compactError(error));
    co_return false;
}

// Runs under safeRun, so errors thrown inside, including the core's own answer, go to that guard.
// It leaves lastAppliedDigest and appliedInputs_ as they are.
QCoro::Task<void> SetupAction::updateConfig()
{
    GlobalState *const state = ref().read(globalStateProvider);
    const std::weak_ptr<bool> alive = aliveToken();
    std::function<QCoro::Task<void>()> update = [this, alive]() -> QCoro::Task<void> {
        const PatchClashConfig patch = ref().read(patchClashConfigProvider);
        const bool admitted = co_await requestAdmin(patch.tun.enable);
        if (alive.expired()) {
            // The providers went while the question was open.
            co_return;
        }
        // Not admitted means that the authorisation was granted just now: the core is restarted
        // and no patch is sent from here.
        if (!admitted) {
            co_await restartCoreAfterAuthorization();
            co_return;
        }
        // Computed after requestAdmin, because the authorisation state it reads may have changed
        // during the wait.
        const PatchClashConfig effective = effectivePatchConfig(patch);
        const NetworkProps network = ref().read(networkSettingProvider);
        const bool skipCertVerify = !ref().read(appSettingProvider).checkCertificate;
        CoreController *const controller = ref().read(coreHandlerProvider);
        const QString answer = co_await controller->updateConfig(
            effective.toUpdateParams(network.authentication.credentials(), skipCertVerify));
        // An empty answer is success; other text is the core's error message.
        if (!answer.isEmpty()) {
            throw MessageException(answer);
        }
    };
    co_await state->safeRun<void>(std::move(update));
}

void SetupAction::updateConfigDebounce()
{
    ProviderContainer *const container = &ref().container();
    debouncer().call(FunctionTag::updateConfig,
        [container]() -> QCoro::Task<void> { return container->notifier(setupActionProvider).updateConfig(); });
}

void SetupAction::changeMode(Mode mode)
{
    auto &settings = ref().container().notifier(patchClashConfigProvider);
    PatchClashConfig next = ref().read(patchClashConfigProvider);
    next.mode = mode;
    settings.set(next);
    // Global mode works through one group, so the current group name moves along with the mode;
    // other modes leave it untouched.
    if (mode == Mode::global) {
        ref().read(proxiesActionPortProvider)->updateCurrentGroupName(QStringLiteral("GLOBAL"));
    }
}

// True means that the caller may go on, not that TUN is authorised; false means that the core must
// be restarted first. The user is asked only when TUN is wanted, safe mode is off and the state is
// none, so a second call in the state authorized or unauthorized returns true at once.
QCoro::Task<bool> SetupAction::requestAdmin(bool tunEnabled)
{
    auto &authorization = ref().container().notifier(authorizedTunEnableProvider);
    if (!tunEnabled || ref().read(safeModeProvider)
        || ref().read(authorizedTunEnableProvider) != TunAuthorizationState::none) {
        co_return true;
    }
    // Set before the wait so that an overlapping call, such as updateConfig during a setup, does
    // not open a second question. Meanwhile effectivePatchConfig keeps TUN off, since the state is
    // not authorized.
    authorization.set(TunAuthorizationState::unauthorized);
    const std::weak_ptr<bool> alive = aliveToken();
    const AuthorizeCode code = co_await authorizeCore();
    if (alive.expired()) {
        // The providers went while the question was open (the application
        // quit): the authorisation they held is gone with them.
        co_return true;
    }
    switch (code) {
    case AuthorizeCode::error: {
        // Back to none, so turning TUN on later asks again. The stored switch is turned off as
        // well, or the next setup would repeat the question. The caller goes on without TUN: its
        // patch copy may still say enabled, but effectivePatchConfig checks this state too.
        authorization.set(TunAuthorizationState::none);
        PatchClashConfig next = ref().read(patchClashConfigProvider);
        next.tun.enable = false;
        ref().container().notifier(patchClashConfigProvider).set(next);
        dialogs.showNotifier(setupLocalizations().tunAuthorizationFailed(), MessageLevel::error);
        co_return true;
    }
    case AuthorizeCode::success:
        authorization.set(TunAuthorizationState::authorized);
        co_return false;
    case AuthorizeCode::none:
        break;
    }
    // Reached with AuthorizeCode::none, which counts as authorised but, unlike success, needs no
    // restart.
    authorization.set(TunAuthorizationState::authorized);
    co_return true;
}

QCoro::Task<AuthorizeCode> SetupAction::authorizeCore()
{
    System *const system = ref().read(systemProvider);
    co_return co_await system->authorizeCore();
}

// Called when the current profile cannot be found. It switches the stored id to the first profile
// in the list, which changes the user's selection for good. With no id set or no profiles at all
// it returns nothing, and the setup goes on without a profile.
std::optional<Profile> SetupAction::recoverMissingProfile()
{
    const std::optional<std::int64_t> missing = ref().read(currentProfileIdProvider);
    if (!missing) {
        return std::nullopt;
    }
    const QList<Profile> profiles = ref().read(profilesProvider);
    if (profiles.isEmpty()) {
        return std::nullopt;
    }
    const Profile &first = profiles.front();
    commonPrint.log(QStringLiteral("profile ") + QString::number(*missing)
        + QStringLiteral(" is missing, falling back to ") + QString::number(first.id));
    ref().container().notifier(currentProfileIdProvider).set(first.id);
    return first;
}

// What the core is given as opposed to what the user stored; the stored settings are never changed
// here. Safe mode overrides both TUN and the external controller, whatever else is set.
PatchClashConfig SetupAction::effectivePatchConfig(const PatchClashConfig &stored) const
{
    PatchClashConfig effective = stored;
    if (ref().read(safeModeProvider)) {
        effective.tun.enable = false;
        effective.externalController = ExternalControllerStatus::close;
        return effective;
    }
    // Both conditions are needed: with TUN stored as on and the state still unauthorized, the core
    // is sent TUN off.
    effective.tun.enable
        = stored.tun.enable && ref().read(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
    // Without a secret the external controller stays closed, even if the user turned it on.
    if (stored.secret.isEmpty()) {
        effective.externalController = ExternalControllerStatus::close;
    }
    return effective;
}

// Leaves base unset; runSetup fills it in from the build. Without a current profile the selected
// map stays at its default.
SetupParams SetupAction::setupParams() const
{
    const AppSettingProps app = ref().read(appSettingProvider);
    SetupParams params;
    const std::optional<Profile> current = ref().read(currentProfileProvider);
    if (current) {
        params.selectedMap = current->selectedMap;
    }
    params.testUrl = app.testUrl;
    params.skipCertVerify = !app.checkCertificate;
    return params;
}

// The form used for comparing. The proxy selection and the base are taken out, so picking another
// proxy alone does not make the applied inputs look outdated.
SetupParams SetupAction::appliedParams() const
{
    SetupParams params = setupParams();
    params.selectedMap.clear();
    params.base.reset();
    return params;
}

// Tells whether a setup made now would start from the same inputs as the last one applied, without
// building anything. It answers false when nothing is recorded or the state cannot be read, so
// doubt leads to a new setup, not to a skipped one.
QCoro::Task<bool> SetupAction::inputsApplied()
{
    if (!appliedInputs_) {
        co_return false;
    }
    const std::optional<std::int64_t> profileId = ref().read(currentProfileIdProvider);
    const std::weak_ptr<bool> alive = aliveToken();
    std::optional<SetupState> state;
    try {
        state = co_await readSetupState(ref().container(), profileId);
    } catch (const std::exception &) {
        state.reset();
    }
    if (!state || alive.expired()) {
        co_return false;
    }
    // Must be put together from the same parts as the candidate in runSetup; a part added in one
    // place only would make the two differ or hide a change.
    const AppliedInputs current{*state, effectivePatchConfig(ref().read(patchClashConfigProvider)),
        ref().read(networkSettingProvider), appliedParams()};
    co_return appliedInputs_ == current;
}

// Returns the restart's own result, but a thrown failure first resets the authorisation to none,
// so that the next setup with TUN on asks again.
QCoro::Task<bool> SetupAction::restartCoreAfterAuthorization()
{
    CoreActionPort *const core = ref().read(coreActionPortProvider);
    // Taken before the wait, as the failure path needs it afterwards.
    ProviderContainer *const container = &ref().container();
    const std::weak_ptr<bool> alive = aliveToken();
    std::exception_ptr error;
    try {
        co_return co_await core->restartCore();
    } catch (...) {
        error = std::current_exception();
    }
    // The container may have gone while the core restarted (the application
    // quit): then there is no authorisation left to reset.
    if (!alive.expired()) {
        container->notifier(authorizedTunEnableProvider).set(TunAuthorizationState::none);
    }
    std::rethrow_exception(error);
}

// Groups are read first, then providers, one after the other. A failure in the first keeps the
// second from running and passes to the caller.
QCoro::Task<void> SetupAction::refresh()
{
    ProxiesActionPort *const proxies = ref().read(proxiesActionPortProvider);
    ProviderContainer *const container = &ref().container();
    const std::weak_ptr<bool> alive = aliveToken();
    auto groups = proxies->updateGroups();
    co_await groups;
    if (alive.expired()) {
        // The application's providers went while the groups were read.
        co_return;
    }
    auto providers = container->notifier(providersProvider).syncProviders();
    co_await providers;
}

// Runs only from the queue in applyProfile. Ends in completed, failed or handoffToCoreRestart; the
// last one means that nothing was sent and the caller has to restart the core.
QCoro::Task<SetupTaskResult> SetupAction::runSetup(bool force, PreloadInvoke preloadInvoke, bool silence)
{
    const bool forced = force;
    const bool silent = silence;
    const PreloadInvoke preload = std::move(preloadInvoke);
    GlobalState *const global = ref().read(globalStateProvider);
    CoreController *const controller = ref().read(coreHandlerProvider);
    AppPath *const paths = ref().read(appPathProvider);
    // The providers may go while a step is awaited (the application quits):
    // then the setup ends there, with nothing applied.
    const std::weak_ptr<bool> alive = aliveToken();

    std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile) {
        profile = recoverMissingProfile();
    }
    if (profile) {
        // A URL profile whose file went missing is downloaded again.
        const Profile current = *profile;
        std::function<QCoro::Task<std::optional<Profile>>()> check = [current, controller, paths]() {
            return ProfileExtension::checkAndUpdateAndCopy(
                current,
                [controller](
                    QString path, QString key) { return controller->validateProfile(std::move(path), std::move(key)); },
                request(), *paths);
        };
        const std::optional<std::optional<Profile>> refreshed
            = co_await global->safeRun<std::optional<Profile>>(std::move(check));
        if (alive.expired()) {
            co_return SetupTaskResult::failed;
        }
        // Two levels of optional: the outer one is empty when the guarded run gave no result, the
        // inner one when the check returned no profile. Either way the setup goes on with the
        // profile it already had.
        if (refreshed && *refreshed) {
            ref().container().notifier(profilesProvider).put(**refreshed);
            profile = **refreshed;
        }
    }
    commonPrint.log(
        QStringLiteral("setup ===> ") + (profile ? ProfileExtension::realLabel(*profile) : QStringLiteral("null")));

    // Read after the profile check, whose download may take long, so that settings changed
    // meanwhile are used.
    const PatchClashConfig patch = ref().read(patchClashConfigProvider);
    const bool admitted = co_await requestAdmin(patch.tun.enable);
    if (alive.expired()) {
        co_return SetupTaskResult::failed;
    }
    if (!admitted) {
        co_return SetupTaskResult::handoffToCoreRestart;
    }
    const PatchClashConfig effective = effectivePatchConfig(patch);
    const NetworkProps network = ref().read(networkSettingProvider);

    // Filled by the build lambda through a reference, which holds because this coroutine awaits
    // the build before going on. It is kept outside so that the applied inputs can be recorded
    // later.
    std::optional<SetupState> setupState;
    const std::optional<std::int64_t> profileId = profile ? std::optional<std::int64_t>(profile->id) : std::nullopt;
    SafeRunOptions buildOptions;
    buildOptions.title = QStringLiteral("build profile");
    std::function<QCoro::Task<SetupBuild>()> makeBuild
        = [this, &setupState, effective, profileId, alive]() -> QCoro::Task<SetupBuild> {
        SetupState state = co_await readSetupState(ref().container(), profileId);
        if (alive.expired()) {
            co_return SetupBuild{};
        }
        setupState = state;
        co_return co_await getProfile(effective, std::move(state));
    };
    // No build and an empty build differ. Without a profile getProfile returns an empty
    // SetupBuild, which is sent like any other; a build that failed gives no value and ends the
    // setup below.
    const std::optional<SetupBuild> build
        = co_await global->safeRun<SetupBuild>(std::move(makeBuild), std::move(buildOptions));
    if (alive.expired()) {
        co_return SetupTaskResult::failed;
    }

    SetupParams params = setupParams();
    params.base = build ? build->base : std::nullopt;
    std::optional<AppliedInputs> candidate;
    if (setupState && build) {
        candidate = AppliedInputs{*setupState, effective, network, appliedParams()};
    }

    // The same digest means that the core already runs this configuration, so sending is skipped.
    // The inputs are still recorded, because different inputs can lead to the same build.
    if (build && !forced && global->lastAppliedDigest == build->md5) {
        appliedInputs_ = candidate;
        co_return SetupTaskResult::completed;
    }
    // Forgotten before sending: if the send fails, the next unforced apply finds no matching
    // digest and sends again.
    appliedInputs_.reset();
    global->lastAppliedDigest.reset();

    if (!build) {
        // Handing the core an empty configuration would drop its rules while
        // the app still shows it connected: keep what it runs. The build's
        // guard has shown the error already.
        co_return SetupTaskResult::failed;
    }

    const QString yaml = build->yaml;
    const QString digest = build->md5;
    // The outcome is carried out of the send in these two variables, not read from loadingRun.
    // Each failure sets the flag; the exception itself is kept only for a caller that passed a
    // preload.
    bool failed = false;
    std::exception_ptr kept;
    const bool hasPreload = static_cast<bool>(preload);
    LoadingRunOptions applyOptions;
    applyOptions.silence = true;
    std::function<QCoro::Task<void>()> refreshGuarded = [this]() { return refresh(); };
    // Captures by reference, which is sound only because loadingRun is awaited in this same frame.
    std::function<QCoro::Task<void>()> send = [&]() -> QCoro::Task<void> {
        try {
            // With a base, the text travels inside the parameters and the configuration file is
            // not written; without one, the file must be complete before setupConfig is called.
            if (!params.base) {
                co_await writeAsStringAtomically(co_await paths->configFilePath(), yaml);
            }
            if (profile) {
                co_await paths->ensureProviderDirs(profile->id);
            }
            const QString answer = co_await controller->setupConfig(params, preload);
            if (alive.expired()) {
                // The providers went while the core took the configuration
                // (the application quit): nothing is left to record it in.
                co_return;
            }
            // The core refused. The lists are still refreshed, under a guard so that a failing
            // refresh cannot replace the core's message, and then that message is thrown.
            if (!answer.isEmpty()) {
                co_await global->safeRun<void>(std::move(refreshGuarded));
                throw MessageException(answer);
            }
            // Recorded as soon as the core has accepted and before the refresh, since a failing
            // refresh does not undo what the core runs.
            global->lastAppliedDigest = digest;
            appliedInputs_ = candidate;
            co_await refresh();
        } catch (...) {
            failed = true;
            if (hasPreload) {
                kept = std::current_exception();
            }
            throw;
        }
    };
    const std::optional<LoadingTag> tag = silent ? std::nullopt : std::optional<LoadingTag>(LoadingTag::proxies);
    co_await global->loadingRun<void>(std::move(send), tag, std::move(applyOptions));
    // Rethrown here, outside loadingRun, so that it reaches the caller of applyProfile.
    if (kept) {
        std::rethrow_exception(kept);
    }
    co_return failed ? SetupTaskResult::failed : SetupTaskResult::completed;
}

// The raw configuration comes from one of three places: a custom profile is made from the app's
// proxies, one with a non-empty script is fetched whole and run through it, and the others use a
// base that the core prepares. makeRealProfileTask then merges the settings in. Only the base path
// sets result.base.
QCoro::Task<SetupBuild> SetupAction::getProfile(PatchClashConfig patch, SetupState state)
{
    const PatchClashConfig effective = std::move(patch);
    const SetupState setup = std::move(state);
    if (!setup.profileId) {
        co_return SetupBuild{};
    }
    const std::int64_t id = *setup.profileId;
    GlobalState *const global = ref().read(globalStateProvider);
    CoreController *const controller = ref().read(coreHandlerProvider);
    AppPath *const paths = ref().read(appPathProvider);
    const QString defaultUa = global->packageInfo.ua();
    const NetworkProps network = ref().read(networkSettingProvider);
    const bool safeMode = ref().read(safeModeProvider);
    const bool isCustom = setup.profileType == ProfileType::custom;
    // The providers may go while a step is awaited (the application quits):
    // then the build ends there, empty.
    const std::weak_ptr<bool> alive = aliveToken();

    std::optional<QString> script;
    // Custom profiles never run a script, even when one is attached.
    if (!isCustom && setup.extendType == ExtendType::script && setup.script) {
        script = co_await ScriptExt::content(*setup.script, *paths);
    }
    // An empty script counts as none, so such a profile takes the base path.
    const bool scriptTakesPart = script && !script->isEmpty();

    std::optional<ProfileBaseResult> base;
    // A base is of no use to a script, which needs the full configuration to work on.
    if (!isCustom && !scriptTakesPart) {
        base = co_await controller->getProfileBase(id);
    }
    Json rawConfig = Json::object();
    if (isCustom) {
        rawConfig["proxies"] = appProxiesPayload(setup.appProxies, setup.proxyDialers, setup.proxyGroups);
    } else if (base) {
        rawConfig = base->base.config;
    } else {
        rawConfig = co_await controller->getConfig(id);
    }
    const QList<ProxyGroup> groups = isCustom ? setup.proxyGroups : QList<ProxyGroup>();
    const QList<Rule> rules = isCustom ? setup.rules : QList<Rule>();
    if (scriptTakesPart) {
        // The script's result replaces the raw configuration entirely.
        rawConfig = co_await handleEvaluate(*script, rawConfig);
    }
    if (alive.expired()) {
        co_return SetupBuild{};
    }
    const InjectedProviders injected = co_await resolveInjectedProviders(setup, groups, rules);

    std::optional<QString> matchTarget = setup.matchTarget;
    // The user's match target wins. One that is missing or holds only spaces is replaced by the
    // target taken from the base's match rules; without a base it stays as it was.
    if (base && !(setup.matchTarget && !setup.matchTarget->trimmed().isEmpty())) {
        matchTarget = lastMatchTarget(base->base.matchRules);
    }

    MakeRealProfileState input;
    input.profilesPath = co_await paths->profilesPath();
    input.profileId = id;
    input.rawConfig = rawConfig;
    input.realPatchConfig = effective;
    input.overrides = setup.overrides;
    input.bypassPrivateRoute = network.bypassPrivateRoute;
    input.keepEmptyDnsOverrides = !isCustom;
    input.appendSystemDns = network.appendSystemDns;
    input.proxyGroups = groups;
    input.rules = rules;
    input.addedRules = setup.addedRules;
    input.defaultUA = defaultUa;
    input.authentication = network.authentication.credentials();
    input.injectedProxyProviders = injected.proxies;
    input.injectedRuleProviders = injected.rules;
    input.matchTarget = matchTarget;
    input.safeMode = safeMode;
    const MakeRealProfileResult made = co_await makeRealProfileTask(std::move(input));

    SetupBuild result;
    result.yaml = QString::fromUtf8(made.yaml);
    if (!base) {
        result.counts = made.counts;
        result.md5 = made.md5;
        co_return result;
    }
    // The base stays in its own file, and the generated text goes with its path.
    result.base = SetupBase{base->path, result.yaml};
    // The made part covers only what was added to the base, so totals are sums: 120 rules in the
    // base and 5 made give 125.
    result.counts.groups = base->base.proxyGroups + made.counts.groups;
    result.counts.proxies = base->base.proxies + made.counts.proxies;
    result.counts.rules = base->base.rules + made.counts.rules;
    // Covers both halves: the base can change while the made part stays the same, and made.md5
    // alone would then let runSetup skip the send.
    result.md5 = StringExtension::toMd5(made.md5 + base->base.digest);
    co_return result;
}

// Finds the provider definitions that the groups, rules and overrides refer to by name, and leaves
// the unused ones out. getProfile passes empty lists for profiles that are not custom, so for them
// this returns at the first check.
QCoro::Task<InjectedProviders> SetupAction::resolveInjectedProviders(
    SetupState state, QList<ProxyGroup> groups, QList<Rule> rules)
{
    const SetupState setup = std::move(state);
    const QList<ProxyGroup> usingGroups = std::move(groups);
    const QList<Rule> usingRules = std::move(rules);
    QSet<QString> usedProxyProviders;
    for (const ProxyGroup &group : usingGroups) {
        for (const QString &name : group.use.value_or(QStringList())) {
            usedProxyProviders.insert(name);
        }
    }
    QSet<QString> usedRuleSets;
    for (const Rule &rule : usingRules) {
        for (const QString &name : RuleReferences::ruleSets(rule)) {
            usedRuleSets.insert(name);
        }
    }
    // Rule sets named in the overrides count as used too, but only for custom profiles.
    if (setup.profileType == ProfileType::custom) {
        for (const QString &name : ProfileOverridesReferences::ruleSets(setup.overrides)) {
            usedRuleSets.insert(name);
        }
    }
    InjectedProviders injected;
    if (usedProxyProviders.isEmpty() && usedRuleSets.isEmpty()) {
        co_return injected;
    }
    // Read before the first wait: the providers may go meanwhile, and then
    // the build is cut off (its caller drops what it made).
    AppPath *const paths = ref().read(appPathProvider);
    ClashProvidersActionPort *const providers = ref().read(clashProvidersActionPortProvider);
    const std::weak_ptr<bool> alive = aliveToken();
    for (const auto &[name, profileId] : setup.profileProviders) {
        if (!usedProxyProviders.contains(name)) {
            continue;
        }
        // Another profile's file serves as a proxy provider here, so the definition is of type
        // file and points at that profile's path.
        Json definition = Json::object();
        definition["type"] = "file";
        definition["path"] = co_await paths->getProfilePath(QString::number(profileId));
        // Options stored under the same name are laid over the definition key by key, so an option
        // can also replace type or path.
        for (const auto &[optionName, options] : setup.overrides.proxyProviders) {
            if (optionName != name) {
                continue;
            }
            const Json extra = options.definition();
            for (auto it = extra.begin(); it != extra.end(); ++it) {
                definition[it.key()] = it.value();
            }
        }
        injected.proxies[name.toStdString()] = definition;
    }
    for (const ClashProvider &provider : setup.clashProviders) {
        if (!usedRuleSets.contains(provider.label)) {
            continue;
        }
        // Checked on each round, because the port must not be called once an earlier wait has
        // outlived the providers.
        if (alive.expired()) {
            co_return injected;
        }
        // The definition is made from the prepared copy, while the key remains the original label,
        // which is the name the rules use.
        const ClashProvider prepared = co_await providers->prepare(provider);
        const QString path = co_await ClashProviderExt::corePath(prepared, *paths);
        injected.rules[provider.label.toStdString()] = prepared.definition(path);
    }
    co_return injected;
}

} // namespace tovrin
