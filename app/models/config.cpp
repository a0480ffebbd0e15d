/*
 * Reads, writes, hashes and prints the settings document. Reading starts by converting the old
 * route mode on a copy, hands each section to its own reader, and ends by applying the old DNS
 * switch, which must see the keys already read. The tolerant entry points wrap that same strict
 * read, so a conversion added there reaches them all. Writing produces the current form only and
 * blanks two secrets at the end.
 */
#include "models/config.h"

#include "base/converter.h"
#include "base/json_read.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

/// The route mode of older versions becomes the private-route switch; turned
/// on, it also means the TUN routes everything (no route-address list).
Json withLegacyRouteMode(const Json &json)
{
    const auto network = json.find("networkProps");
    // An existing "bypassPrivateRoute" marks the current form and wins over a leftover
    // "routeMode", so a document that holds both is returned unchanged.
    if (network == json.end() || !network->is_object() || !network->contains("routeMode")
        || network->contains("bypassPrivateRoute")) {
        return json;
    }
    // Any value other than "bypassPrivate" turns the switch off.
    const bool bypass = (*network)["routeMode"] == "bypassPrivate";
    Json amended = json;
    // The "routeMode" entry stays; the network reader ignores it.
    amended["networkProps"]["bypassPrivateRoute"] = bypass;
    if (bypass) {
        const auto patch = json.find("patchClashConfig");
        // Both levels must already be maps: indexing into the amended copy would otherwise create
        // a section the document never had, or throw on a value of another type.
        if (patch != json.end() && patch->is_object()) {
            const auto tun = patch->find("tun");
            if (tun != patch->end() && tun->is_object()) {
                amended["patchClashConfig"]["tun"]["route-address"] = Json::array();
            }
        }
    }
    return amended;
}

/// The single DNS-override switch of older versions, a top-level key of the
/// document, becomes a set of override keys. Looks at the document as given,
/// not at the amended map.
Config withLegacyOverrideDns(Config config, const Json &json)
{
    const auto overrideDns = json.find("overrideDns");
    if (overrideDns == json.end()) {
        return config;
    }
    // Only a JSON true keeps keys, and only those of the keys just read that
    // profileDnsOverrideKeys lets through; false, null or any other value clears the set.
    config.patchClashConfig.dnsOverrideKeys
        = *overrideDns == true ? profileDnsOverrideKeys(config.patchClashConfig.dnsOverrideKeys) : DnsOverrideKeys{};
    return config;
}

/// A section present in the document must be a map.
const Json *sectionMap(const Json &json, std::string_view key)
{
    // The returned pointer leads into the given document, so it must not outlive it; nullptr tells
    // the caller to keep the defaults.
    const Json *value = jr::find(json, key);
    if (value != nullptr) {
        jr::object(*value, key);
    }
    return value;
}

} // namespace

std::size_t Config::hash() const
{
    return hashFields(currentProfileId, appSettingProps, networkProps, vpnProps, themeProps, proxiesStyleProps,
        windowProps, patchClashConfig, excludeSSIDs);
}

QString Config::toString() const
{
    return RecordText("Config")
        .field("currentProfileId", currentProfileId)
        .field("appSettingProps", appSettingProps)
        .field("networkProps", networkProps)
        .field("vpnProps", vpnProps)
        .field("themeProps", themeProps)
        .field("proxiesStyleProps", proxiesStyleProps)
        .field("windowProps", windowProps)
        .field("patchClashConfig", patchClashConfig)
        .field("excludeSSIDs", excludeSSIDs)
        .str();
}

Json Config::toJson() const
{
    Json json{
        {"currentProfileId", currentProfileId},
        {"appSettingProps", appSettingProps.toJson()},
        {"networkProps", networkProps.toJson()},
        {"vpnProps", vpnProps.toJson()},
        {"themeProps", themeProps.toJson()},
        {"proxiesStyleProps", proxiesStyleProps.toJson()},
        {"tovrinCompactWindowGeometry", windowProps.toJson()},
        {"patchClashConfig", patchClashConfig.toJson()},
        {"excludeSSIDs", excludeSSIDs},
    };
    // Blanked after the sections have written themselves, so whatever they put there is replaced;
    // indexing also adds a key that a section left out.
    json["networkProps"]["authentication"]["password"] = "";
    json["patchClashConfig"]["secret"] = "";
    return json;
}

Config Config::strictFromJson(const Json &stored)
{
    jr::object(stored, "config");
    // The amended copy must live until the end of the read, since the section pointers below point
    // into it.
    const Json json = withLegacyRouteMode(stored);
    Config config;
    config.currentProfileId = jr::optInt(json, "currentProfileId");
    if (const Json *section = sectionMap(json, "appSettingProps")) {
        config.appSettingProps = AppSettingProps::safeFromJson(*section);
    }
    if (const Json *section = sectionMap(json, "networkProps")) {
        config.networkProps = NetworkProps::fromJson(*section);
    }
    if (const Json *section = sectionMap(json, "vpnProps")) {
        config.vpnProps = VpnProps::fromJson(*section);
    }
    const Json *theme = sectionMap(json, "themeProps");
    // Read even when the section is missing: the theme reader then gets null and decides itself
    // what an absent theme means, while the other sections keep their member defaults.
    config.themeProps = ThemeProps::safeFromJson(theme ? *theme : Json());
    if (const Json *section = sectionMap(json, "proxiesStyleProps")) {
        config.proxiesStyleProps = ProxiesStyleProps::fromJson(*section);
    }
    if (const Json *section = sectionMap(json, "tovrinCompactWindowGeometry")) {
        config.windowProps = WindowProps::fromJson(*section);
    }
    if (const Json *section = sectionMap(json, "patchClashConfig")) {
        config.patchClashConfig = PatchClashConfig::fromJson(*section);
    }
    config.excludeSSIDs = jr::stringListOr(json, "excludeSSIDs");
    // Comes last because it rewrites the override keys inside patchClashConfig, which the section
    // read above would otherwise overwrite.
    return withLegacyOverrideDns(std::move(config), stored);
}

Config Config::fromJson(const Json &json)
{
    return decodeSalvaging(QStringLiteral("config"), json, &Config::strictFromJson);
}

Config Config::realFromJson(const Json &json)
{
    // Caught here because the strict read demands a map at the top level.
    if (json.is_null()) {
        return {};
    }
    return fromJson(json);
}

} // namespace tovrin
