/*
 * Derives what a setup is built from out of the profile list, the settings and the database. A
 * profile id is resolved through profileProvider, and SetupStateNotifier then loads the rows that
 * kind of profile needs. Settings are split in two: setupPatchProvider yields the part that calls
 * for a new setup, updateParamsProvider the part a running core can take. The providers here share
 * one lifetime, autoDispose, and react through the values they watch, so reading a value without
 * watching it would leave a result stale.
 */
#include "providers/setup.h"

#include "base/string_ext.h"
#include "database/daos.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "models/record_hash.h"
#include "models/record_text.h"
#include "providers/app.h"
#include "providers/config.h"
#include "state/provider_future.h"

namespace tovrin {

namespace {

constexpr auto setupLifetime = ProviderLifetime::autoDispose;

/// The first row of a list, or none.
template <typename T> std::optional<T> firstOf(const QList<T> &rows)
{
    // QList::first() requires a non-empty list, so a query without rows has to be caught before
    // it.
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.first();
}

} // namespace

// Covers the three fields the defaulted equality compares, so equal patches hash alike. A field
// added to the struct belongs here and in toString as well.
std::size_t SetupPatch::hash() const
{
    return hashFields(appendSystemDns, bypassPrivateRoute, patchConfig);
}

QString SetupPatch::toString() const
{
    return RecordText("SetupPatch")
        .field("appendSystemDns", appendSystemDns)
        .field("bypassPrivateRoute", bypassPrivateRoute)
        .field("patchConfig", patchConfig.toString())
        .str();
}

// Both families keyed by a profile id print their argument through this, so their members are
// named alike.
QString profileIdText(const std::optional<std::int64_t> &id)
{
    return id ? QString::number(*id) : QStringLiteral("null");
}

const Provider<std::optional<Profile>> currentProfileProvider(
    QStringLiteral("currentProfileProvider"),
    [](Ref &ref) {
        const QList<Profile> profiles = ref.watch(profilesProvider);
        return ProfilesExt::getProfile(profiles, ref.watch(currentProfileIdProvider));
    },
    setupLifetime);

const ProviderFamily<std::optional<std::int64_t>, std::optional<Profile>> profileProvider(
    QStringLiteral("profileProvider"),
    [](Ref &ref, const std::optional<std::int64_t> &id) {
        return ProfilesExt::getProfile(ref.watch(profilesProvider), id);
    },
    setupLifetime, FamilyPrint::parenthesised, &profileIdText);

const Provider<ProfileProviders> profileProvidersProvider(
    QStringLiteral("profileProvidersProvider"),
    [](Ref &ref) {
        ProfileProviders providers;
        // Remembers the index of each key in the list, so a repeat is found without a scan.
        // Profiles A (id 1), B (id 2), A (id 3) give A with id 3, then B with id 2.
        QHash<QString, qsizetype> positions;
        for (const Profile &profile : ref.watch(profilesProvider)) {
            if (profile.type == ProfileType::custom) {
                continue;
            }
            const QString key = StringNullExt::takeFirstValid(profile.label, {ProfileExtension::defaultLabel(profile)});
            // A map: a later profile with the same key takes over the entry
            // where it stands.
            const auto found = positions.constFind(key);
            if (found != positions.cend()) {
                providers[*found].second = profile.id;
            } else {
                // The size is taken before the append, which makes it the index the new entry is
                // about to get.
                positions.insert(key, providers.size());
                providers.append({key, profile.id});
            }
        }
        return providers;
    },
    setupLifetime);

// Collects everything watched first, then loads by kind. Without an id just the defaults and the
// overrides come back; a standard profile adds its extra rules and match target, a script profile
// its script, and a custom profile its rules, groups, providers, proxies and dialers.
QCoro::Task<SetupState> SetupStateNotifier::build()
{
    // Everything watched is watched before the first suspension: a build
    // that waits may outlive its element, and then has no Ref any more.
    const Ref ref = this->ref();
    const std::optional<Profile> profile = ref.watch(profileProvider(profileId_));
    const bool isCustom = profile && profile->type == ProfileType::custom;

    SetupState state;
    state.profileId = profileId_;
    if (profile && profile->lastUpdateDate) {
        state.profileLastUpdateDate = profile->lastUpdateDate->millisecondsSinceEpoch();
    }
    // An id that is not in the profile list falls back to file and standard here. It therefore
    // takes the standard branch below, which still queries added rules for that id and leaves the
    // match target none.
    state.profileType = profile ? profile->type : ProfileType::file;
    state.extendType = profile ? profile->extendType : ExtendType::standard;
    const std::optional<std::int64_t> scriptId = profile ? profile->scriptId : std::nullopt;

    if (isCustom) {
        // A custom profile brings its own DNS and sniffer sections; only the
        // app-wide TUN override reaches it.
        const ProfileOverrides own = profile->overrides;
        // The selector carries its own copy of the profile's overrides, so it does not depend on a
        // local of this build.
        state.overrides = ref.watch(patchClashConfigProvider.select(
            [own](const PatchClashConfig &patch) { return own.overAppTun(patch.tunOverride, patch.tunOverrideKeys); }));
    } else {
        state.overrides = ref.watch(
            patchClashConfigProvider.select([](const PatchClashConfig &patch) { return overridesFromPatch(patch); }));
    }
    // Just the custom branch stores this, but it is watched on every path because that branch
    // comes after a co_await, where the Ref may be gone.
    const ProfileProviders profileProviders = ref.watch(profileProvidersProvider);
    Database *const db = ref.watch(profileDatabaseProvider);

    if (!profileId_) {
        co_return state;
    }
    const std::int64_t id = *profileId_;
    if (!isCustom) {
        if (state.extendType == ExtendType::standard) {
            state.addedRules = co_await db->rulesDao().queryAddedRules(id).get();
            state.matchTarget = profile ? profile->matchTarget : std::nullopt;
        } else if (state.extendType == ExtendType::script && scriptId) {
            // A script id without a row leaves the script none, the same result as a script
            // profile that has no script id.
            state.script = firstOf(co_await db->scriptsDao().get(*scriptId).get());
        }
        co_return state;
    }
    state.rules = co_await db->rulesDao().queryProfileRules(id).get();
    state.proxyGroups = co_await db->proxyGroupsDao().query(id).get();
    // This query and the one for custom proxies take no profile id, unlike those for rules, groups
    // and dialers.
    state.clashProviders = co_await db->clashProvidersDao().query().get();
    state.profileProviders = profileProviders;
    state.appProxies = co_await db->customProxiesDao().query().get();
    const QList<ProxyDialer> dialers = co_await db->proxyDialersDao().query(id).get();
    // Keeps one entry per proxy id, the last target winning at the first one's place: rows 7 to X,
    // 8 to Y, 7 to Z become 7 to Z, 8 to Y.
    QHash<std::int64_t, qsizetype> positions;
    for (const ProxyDialer &dialer : dialers) {
        const auto found = positions.constFind(dialer.proxyId);
        if (found != positions.cend()) {
            state.proxyDialers[*found].second = dialer.target;
        } else {
            positions.insert(dialer.proxyId, state.proxyDialers.size());
            state.proxyDialers.append({dialer.proxyId, dialer.target});
        }
    }
    co_return state;
}

const NotifierProviderFamily<std::optional<std::int64_t>, SetupStateNotifier> setupStateProvider(
    QStringLiteral("setupStateProvider"), setupLifetime, FamilyPrint::parenthesised, &profileIdText);

QCoro::Task<SetupState> readSetupState(ProviderContainer &container, std::optional<std::int64_t> profileId)
{
    return futureOf(container, setupStateProvider(profileId));
}

const Provider<SetupPatch> setupPatchProvider(
    QStringLiteral("setupPatchProvider"),
    [](Ref &ref) {
        // Selecting the two switches as a pair keeps changes of other network settings from
        // producing a new patch.
        const auto network = ref.watch(networkSettingProvider.select(
            [](const NetworkProps &props) { return std::pair(props.appendSystemDns, props.bypassPrivateRoute); }));
        SetupPatch patch;
        patch.appendSystemDns = network.first;
        patch.bypassPrivateRoute = network.second;
        patch.patchConfig = ref.watch(
            patchClashConfigProvider.select([](const PatchClashConfig &config) { return config.setupOnly(); }));
        return patch;
    },
    setupLifetime);

const Provider<UpdateParams> updateParamsProvider(
    QStringLiteral("updateParamsProvider"),
    [](Ref &ref) {
        const PatchClashConfig patch = ref.watch(patchClashConfigProvider);
        const QStringList credentials = ref.watch(networkSettingProvider.select(
            [](const NetworkProps &props) { return props.authentication.credentials(); }));
        const bool checkCertificate
            = ref.watch(appSettingProvider.select([](const AppSettingProps &props) { return props.checkCertificate; }));
        // The setting says whether to check certificates and the parameter whether to skip the
        // check, hence the negation: a setting of true passes false.
        return patch.toUpdateParams(credentials, !checkCertificate);
    },
    setupLifetime);

const Provider<bool> isStartProvider(
    QStringLiteral("isStartProvider"),
    [](Ref &ref) {
        // Selects whether a run time exists, not its value, so a counting clock does not notify
        // watchers; starting and stopping do.
        return ref.watch(
            runTimeProvider.select([](const std::optional<std::int64_t> &time) { return time.has_value(); }));
    },
    setupLifetime);

const Provider<bool> suspendProvider(
    QStringLiteral("suspendProvider"),
    [](Ref &ref) {
        const std::optional<QString> ssid = ref.watch(currentSSIDProvider);
        const QStringList excluded = ref.watch(excludeSSIDsProvider);
        // The match is exact and case-sensitive: an excluded "Home" does not pause the application
        // on "home".
        return ssid.has_value() && excluded.contains(*ssid);
    },
    setupLifetime);

} // namespace tovrin
