/*
 * Converts a profile's overrides to and from stored JSON, and produces the two derived forms: a
 * provider's options as the core takes them, and the overrides merged with the app-wide TUN
 * settings. The stored form writes unset values as null, whereas definition leaves them out, so
 * the two are not interchangeable. Reading starts at ProfileOverrides::safeFromJson, which runs
 * the strict fromJson under salvage; that in turn hands the sections and providers to their own
 * readers. Hashes, texts and JSON list their fields by hand, so a new field has to be added in
 * each of them.
 */
#include "models/profile_overrides.h"

#include "base/converter.h"
#include "base/json_read.h"
#include "models/app_setting_props.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {
namespace {

// Treats an empty text like an unset one. Only definition uses it; the stored form keeps the
// difference.
std::optional<QString> nonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

// Writes an unset value as an explicit null, which keeps the key present in the stored object.
template <typename T> Json optJson(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

// --- ProviderHealthCheck ---

std::size_t ProviderHealthCheck::hash() const
{
    return hashFields(url, interval, timeout, lazy, expectedStatus);
}

QString ProviderHealthCheck::toString() const
{
    return RecordText("ProviderHealthCheck")
        .field("url", url)
        .field("interval", interval)
        .field("timeout", timeout)
        .field("lazy", lazy)
        .field("expectedStatus", expectedStatus)
        .str();
}

Json ProviderHealthCheck::toJson() const
{
    // The braces build an object, not an array, because each entry is a pair that begins with a
    // text.
    return Json{{"url", optJson(url)}, {"interval", optJson(interval)}, {"timeout", optJson(timeout)},
        {"lazy", optJson(lazy)}, {"expected-status", optJson(expectedStatus)}};
}

// An absent key stays unset, which is not the same as false or 0: definition passes on a "lazy" of
// false but omits an unset one. Keys not named here are ignored, among them the "enable" that
// definition writes.
ProviderHealthCheck ProviderHealthCheck::fromJson(const Json &json)
{
    jr::object(json, "health-check");
    ProviderHealthCheck h;
    h.url = jr::optString(json, "url");
    h.interval = jr::optInt(json, "interval");
    h.timeout = jr::optInt(json, "timeout");
    h.lazy = jr::optBool(json, "lazy");
    h.expectedStatus = jr::optString(json, "expected-status");
    return h;
}

// --- ProviderOverride ---

std::size_t ProviderOverride::hash() const
{
    return hashFields(additionalPrefix, additionalSuffix, udp, skipCertVerify, ipVersion);
}

QString ProviderOverride::toString() const
{
    return RecordText("ProviderOverride")
        .field("additionalPrefix", additionalPrefix)
        .field("additionalSuffix", additionalSuffix)
        .field("udp", udp)
        .field("skipCertVerify", skipCertVerify)
        .field("ipVersion", ipVersion ? enumToString(*ipVersion) : QStringLiteral("null"))
        .str();
}

Json ProviderOverride::toJson() const
{
    return Json{{"additional-prefix", optJson(additionalPrefix)}, {"additional-suffix", optJson(additionalSuffix)},
        {"udp", optJson(udp)}, {"skip-cert-verify", optJson(skipCertVerify)}, {"ip-version", optJson(ipVersion)}};
}

ProviderOverride ProviderOverride::fromJson(const Json &json)
{
    jr::object(json, "override");
    ProviderOverride o;
    o.additionalPrefix = jr::optString(json, "additional-prefix");
    o.additionalSuffix = jr::optString(json, "additional-suffix");
    o.udp = jr::optBool(json, "udp");
    o.skipCertVerify = jr::optBool(json, "skip-cert-verify");
    // Checked in two steps: the value must be a text, and the text must be a known word. Without
    // the key the version stays unset and the provider's proxies keep theirs.
    if (const Json *word = jr::find(json, "ip-version")) {
        o.ipVersion = fromWordStrict<IpVersion>(jr::toString(*word, "ip-version"));
    }
    return o;
}

// --- ProxyProviderOptions ---

std::size_t ProxyProviderOptions::hash() const
{
    return hashFields(healthCheck, filter, excludeFilter, proxyOverride, memberLayout);
}

QString ProxyProviderOptions::toString() const
{
    return RecordText("ProxyProviderOptions")
        .field("healthCheck", healthCheck.toString())
        .field("filter", filter)
        .field("excludeFilter", excludeFilter)
        .field("proxyOverride", proxyOverride.toString())
        .field("memberLayout", memberLayout ? fieldText(*memberLayout) : QStringLiteral("null"))
        .str();
}

Json ProxyProviderOptions::toJson() const
{
    // "memberLayout" belongs to the stored form alone; definition has no counterpart for it.
    return Json{{"health-check", healthCheck.toJson()}, {"filter", optJson(filter)},
        {"exclude-filter", optJson(excludeFilter)}, {"override", proxyOverride.toJson()},
        {"memberLayout", optJson(memberLayout)}};
}

// Strict throughout: a wrong type in either nested section throws out of this reader as well. A
// section that is absent leaves its member with all fields unset.
ProxyProviderOptions ProxyProviderOptions::fromJson(const Json &json)
{
    jr::object(json, "proxy-providers");
    ProxyProviderOptions o;
    if (const Json *check = jr::find(json, "health-check")) {
        o.healthCheck = ProviderHealthCheck::fromJson(*check);
    }
    o.filter = jr::optString(json, "filter");
    o.excludeFilter = jr::optString(json, "exclude-filter");
    if (const Json *override = jr::find(json, "override")) {
        o.proxyOverride = ProviderOverride::fromJson(*override);
    }
    o.memberLayout = jr::optStringList(json, "memberLayout");
    return o;
}

Json ProxyProviderOptions::definition() const
{
    // Works on copies, so the stored options keep their empty texts. The clean-up has to come
    // before the comparisons below: a check whose only content is an empty URL then equals a
    // default one and is left out entirely.
    ProviderHealthCheck check = healthCheck;
    check.url = nonEmpty(check.url);
    check.expectedStatus = nonEmpty(check.expectedStatus);
    ProviderOverride override = proxyOverride;
    override.additionalPrefix = nonEmpty(override.additionalPrefix);
    override.additionalSuffix = nonEmpty(override.additionalSuffix);

    Json out = Json::object();
    if (check != ProviderHealthCheck{}) {
        // Any one setting is enough to switch the check on. With only an interval of 300 set, the
        // result is "enable" true, the default test URL and "interval" 300.
        Json inner{{"enable", true}, {"url", check.url.value_or(defaultTestUrl())}};
        if (check.interval) {
            inner["interval"] = *check.interval;
        }
        if (check.timeout) {
            inner["timeout"] = *check.timeout;
        }
        if (check.lazy) {
            inner["lazy"] = *check.lazy;
        }
        if (check.expectedStatus) {
            inner["expected-status"] = *check.expectedStatus;
        }
        out["health-check"] = std::move(inner);
    }
    // Tested only for being set, so an empty filter is still written, unlike the empty texts
    // cleared above.
    if (filter) {
        out["filter"] = *filter;
    }
    if (excludeFilter) {
        out["exclude-filter"] = *excludeFilter;
    }
    // A set false counts as content: with only udp set to false, the entry is {"udp": false}. With
    // nothing set, "override" does not appear at all.
    if (override != ProviderOverride{}) {
        Json inner = Json::object();
        if (override.additionalPrefix) {
            inner["additional-prefix"] = *override.additionalPrefix;
        }
        if (override.additionalSuffix) {
            inner["additional-suffix"] = *override.additionalSuffix;
        }
        if (override.udp) {
            inner["udp"] = *override.udp;
        }
        if (override.skipCertVerify) {
            inner["skip-cert-verify"] = *override.skipCertVerify;
        }
        if (override.ipVersion) {
            inner["ip-version"] = *override.ipVersion;
        }
        out["override"] = std::move(inner);
    }
    return out;
}

// --- ProfileOverrides ---

std::size_t ProfileOverrides::hash() const
{
    // Key sets are equal regardless of their order, so their own hashes must not depend on order
    // either, or equal overrides would hash differently. The providers are a list, where order
    // does count for equality.
    return hashFields(
        dns, dnsOverrideKeys, ntp, ntpOverrideKeys, sniffer, snifferOverrideKeys, tun, tunOverrideKeys, proxyProviders);
}

QString ProfileOverrides::toString() const
{
    QStringList providers;
    for (const auto &[name, options] : proxyProviders) {
        providers.append(name + QStringLiteral(": ") + options.toString());
    }
    return RecordText("ProfileOverrides")
        .field("dns", dns.toString())
        .field("dnsOverrideKeys", dnsOverrideKeys.toString())
        .field("ntp", ntp.toString())
        .field("ntpOverrideKeys", ntpOverrideKeys.toString())
        .field("sniffer", sniffer.toString())
        .field("snifferOverrideKeys", snifferOverrideKeys.toString())
        .field("tun", tun.toString())
        .field("tunOverrideKeys", tunOverrideKeys.toString())
        .field("proxyProviders", u'{' + providers.join(QStringLiteral(", ")) + u'}')
        .str();
}

Json ProfileOverrides::toJson() const
{
    // Starts as an object so that having no providers gives {} and not null. Names become keys, so
    // if a name occurred twice the later options would replace the earlier ones.
    Json providers = Json::object();
    for (const auto &[name, options] : proxyProviders) {
        providers[name.toStdString()] = options.toJson();
    }
    return Json{
        {"dns", dns.toJson()},
        {"dns-override-keys", dnsOverrideKeys.toJson()},
        {"ntp", ntp.toJson()},
        {"ntp-override-keys", ntpOverrideKeys.toJson()},
        {"sniffer", sniffer.toJson()},
        {"sniffer-override-keys", snifferOverrideKeys.toJson()},
        {"tun", tun.toJson()},
        {"tun-override-keys", tunOverrideKeys.toJson()},
        {"proxy-providers", providers},
    };
}

ProfileOverrides ProfileOverrides::fromJson(const Json &json)
{
    // Must come first: the value() lookups below throw an error of the JSON library's own when
    // called on something that is not an object.
    jr::object(json, "overrides");
    ProfileOverrides o;
    if (const Json *dns = jr::find(json, "dns")) {
        // Two levels of strictness meet here: a section that is not an object throws, while damage
        // inside the object is left to the section's own salvaging reader. The ntp, sniffer and
        // tun sections follow the same pattern.
        o.dns = Dns::safeDnsFromJson(jr::object(*dns, "dns"));
    }
    // An absent key set is passed on as null, so its reader runs in either case and decides what
    // null means; the second argument is the name it is given for the key.
    o.dnsOverrideKeys = DnsOverrideKeys::fromJson(json.value("dns-override-keys", Json()), "dns-override-keys");
    if (const Json *ntp = jr::find(json, "ntp")) {
        o.ntp = Ntp::safeNtpFromJson(jr::object(*ntp, "ntp"));
    }
    o.ntpOverrideKeys = NtpOverrideKeys::fromJson(json.value("ntp-override-keys", Json()), "ntp-override-keys");
    if (const Json *sniffer = jr::find(json, "sniffer")) {
        o.sniffer = Sniffer::safeSnifferFromJson(jr::object(*sniffer, "sniffer"));
    }
    o.snifferOverrideKeys
        = SnifferOverrideKeys::fromJson(json.value("sniffer-override-keys", Json()), "sniffer-override-keys");
    if (const Json *tun = jr::find(json, "tun")) {
        o.tun = ProfileTun::safeFromJson(jr::object(*tun, "tun"));
    }
    o.tunOverrideKeys = TunOverrideKeys::fromJson(json.value("tun-override-keys", Json()), "tun-override-keys");
    if (const Json *providers = jr::find(json, "proxy-providers")) {
        jr::object(*providers, "proxy-providers");
        // A provider that cannot be read throws and ends the strict read. Providers are appended
        // in the order in which the object yields them.
        for (auto it = providers->begin(); it != providers->end(); ++it) {
            o.proxyProviders.append({QString::fromStdString(it.key()), ProxyProviderOptions::fromJson(it.value())});
        }
    }
    return o;
}

ProfileOverrides ProfileOverrides::safeFromJson(const Json &json)
{
    // Passes the strict reader itself, so a rule changed in fromJson holds for the tolerant path
    // too.
    return decodeSalvaging<ProfileOverrides>(QStringLiteral("profile overrides"), json, &ProfileOverrides::fromJson);
}

// Merges in JSON form, since a key's path then serves to copy its value without a case for each
// field. Say the app picks A and the profile picks B: the result has the app's value for A, the
// profile's for B, and both keys. A key picked by both takes the profile's value.
ProfileOverrides ProfileOverrides::overAppTun(const ProfileTun &appTun, const TunOverrideKeys &appKeys) const
{
    const Json own = tun.toJson();
    Json merged = appTun.toJson();
    for (TunOverrideKey key : tunOverrideKeys) {
        const std::string path = overrideKeyPath(key).toStdString();
        // at() throws when the path is missing, so each override key's path must be a top-level
        // key that ProfileTun::toJson writes, whatever its value.
        merged[path] = own.at(path);
    }
    // Starting from the app-wide keys is what puts them ahead of the profile's own.
    TunOverrideKeys keys = appKeys;
    for (TunOverrideKey key : tunOverrideKeys) {
        keys.insert(key);
    }
    // This record stays as it is; only the TUN section and its keys differ in the copy. The merged
    // JSON goes through the strict reader, as both sources were just written by toJson.
    auto next = *this;
    next.tun = ProfileTun::fromJson(merged);
    next.tunOverrideKeys = keys;
    return next;
}

} // namespace tovrin
