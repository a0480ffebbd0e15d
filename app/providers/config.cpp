/*
 * Holds the settings document in nine separately changeable sections and derives the whole
 * `Config` from them. At start `buildConfigOverrides` splits a stored document into the sections'
 * first values. From then on a changed section makes `configProvider` assemble a new document, and
 * the listener from `listenConfigForSaving` passes it to the store action, which saves it
 * debounced.
 */
#include "providers/config.h"

#include "providers/actions/store_action.h"

namespace tovrin {

namespace {

constexpr auto autoDispose = ProviderLifetime::autoDispose;

} // namespace

const NotifierProvider<AppSetting> appSettingProvider(QStringLiteral("appSettingProvider"), autoDispose);
// Leaves out `autoDispose`, unlike the other eight sections, so its value does not depend on being
// watched.
const NotifierProvider<WindowSetting> windowSettingProvider(QStringLiteral("windowSettingProvider"));
const NotifierProvider<VpnSetting> vpnSettingProvider(QStringLiteral("vpnSettingProvider"), autoDispose);
const NotifierProvider<NetworkSetting> networkSettingProvider(QStringLiteral("networkSettingProvider"), autoDispose);
const NotifierProvider<ThemeSetting> themeSettingProvider(QStringLiteral("themeSettingProvider"), autoDispose);
const NotifierProvider<CurrentProfileId> currentProfileIdProvider(
    QStringLiteral("currentProfileIdProvider"), autoDispose);
const NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider(
    QStringLiteral("proxiesStyleSettingProvider"), autoDispose);
const NotifierProvider<PatchClashConfigNotifier> patchClashConfigProvider(
    QStringLiteral("patchClashConfigProvider"), autoDispose);
const NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider(QStringLiteral("excludeSSIDsProvider"), autoDispose);

// Uses `watch` rather than `read`, so a change in one section rebuilds the document and, while
// `configProvider` is listened to, the sections stay in use too.
const Provider<Config> configProvider(
    QStringLiteral("configProvider"),
    [](Ref &ref) {
        // Watched in this order; the document's fields are then filled by name.
        const AppSettingProps appSetting = ref.watch(appSettingProvider);
        const WindowProps window = ref.watch(windowSettingProvider);
        const VpnProps vpn = ref.watch(vpnSettingProvider);
        const NetworkProps network = ref.watch(networkSettingProvider);
        const ThemeProps theme = ref.watch(themeSettingProvider);
        const std::optional<std::int64_t> currentProfileId = ref.watch(currentProfileIdProvider);
        const ProxiesStyleProps proxiesStyle = ref.watch(proxiesStyleSettingProvider);
        const PatchClashConfig patch = ref.watch(patchClashConfigProvider);
        const QStringList excludeSSIDs = ref.watch(excludeSSIDsProvider);
        // A member not assigned below keeps its default. A new section therefore needs a watch
        // above, an assignment here and a seed in `buildConfigOverrides`; with one of them left
        // out, its value would not survive a save and restart.
        Config config;
        config.currentProfileId = currentProfileId;
        config.appSettingProps = appSetting;
        config.networkProps = network;
        config.vpnProps = vpn;
        config.themeProps = theme;
        config.proxiesStyleProps = proxiesStyle;
        config.windowProps = window;
        config.patchClashConfig = patch;
        config.excludeSSIDs = excludeSSIDs;
        return config;
    },
    autoDispose);

// Each seed stands in for the section's `build()`, which would return a default-constructed value.
// A section left out here would start from defaults, and the next assembled document would carry
// them.
std::vector<BuildOverride> buildConfigOverrides(const Config &config)
{
    return {
        appSettingProvider.overrideWithBuild(config.appSettingProps),
        windowSettingProvider.overrideWithBuild(config.windowProps),
        vpnSettingProvider.overrideWithBuild(config.vpnProps),
        networkSettingProvider.overrideWithBuild(config.networkProps),
        themeSettingProvider.overrideWithBuild(config.themeProps),
        currentProfileIdProvider.overrideWithBuild(config.currentProfileId),
        proxiesStyleSettingProvider.overrideWithBuild(config.proxiesStyleProps),
        patchClashConfigProvider.overrideWithBuild(config.patchClashConfig),
        excludeSSIDsProvider.overrideWithBuild(config.excludeSSIDs),
    };
}

ProviderSubscription listenConfigForSaving(ProviderContainer &container)
{
    // Made now, the store action takes the document read at start as the
    // one a failed save goes back to.
    (void)container.notifier(storeActionProvider);
    // The callback keeps the container by reference, so the container must outlive the
    // subscription.
    return container.listen(configProvider, [&container](const std::optional<Config> &previous, const Config &next) {
        // With no previous document the new one counts as changed and is saved; a rebuild that
        // comes out equal is not.
        if (previous && *previous == next) {
            return;
        }
        container.notifier(storeActionProvider).savePreferencesDebounce();
    });
}

} // namespace tovrin
