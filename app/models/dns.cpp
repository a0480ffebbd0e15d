/*
 * Converts the DNS section between its typed form, its stored JSON and the JSON the core reads,
 * and lays selected keys over another section. The stored form keeps policy values as plain text;
 * coreJson() starts from it and splits the policies, and overrideJson() then picks keys out of
 * that result. mergeDnsOverride() puts such a partial map over a base section. The key-set helpers
 * decide which keys count for older documents and for profiles. A new field has to be added to the
 * hash, the text, the writer and the reader alike.
 */
#include "models/dns.h"

#include "base/converter.h"
#include "base/json_read.h"
#include "models/record_read.h"
#include "models/record_text.h"

#include <QHash>
#include <QRegularExpression>

namespace tovrin {
namespace {

PolicyMap policyOr(const Json &obj, std::string_view key)
{
    // An absent policy gives an empty map, which is also the member's default.
    const Json *v = jr::find(obj, key);
    return v ? jr::toStringPairs(*v, key) : PolicyMap{};
}

Json policyJson(const PolicyMap &policy)
{
    Json out = Json::object();
    for (const auto &[key, value] : policy) {
        // If the list holds the same matcher twice, the later value replaces the earlier one,
        // because a JSON object keeps one entry for each key.
        out[key.toStdString()] = value;
    }
    return out;
}

} // namespace

// --- FallbackFilter ---

std::size_t FallbackFilter::hash() const
{
    return qHashMulti(0, geoip, geoipCode, geosite, ipcidr, domain);
}

QString FallbackFilter::toString() const
{
    return RecordText("FallbackFilter")
        .field("geoip", geoip)
        .field("geoipCode", geoipCode)
        .field("geosite", geosite)
        .field("ipcidr", ipcidr)
        .field("domain", domain)
        .str();
}

Json FallbackFilter::toJson() const
{
    return Json{
        {"geoip", geoip}, {"geoip-code", geoipCode}, {"geosite", geosite}, {"ipcidr", ipcidr}, {"domain", domain}};
}

FallbackFilter FallbackFilter::fromJson(const Json &json)
{
    jr::object(json, "fallback-filter");
    FallbackFilter f;
    // The fresh object's own value serves as the fallback, so defaults are stated once, in the
    // struct, and a change there applies here too.
    f.geoip = jr::boolOr(json, "geoip", f.geoip);
    f.geoipCode = jr::stringOr(json, "geoip-code", f.geoipCode);
    // The three lists default to empty and need no explicit fallback.
    f.geosite = jr::stringListOr(json, "geosite");
    f.ipcidr = jr::stringListOr(json, "ipcidr");
    f.domain = jr::stringListOr(json, "domain");
    return f;
}

// --- Dns ---

QStringList Dns::defaultDefaultNameservers()
{
    return {QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8"), QStringLiteral("9.9.9.9"),
        QStringLiteral("208.67.222.222")};
}

QStringList Dns::defaultNameservers()
{
    return {QStringLiteral("https://1.1.1.1/dns-query"), QStringLiteral("tls://8.8.8.8:853")};
}

QStringList Dns::defaultFakeIpFilter()
{
    return {QStringLiteral("captive.apple.com"), QStringLiteral("www.apple.com"),
        QStringLiteral("www.appleiphonecell.com")};
}

std::size_t Dns::hash() const
{
    // The 27 fields are hashed in two calls, 14 here and 13 below. This result seeds the second
    // call, so a difference in any field of the first half carries through. Enums go in as their
    // integer values.
    std::size_t h = qHashMulti(0, enable, listen, listenRoutingMark, preferH3, useHosts, useSystemHosts, respectRules,
        ipv6, ipv6Timeout, static_cast<int>(cacheAlgorithm), cacheMaxSize, defaultNameserver,
        static_cast<int>(enhancedMode), fakeIpRange);
    return qHashMulti(h, fakeIpRange6, fakeIpFilter, static_cast<int>(fakeIpFilterMode), fakeIpTtl, nameserverPolicy,
        nameserver, fallback, fallbackLazyQuery, proxyServerNameserver, proxyServerNameserverPolicy, directNameserver,
        directNameserverFollowPolicy, fallbackFilter.hash());
}

QString Dns::toString() const
{
    return RecordText("Dns")
        .field("enable", enable)
        .field("listen", listen)
        .field("listenRoutingMark", listenRoutingMark)
        .field("preferH3", preferH3)
        .field("useHosts", useHosts)
        .field("useSystemHosts", useSystemHosts)
        .field("respectRules", respectRules)
        .field("ipv6", ipv6)
        .field("ipv6Timeout", ipv6Timeout)
        .field("cacheAlgorithm", cacheAlgorithm)
        .field("cacheMaxSize", cacheMaxSize)
        .field("defaultNameserver", defaultNameserver)
        .field("enhancedMode", enhancedMode)
        .field("fakeIpRange", fakeIpRange)
        .field("fakeIpRange6", fakeIpRange6)
        .field("fakeIpFilter", fakeIpFilter)
        .field("fakeIpFilterMode", fakeIpFilterMode)
        .field("fakeIpTtl", fakeIpTtl)
        .field("nameserverPolicy", nameserverPolicy)
        .field("nameserver", nameserver)
        .field("fallback", fallback)
        .field("fallbackLazyQuery", fallbackLazyQuery)
        .field("proxyServerNameserver", proxyServerNameserver)
        .field("proxyServerNameserverPolicy", proxyServerNameserverPolicy)
        .field("directNameserver", directNameserver)
        .field("directNameserverFollowPolicy", directNameserverFollowPolicy)
        .field("fallbackFilter", fallbackFilter.toString())
        .str();
}

Json Dns::toJson() const
{
    return Json{
        {"enable", enable},
        {"listen", listen},
        {"listen-routing-mark", listenRoutingMark},
        {"prefer-h3", preferH3},
        {"use-hosts", useHosts},
        {"use-system-hosts", useSystemHosts},
        {"respect-rules", respectRules},
        {"ipv6", ipv6},
        {"ipv6-timeout", ipv6Timeout},
        {"cache-algorithm", cacheAlgorithm},
        {"cache-max-size", cacheMaxSize},
        {"default-nameserver", defaultNameserver},
        {"enhanced-mode", enhancedMode},
        {"fake-ip-range", fakeIpRange},
        {"fake-ip-range6", fakeIpRange6},
        {"fake-ip-filter", fakeIpFilter},
        {"fake-ip-filter-mode", fakeIpFilterMode},
        {"fake-ip-ttl", fakeIpTtl},
        {"nameserver-policy", policyJson(nameserverPolicy)},
        {"nameserver", nameserver},
        {"fallback", fallback},
        {"fallback-lazy-query", fallbackLazyQuery},
        {"proxy-server-nameserver", proxyServerNameserver},
        {"proxy-server-nameserver-policy", policyJson(proxyServerNameserverPolicy)},
        {"direct-nameserver", directNameserver},
        {"direct-nameserver-follow-policy", directNameserverFollowPolicy},
        {"fallback-filter", fallbackFilter.toJson()},
    };
}

Dns Dns::fromJson(const Json &json)
{
    jr::object(json, "dns");
    Dns d;
    // As in the filter's reader, the defaults come from the fresh object. The keys must match
    // those in toJson(): a misspelt one would raise no error and quietly give the default.
    d.enable = jr::boolOr(json, "enable", d.enable);
    d.listen = jr::stringOr(json, "listen", d.listen);
    d.listenRoutingMark = jr::intOr(json, "listen-routing-mark", d.listenRoutingMark);
    d.preferH3 = jr::boolOr(json, "prefer-h3", d.preferH3);
    d.useHosts = jr::boolOr(json, "use-hosts", d.useHosts);
    d.useSystemHosts = jr::boolOr(json, "use-system-hosts", d.useSystemHosts);
    d.respectRules = jr::boolOr(json, "respect-rules", d.respectRules);
    d.ipv6 = jr::boolOr(json, "ipv6", d.ipv6);
    d.ipv6Timeout = jr::intOr(json, "ipv6-timeout", d.ipv6Timeout);
    d.cacheAlgorithm = jr::enumOr(json, "cache-algorithm", d.cacheAlgorithm);
    d.cacheMaxSize = jr::intOr(json, "cache-max-size", d.cacheMaxSize);
    // This list, like "fake-ip-filter" and "nameserver" below, has a non-empty default, so its
    // fallback must be passed; without it an absent key would read as no servers.
    d.defaultNameserver = jr::stringListOr(json, "default-nameserver", d.defaultNameserver);
    d.enhancedMode = jr::enumOr(json, "enhanced-mode", d.enhancedMode);
    d.fakeIpRange = jr::stringOr(json, "fake-ip-range", d.fakeIpRange);
    d.fakeIpRange6 = jr::stringOr(json, "fake-ip-range6", d.fakeIpRange6);
    d.fakeIpFilter = jr::stringListOr(json, "fake-ip-filter", d.fakeIpFilter);
    d.fakeIpFilterMode = jr::enumOr(json, "fake-ip-filter-mode", d.fakeIpFilterMode);
    d.fakeIpTtl = jr::intOr(json, "fake-ip-ttl", d.fakeIpTtl);
    d.nameserverPolicy = policyOr(json, "nameserver-policy");
    d.nameserver = jr::stringListOr(json, "nameserver", d.nameserver);
    d.fallback = jr::stringListOr(json, "fallback");
    d.fallbackLazyQuery = jr::boolOr(json, "fallback-lazy-query", d.fallbackLazyQuery);
    d.proxyServerNameserver = jr::stringListOr(json, "proxy-server-nameserver");
    d.proxyServerNameserverPolicy = policyOr(json, "proxy-server-nameserver-policy");
    d.directNameserver = jr::stringListOr(json, "direct-nameserver");
    d.directNameserverFollowPolicy
        = jr::boolOr(json, "direct-nameserver-follow-policy", d.directNameserverFollowPolicy);
    // Without a filter map the member keeps its defaults; a present one is read strictly, so an
    // error inside it fails the whole section here.
    if (const Json *filter = jr::find(json, "fallback-filter")) {
        d.fallbackFilter = FallbackFilter::fromJson(*filter);
    }
    return d;
}

Dns Dns::safeDnsFromJson(const Json &json)
{
    // Runs the same strict reader under decodeSalvaging, so both ways of reading share one set of
    // keys and defaults.
    return decodeSalvaging<Dns>(QStringLiteral("dns config"), json, &Dns::fromJson);
}

Json Dns::coreJson() const
{
    Json out = toJson();
    // Both policies are rebuilt from the typed fields, and the assignment replaces the plain-text
    // entries that toJson() wrote.
    out["nameserver-policy"] = splitPolicyServers(nameserverPolicy);
    out["proxy-server-nameserver-policy"] = splitPolicyServers(proxyServerNameserverPolicy);
    return out;
}

Json Dns::overrideJson(const DnsOverrideKeys &keys, bool keepEmpty) const
{
    // Holds the keys whose empty values are to be written. It stays empty without `keepEmpty`, so
    // an empty selected value then leaves the profile's own untouched.
    DnsOverrideKeys kept;
    if (keepEmpty) {
        kept = keys;
        // An empty server list would leave the core without any resolver.
        kept.remove(DnsOverrideKey::nameserver);
    }
    // The namespace is spelled out because inside this member the plain name would find
    // Dns::overrideJson instead of the free function.
    return tovrin::overrideJson(coreJson(), keys, kept);
}

// --- key sets, policies, merging ---

const DnsOverrideKeys &legacyDnsOverrideKeys()
{
    using K = DnsOverrideKey;
    // Holds 20 of the 31 selectable keys. The list stands for what old patches had in effect, so
    // adding a newer key, such as fakeIpTtl, would start imposing its value from documents that
    // never selected it.
    static const DnsOverrideKeys keys{
        K::enable,
        K::listen,
        K::useHosts,
        K::useSystemHosts,
        K::ipv6,
        K::respectRules,
        K::preferH3,
        K::enhancedMode,
        K::fakeIpRange,
        K::fakeIpFilter,
        K::defaultNameserver,
        K::nameserverPolicy,
        K::nameserver,
        K::fallback,
        K::proxyServerNameserver,
        K::fallbackFilterGeoip,
        K::fallbackFilterGeoipCode,
        K::fallbackFilterGeosite,
        K::fallbackFilterIpcidr,
        K::fallbackFilterDomain,
    };
    return keys;
}

DnsOverrideKeys profileDnsOverrideKeys(const DnsOverrideKeys &selected)
{
    using K = DnsOverrideKey;
    // Keys outside this list, such as enable or nameserverPolicy, are dropped even when selected.
    static const DnsOverrideKeys profileKeys{
        K::listen,
        K::ipv6,
        K::enhancedMode,
        K::fakeIpFilter,
        K::fakeIpFilterMode,
        K::defaultNameserver,
        K::nameserver,
        K::fallback,
        K::proxyServerNameserver,
        K::directNameserver,
    };
    DnsOverrideKeys out;
    // Walking the selection rather than the fixed list keeps the caller's order: {enable,
    // nameserver, listen} gives {nameserver, listen}. A key that is not selected is never added.
    for (const DnsOverrideKey key : selected) {
        if (profileKeys.contains(key)) {
            out.insert(key);
        }
    }
    return out;
}

Json withLegacyDnsOverrideKeys(const Json &patch)
{
    // Tests presence, not content: a null or empty "dns-override-keys" already counts as a choice
    // and must not be replaced by the legacy list.
    if (!patch.is_object() || patch.contains("dns-override-keys") || !patch.contains("dns")) {
        return patch;
    }
    Json out = patch;
    out["dns-override-keys"] = legacyDnsOverrideKeys().toJson();
    return out;
}

Json splitPolicyServers(const PolicyMap &policy)
{
    // One match covers a whole run of separators, so "a, b;c" gives three servers with no empty
    // ones between; the expression is built once and shared by later calls.
    static const QRegularExpression separators(QStringLiteral("[, ;]+"));
    Json out = Json::object();
    for (const auto &[key, value] : policy) {
        const QStringList servers = value.split(separators, Qt::SkipEmptyParts);
        if (servers.size() >= 2) {
            out[key.toStdString()] = servers;
        } else {
            out[key.toStdString()] = value;
        }
    }
    return out;
}

Json mergeDnsOverride(const Json &base, const Json &override)
{
    // A base that is not a map counts as empty, so the result is a map in every case, even when
    // the override is unusable.
    Json out = base.is_object() ? base : Json::object();
    if (!override.is_object()) {
        return out;
    }
    for (auto it = override.begin(); it != override.end(); ++it) {
        // Works on a copy, because the filter may be swapped for a merged one while the override
        // itself must stay unchanged.
        Json value = it.value();
        if (it.key() == "fallback-filter" && value.is_object()) {
            const auto current = out.find("fallback-filter");
            if (current != out.end() && current->is_object()) {
                // Starts from the base so that entries the override lacks survive: {geoip: true,
                // ipcidr: [x]} under {geoip: false} gives {geoip: false, ipcidr: [x]}. The merge
                // goes one level deep, so a list in the override replaces the base's list instead
                // of extending it.
                Json merged = *current;
                for (auto entry = value.begin(); entry != value.end(); ++entry) {
                    merged[entry.key()] = entry.value();
                }
                value = std::move(merged);
            }
        }
        // A null in the override is stored as null; it does not remove the base's key.
        out[it.key()] = std::move(value);
    }
    return out;
}

const Dns &fallbackDns()
{
    // Built on first use and then shared by reference, so callers that need a variant must copy
    // it. Fields not set here hold the ordinary defaults.
    static const Dns dns = [] {
        Dns d;
        d.enable = true;
        // Has to be set, since a default section uses redirHost and is switched off.
        d.enhancedMode = DnsMode::fakeIp;
        d.nameserver = {QStringLiteral("https://1.1.1.1/dns-query"), QStringLiteral("https://8.8.8.8/dns-query")};
        return d;
    }();
    return dns;
}

} // namespace tovrin
