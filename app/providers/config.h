#pragma once

#include "models/config.h"
#include "state/provider_container.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

/// @brief The settings document held as nine sections, one provider each,
/// and `configProvider`, which puts them together again. Screens and actions
/// change settings only through these; every change of the whole document
/// is saved, debounced.

namespace tovrin {

/// A settings section: `update` keeps the result only when it differs from
/// the current section; writers that hold the notifier may also `set` it.
template <typename T> class SettingNotifier : public Notifier<T> {
public:
    T build() override { return T{}; }
    void set(T value) { this->setState(std::move(value)); }
};

class AppSetting : public SettingNotifier<AppSettingProps> { };
class WindowSetting : public SettingNotifier<WindowProps> { };
class VpnSetting : public SettingNotifier<VpnProps> { };
class NetworkSetting : public SettingNotifier<NetworkProps> { };
class ThemeSetting : public SettingNotifier<ThemeProps> { };
class CurrentProfileId : public SettingNotifier<std::optional<std::int64_t>> { };
class ProxiesStyleSetting : public SettingNotifier<ProxiesStyleProps> { };
class PatchClashConfigNotifier : public SettingNotifier<PatchClashConfig> { };
/// The Wi-Fi names on which the proxy pauses; compared by value, so an
/// equal list built anew changes nothing.
class ExcludeSSIDs : public SettingNotifier<QStringList> { };

extern const NotifierProvider<AppSetting> appSettingProvider;
/// Kept alive: only `configProvider` and the exit sequence read it.
extern const NotifierProvider<WindowSetting> windowSettingProvider;
extern const NotifierProvider<VpnSetting> vpnSettingProvider;
extern const NotifierProvider<NetworkSetting> networkSettingProvider;
extern const NotifierProvider<ThemeSetting> themeSettingProvider;
extern const NotifierProvider<CurrentProfileId> currentProfileIdProvider;
extern const NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider;
extern const NotifierProvider<PatchClashConfigNotifier> patchClashConfigProvider;
extern const NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider;

/// The whole document, from the nine sections.
extern const Provider<Config> configProvider;

/// The seeds of the nine sections from the document read at start, in the
/// order the container is made with (after the runtime seeds).
[[nodiscard]] std::vector<BuildOverride> buildConfigOverrides(const Config &config);

/// The application state manager's listener on the document, for the whole
/// run: it keeps every section watched (an auto-dispose section that lost
/// its last watcher would start again from its seed, and the user's change
/// would be lost) and saves every changed document, debounced.
[[nodiscard]] ProviderSubscription listenConfigForSaving(ProviderContainer &container);

} // namespace tovrin
