#pragma once

#include "base/json.h"
#include "models/app_setting_props.h"
#include "models/network_props.h"
#include "models/patch_clash_config.h"
#include "models/proxies_style_props.h"
#include "models/theme_props.h"
#include "models/vpn_props.h"
#include "models/window_props.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief The settings document: the selected profile, the settings
/// sections, the app-wide patch and the Wi-Fi networks on which the proxy
/// pauses. Stored whole, as one JSON text, by the preference store.
///
/// Copies are plain copies with fields assigned; clearing the selection is
/// `currentProfileId.reset()`.
struct Config {
    std::optional<std::int64_t> currentProfileId;
    AppSettingProps appSettingProps;
    NetworkProps networkProps;
    VpnProps vpnProps;
    ThemeProps themeProps;
    ProxiesStyleProps proxiesStyleProps;
    /// Stored under "tovrinCompactWindowGeometry".
    WindowProps windowProps;
    PatchClashConfig patchClashConfig;
    QStringList excludeSSIDs;

    bool operator==(const Config &) const = default;
    [[nodiscard]] std::size_t hash() const;
    /// Every field in order; neither secret is shown.
    [[nodiscard]] QString toString() const;

    /// All nine keys in order, in the current form: never a key of an older
    /// form, and the two secrets (controller secret, inbound password) as
    /// empty strings. The preference store keeps the secrets elsewhere.
    [[nodiscard]] Json toJson() const;

    /// Reads a stored map, converting the older stored forms (the route
    /// mode, the single DNS-override switch). Throws the first error met.
    [[nodiscard]] static Config strictFromJson(const Json &json);
    /// As strictFromJson, but damaged entries are dropped (and logged as
    /// config values) instead of failing the read.
    [[nodiscard]] static Config fromJson(const Json &json);
    /// Null gives the default document; a map reads as fromJson().
    [[nodiscard]] static Config realFromJson(const Json &json);
};

} // namespace tovrin
