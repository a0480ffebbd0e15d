/*
 * Holds the logic of two tunnel records: Tun, the app's own settings, and ProfileTun, the values
 * that can override a profile's. Both are read strictly by fromJson, or through decodeSalvaging
 * when stored data may be damaged. From Tun come the short section for the core and the list of
 * VPN routes. ProfileTun is written out through a set of keys that goes with its values.
 * withLegacyTunOverride builds such a pair from an older patch that has only a "tun" map.
 */
#include "models/tun.h"

#include "base/cidr.h"
#include "base/converter.h"
#include "base/json_read.h"
#include "models/record_text.h"

#include <QHash>

namespace tovrin {
namespace {

constexpr std::int64_t defaultMtu = 9000;

/// 0 or less means "not set"; anything else is held to what a device accepts.
std::int64_t clampMtu(std::int64_t mtu)
{
    if (mtu <= 0) {
        return defaultMtu;
    }
    // 500 becomes 1280, 70000 becomes 65535 and 1500 stays as it is.
    return std::clamp<std::int64_t>(mtu, 1280, 65535);
}

// A missing key gives an empty list, but a value that is not a list, or an item that is not an
// integer, throws.
QList<std::int64_t> intListOr(const Json &obj, std::string_view key)
{
    QList<std::int64_t> out;
    const Json *v = jr::find(obj, key);
    if (v == nullptr) {
        return out;
    }
    if (!v->is_array()) {
        jr::typeError(*v, "a list of integers", key);
    }
    for (const Json &item : *v) {
        out.append(jr::toInt(item, key));
    }
    return out;
}

Json intListJson(const QList<std::int64_t> &values)
{
    Json out = Json::array();
    for (std::int64_t v : values) {
        out.push_back(v);
    }
    return out;
}

} // namespace

// --- Tun ---

std::size_t Tun::hash() const
{
    // The seed is fixed at 0, so the result does not depend on Qt's per-process hash seed.
    return qHashMulti(
        0, enable, device, static_cast<int>(stack), routeAddress, mtu, congestionController, routeExcludeAddress);
}

QString Tun::toString() const
{
    return RecordText("Tun")
        .field("enable", enable)
        .field("device", device)
        .field("stack", stack)
        .field("routeAddress", routeAddress)
        .field("mtu", mtu)
        .field("congestionController", congestionController)
        .field("routeExcludeAddress", routeExcludeAddress)
        .str();
}

Json Tun::toJson() const
{
    return Json{
        {"enable", enable},
        {"device", device},
        {"stack", stack},
        {"route-address", routeAddress},
        {"mtu", mtu},
        {"congestion-controller", congestionController},
        {"route-exclude-address", routeExcludeAddress},
    };
}

Tun Tun::fromJson(const Json &json)
{
    jr::object(json, "tun");
    Tun t;
    t.enable = jr::boolOr(json, "enable", t.enable);
    t.device = jr::stringOr(json, "device", t.device);
    if (const Json *stack = jr::find(json, "stack")) {
        t.stack = fromWordStrict<TunStack>(jr::toString(*stack, "stack"));
    }
    t.routeAddress = jr::stringListOr(json, "route-address");
    // A missing key keeps the member's default; a stored number goes through clampMtu, so 0 ends
    // as 9000.
    if (const auto mtu = jr::optInt(json, "mtu")) {
        t.mtu = clampMtu(*mtu);
    }
    const QString controller = jr::stringOr(json, "congestion-controller");
    // An empty text counts as not set and must not wipe out the default controller.
    if (!controller.isEmpty()) {
        t.congestionController = controller;
    }
    t.routeExcludeAddress = jr::stringListOr(json, "route-exclude-address");
    return t;
}

Tun Tun::safeFormJson(const Json &json)
{
    // fromJson wants a map, so an absent section is answered here with the defaults.
    if (json.is_null()) {
        return Tun{};
    }
    return decodeSalvaging<Tun>(QStringLiteral("tun config"), json, &Tun::fromJson);
}

Json Tun::coreJson() const
{
    // Built from toJson so that the three shared values have the same written form in both places.
    const Json written = toJson();
    // Only these keys go out: MTU, controller and routes are left out, and "auto-route" is
    // constantly true, not a setting of the record.
    return Json{
        {"enable", written["enable"]},
        {"device", written["device"]},
        {"stack", written["stack"]},
        {"auto-route", true},
    };
}

QStringList Tun::excludedRoutes(bool bypassPrivateRoute) const
{
    // Works on a copy, so the private ranges never enter the stored exclusions. They follow the
    // user's own entries, and duplicates are not removed.
    QStringList out = routeExcludeAddress;
    if (bypassPrivateRoute) {
        out.append(privateRouteCidrs);
    }
    return out;
}

QCoro::Task<QStringList> Tun::vpnRouteAddress(bool bypassPrivateRoute) const
{
    // Copies taken before the first suspension: the record may be gone by the
    // time the background work finishes.
    const QStringList include = routeAddress;
    const QStringList exclude = excludedRoutes(bypassPrivateRoute);
    // With nothing to include or exclude, the empty list is returned without starting the
    // subtraction. One non-empty list is enough to need it.
    if (include.isEmpty() && exclude.isEmpty()) {
        co_return QStringList{};
    }
    co_return co_await subtractCidrsTask(include, exclude);
}

// --- ProfileTun ---

std::size_t ProfileTun::hash() const
{
    return qHashMulti(0, mtu, congestionController, strictRoute, routeAddress, routeExcludeAddress, dnsHijack,
        udpTimeout, disableIcmpForwarding, gso, includeInterface, excludeInterface, includeUid, excludeUid,
        excludeSrcPort, excludeDstPort);
}

QString ProfileTun::toString() const
{
    return RecordText("ProfileTun")
        .field("mtu", mtu)
        .field("congestionController", congestionController)
        .field("strictRoute", strictRoute)
        .field("routeAddress", routeAddress)
        .field("routeExcludeAddress", routeExcludeAddress)
        .field("dnsHijack", dnsHijack)
        .field("udpTimeout", udpTimeout)
        .field("disableIcmpForwarding", disableIcmpForwarding)
        .field("gso", gso)
        .field("includeInterface", includeInterface)
        .field("excludeInterface", excludeInterface)
        .field("includeUid", includeUid)
        .field("excludeUid", excludeUid)
        .field("excludeSrcPort", excludeSrcPort)
        .field("excludeDstPort", excludeDstPort)
        .str();
}

Json ProfileTun::toJson() const
{
    return Json{
        {"mtu", mtu},
        {"congestion-controller", congestionController},
        {"strict-route", strictRoute},
        {"route-address", routeAddress},
        {"route-exclude-address", routeExcludeAddress},
        {"dns-hijack", dnsHijack},
        {"udp-timeout", udpTimeout},
        {"disable-icmp-forwarding", disableIcmpForwarding},
        {"gso", gso},
        {"include-interface", includeInterface},
        {"exclude-interface", excludeInterface},
        {"include-uid", intListJson(includeUid)},
        {"exclude-uid", intListJson(excludeUid)},
        {"exclude-src-port", intListJson(excludeSrcPort)},
        {"exclude-dst-port", intListJson(excludeDstPort)},
    };
}

ProfileTun ProfileTun::fromJson(const Json &json)
{
    jr::object(json, "tun-override");
    ProfileTun t;
    t.mtu = jr::intOr(json, "mtu", t.mtu);
    t.congestionController = jr::stringOr(json, "congestion-controller", t.congestionController);
    t.strictRoute = jr::boolOr(json, "strict-route", t.strictRoute);
    t.routeAddress = jr::stringListOr(json, "route-address");
    t.routeExcludeAddress = jr::stringListOr(json, "route-exclude-address");
    // This list passes its default on, so a missing "dns-hijack" keeps it, while the missing route
    // and interface lists become empty.
    t.dnsHijack = jr::stringListOr(json, "dns-hijack", t.dnsHijack);
    t.udpTimeout = jr::intOr(json, "udp-timeout", t.udpTimeout);
    t.disableIcmpForwarding = jr::boolOr(json, "disable-icmp-forwarding", t.disableIcmpForwarding);
    t.gso = jr::boolOr(json, "gso", t.gso);
    t.includeInterface = jr::stringListOr(json, "include-interface");
    t.excludeInterface = jr::stringListOr(json, "exclude-interface");
    t.includeUid = intListOr(json, "include-uid");
    t.excludeUid = intListOr(json, "exclude-uid");
    t.excludeSrcPort = intListOr(json, "exclude-src-port");
    t.excludeDstPort = intListOr(json, "exclude-dst-port");
    return t;
}

ProfileTun ProfileTun::safeFromJson(const Json &json)
{
    return decodeSalvaging<ProfileTun>(QStringLiteral("tun override"), json, &ProfileTun::fromJson);
}

Json ProfileTun::overrideJson(const TunOverrideKeys &keys) const
{
    // The namespace must be spelled out, since inside this method the plain name finds the member
    // and hides the free function.
    return tovrin::overrideJson(toJson(), keys);
}

// --- legacy stored patches ---

Json withLegacyTunOverride(const Json &patch)
{
    // The keys entry marks a patch that is already in the newer form, so its overrides are not
    // rebuilt from "tun".
    if (!patch.is_object() || patch.contains("tun-override-keys")) {
        return patch;
    }
    const auto old = patch.find("tun");
    if (old == patch.end() || !old->is_object()) {
        return patch;
    }
    // The salvaging reader keeps one damaged old value from losing the rest. The values also
    // arrive normalised: an old MTU of 500 is carried over as 1280.
    const Tun tun = Tun::safeFormJson(*old);
    ProfileTun override;
    override.mtu = tun.mtu;
    override.congestionController = tun.congestionController;
    // Tun has no strict-route field, so the flag is taken from the raw map. Anything but a stored
    // true gives false.
    const auto strict = old->find("strict-route");
    override.strictRoute = strict != old->end() && strict->is_boolean() && strict->get<bool>();
    override.routeAddress = tun.routeAddress;
    override.routeExcludeAddress = tun.routeExcludeAddress;

    // A key is set only where the old value departs from a fresh ProfileTun, or, for the flag and
    // the routes, where it is true or not empty. An old "tun" with one route address and
    // strict-route true thus gets the routeAddress and strictRoute keys.
    const ProfileTun defaults;
    TunOverrideKeys keys;
    if (override.mtu != defaults.mtu) {
        keys.insert(TunOverrideKey::mtu);
    }
    if (override.congestionController != defaults.congestionController) {
        keys.insert(TunOverrideKey::congestionController);
    }
    if (override.strictRoute) {
        keys.insert(TunOverrideKey::strictRoute);
    }
    if (!override.routeAddress.isEmpty()) {
        keys.insert(TunOverrideKey::routeAddress);
    }
    if (!override.routeExcludeAddress.isEmpty()) {
        keys.insert(TunOverrideKey::routeExcludeAddress);
    }
    // The old "tun" map stays in the copy. The keys entry is written even when no key was set, so
    // a second call returns the patch unchanged.
    Json out = patch;
    out["tun-override"] = override.toJson();
    out["tun-override-keys"] = keys.toJson();
    return out;
}

} // namespace tovrin
