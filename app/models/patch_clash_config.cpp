/*
 * Converts the main core settings between the record, stored JSON and text, and derives what is
 * sent to a running core. Stored JSON first passes through two legacy conversions and is then read
 * key by key over a default-made record. ensureControllerSecret, setupOnly and toUpdateParams
 * leave the record untouched and return new values. toUpdateParams and setupOnly are two halves of
 * one split: the fields the first sends are the ones the second resets. A new field therefore has
 * to be placed in equality, hash, text, both JSON directions and one side of that split.
 */
#include "models/patch_clash_config.h"

#include "base/json_compare.h"
#include "base/json_read.h"
#include "base/string_ext.h"
#include "models/record_read.h"
#include "models/record_text.h"

#include <QHash>

namespace tovrin {
namespace {

// Builds the list from the stored map alone, without merging in defaultGeoXUrl(): a map naming one
// resource gives a list of one, and an empty map gives an empty list.
GeoXUrl geoXUrlFromJson(const Json &value)
{
    if (!value.is_object()) {
        jr::typeError(value, "a map", "geox-url");
    }
    GeoXUrl out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const GeoResource resource = geoResourceFromJson(QString::fromStdString(it.key()));
        const QString url = jr::toString(it.value(), "geox-url");
        // A repeated resource ("geoip" and "geo-ip") keeps its first place.
        auto existing = std::find_if(out.begin(), out.end(), [&](const auto &e) { return e.first == resource; });
        // The later address wins although the place stays: "geoip" with address A followed by
        // "geo-ip" with address B gives one entry holding B.
        if (existing != out.end()) {
            existing->second = url;
        } else {
            out.append({resource, url});
        }
    }
    return out;
}

// Turns an ordered pair list into an object. Should a key occur twice, the assignment lets the
// last value win.
Json entriesJson(const QList<std::pair<QString, QString>> &entries)
{
    Json out = Json::object();
    for (const auto &[key, value] : entries) {
        out[key.toStdString()] = value;
    }
    return out;
}

} // namespace

// Built once on first use and shared by reference, so callers that want to change the list need
// their own copy.
const GeoXUrl &defaultGeoXUrl()
{
    static const GeoXUrl urls{
        {GeoResource::MMDB,
            QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb")},
        {GeoResource::ASN,
            QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/GeoLite2-ASN.mmdb")},
        {GeoResource::GEOIP,
            QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat")},
        {GeoResource::GEOSITE,
            QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat")},
    };
    return urls;
}

// Swaps each resource for its key text and keeps the order. The text form, the stored JSON and the
// update parameters all go through here, so the three name a resource alike.
QList<std::pair<QString, QString>> geoXUrlRaw(const GeoXUrl &urls)
{
    QList<std::pair<QString, QString>> out;
    for (const auto &[resource, url] : urls) {
        out.append({geoResourceKey(resource), url});
    }
    return out;
}

// Written out field by field because geoXUrl and hosts are maps kept as lists: their entries
// compare without regard to order, while the other fields use their own equality. A field left out
// here would let two different configurations pass as equal.
bool PatchClashConfig::operator==(const PatchClashConfig &o) const
{
    return mixedPort == o.mixedPort && socksPort == o.socksPort && port == o.port && redirPort == o.redirPort
        && tproxyPort == o.tproxyPort && mode == o.mode && allowLan == o.allowLan && logLevel == o.logLevel
        && ipv6 == o.ipv6 && findProcessMode == o.findProcessMode && interfaceNameMode == o.interfaceNameMode
        && interfaceName == o.interfaceName && keepAliveInterval == o.keepAliveInterval
        && keepAliveIdle == o.keepAliveIdle && disableKeepAlive == o.disableKeepAlive && routingMark == o.routingMark
        && unifiedDelay == o.unifiedDelay && tcpConcurrent == o.tcpConcurrent && tun == o.tun && dns == o.dns
        && dnsOverrideKeys == o.dnsOverrideKeys && tunOverride == o.tunOverride && tunOverrideKeys == o.tunOverrideKeys
        && entriesEqualUnordered(geoXUrl, o.geoXUrl) && geodataLoader == o.geodataLoader && globalUa == o.globalUa
        && externalController == o.externalController && secret == o.secret && entriesEqualUnordered(hosts, o.hosts)
        && geoAutoUpdate == o.geoAutoUpdate && geoUpdateInterval == o.geoUpdateInterval;
}

// Has to agree with operator==, so the two pair lists go through the unordered hash; an ordered
// one could give equal configurations different hashes. The fields are hashed in three groups,
// each taking the result so far as its seed.
std::size_t PatchClashConfig::hash() const
{
    std::size_t h = qHashMulti(0, mixedPort, socksPort, port, redirPort, tproxyPort, static_cast<int>(mode), allowLan,
        static_cast<int>(logLevel), ipv6, static_cast<int>(findProcessMode), static_cast<int>(interfaceNameMode),
        interfaceName, keepAliveInterval, keepAliveIdle, disableKeepAlive, routingMark, unifiedDelay, tcpConcurrent);
    // globalUa goes in as text plus a flag, which keeps an unset value (empty text, false) apart
    // from one set to empty text (empty text, true).
    h = qHashMulti(h, tun.hash(), dns.hash(), dnsOverrideKeys.hash(), tunOverride.hash(), tunOverrideKeys.hash(),
        entriesHashUnordered(geoXUrl), static_cast<int>(geodataLoader), globalUa.value_or(QString()),
        globalUa.has_value(), static_cast<int>(externalController), secret);
    return qHashMulti(h, entriesHashUnordered(hosts), geoAutoUpdate, geoUpdateInterval);
}

// Meant for reading, not for restoring: a secret that is set prints as "***" and an empty one as
// nothing, so the text tells whether there is one but not what it is. An unset globalUa prints as
// "null".
QString PatchClashConfig::toString() const
{
    return RecordText("PatchClashConfig")
        .field("mixedPort", mixedPort)
        .field("socksPort", socksPort)
        .field("port", port)
        .field("redirPort", redirPort)
        .field("tproxyPort", tproxyPort)
        .field("mode", mode)
        .field("allowLan", allowLan)
        .field("logLevel", logLevel)
        .field("ipv6", ipv6)
        .field("findProcessMode", findProcessMode)
        .field("interfaceNameMode", interfaceNameMode)
        .field("interfaceName", interfaceName)
        .field("keepAliveInterval", keepAliveInterval)
        .field("keepAliveIdle", keepAliveIdle)
        .field("disableKeepAlive", disableKeepAlive)
        .field("routingMark", routingMark)
        .field("unifiedDelay", unifiedDelay)
        .field("tcpConcurrent", tcpConcurrent)
        .field("tun", tun.toString())
        .field("dns", dns.toString())
        .field("dnsOverrideKeys", dnsOverrideKeys.toString())
        .field("tunOverride", tunOverride.toString())
        .field("tunOverrideKeys", tunOverrideKeys.toString())
        .field("geoXUrl", geoXUrlRaw(geoXUrl))
        .field("geodataLoader", geodataLoader)
        .field("globalUa", globalUa.value_or(QStringLiteral("null")))
        .field("externalController", externalController)
        .field("secret", secret.isEmpty() ? QString() : QStringLiteral("***"))
        .field("hosts", hosts)
        .field("geoAutoUpdate", geoAutoUpdate)
        .field("geoUpdateInterval", geoUpdateInterval)
        .str();
}

// The keys must stay the same as those fromJson looks up, or a stored value would be replaced by
// its default on the next read. The secret is written in full here, unlike in toString.
Json PatchClashConfig::toJson() const
{
    return Json{
        {"mixed-port", mixedPort},
        {"socks-port", socksPort},
        {"port", port},
        {"redir-port", redirPort},
        {"tproxy-port", tproxyPort},
        {"mode", mode},
        {"allow-lan", allowLan},
        {"log-level", logLevel},
        {"ipv6", ipv6},
        {"find-process-mode", findProcessMode},
        {"interface-name-mode", interfaceNameMode},
        {"interface-name", interfaceName},
        {"keep-alive-interval", keepAliveInterval},
        {"keep-alive-idle", keepAliveIdle},
        {"disable-keep-alive", disableKeepAlive},
        {"routing-mark", routingMark},
        {"unified-delay", unifiedDelay},
        {"tcp-concurrent", tcpConcurrent},
        {"tun", tun.toJson()},
        {"dns", dns.toJson()},
        {"dns-override-keys", dnsOverrideKeys.toJson()},
        {"tun-override", tunOverride.toJson()},
        {"tun-override-keys", tunOverrideKeys.toJson()},
        {"geox-url", entriesJson(geoXUrlRaw(geoXUrl))},
        {"geodata-loader", geodataLoader},
        {"global-ua", globalUa},
        {"external-controller", externalController},
        {"secret", secret},
        {"hosts", entriesJson(hosts)},
        {"geo-auto-update", geoAutoUpdate},
        {"geo-update-interval", geoUpdateInterval},
    };
}

// Reads stored settings of the current or an older form. Keys that aren't found leave the member
// at the default it got from the fresh record.
PatchClashConfig PatchClashConfig::fromJson(const Json &stored)
{
    jr::object(stored, "patchClashConfig");
    // The DNS conversion runs first and the tun conversion works on its result. Everything below
    // must read from this converted copy; reading from the argument would miss what the
    // conversions supply.
    const Json json = withLegacyTunOverride(withLegacyDnsOverrideKeys(stored));
    PatchClashConfig p;
    p.mixedPort = jr::intOr(json, "mixed-port", p.mixedPort);
    p.socksPort = jr::intOr(json, "socks-port", p.socksPort);
    p.port = jr::intOr(json, "port", p.port);
    p.redirPort = jr::intOr(json, "redir-port", p.redirPort);
    p.tproxyPort = jr::intOr(json, "tproxy-port", p.tproxyPort);
    p.mode = jr::enumOr(json, "mode", p.mode);
    p.allowLan = jr::boolOr(json, "allow-lan", p.allowLan);
    p.logLevel = jr::enumOr(json, "log-level", p.logLevel);
    p.ipv6 = jr::boolOr(json, "ipv6", p.ipv6);
    // These two enumerations name their fallback outright instead of passing the member's own
    // default, so changing the declared default doesn't change what is used here.
    p.findProcessMode = jr::lenientEnumOr(json, "find-process-mode", FindProcessMode::off);
    p.interfaceNameMode = jr::lenientEnumOr(json, "interface-name-mode", InterfaceNameMode::clear);
    p.interfaceName = jr::stringOr(json, "interface-name");
    p.keepAliveInterval = jr::intOr(json, "keep-alive-interval", p.keepAliveInterval);
    p.keepAliveIdle = jr::intOr(json, "keep-alive-idle", p.keepAliveIdle);
    p.disableKeepAlive = jr::boolOr(json, "disable-keep-alive", p.disableKeepAlive);
    p.routingMark = jr::intOr(json, "routing-mark", p.routingMark);
    p.unifiedDelay = jr::boolOr(json, "unified-delay", p.unifiedDelay);
    p.tcpConcurrent = jr::boolOr(json, "tcp-concurrent", p.tcpConcurrent);
    // The section is checked for its shape before its own reader gets it. When the key isn't
    // found, the default tun section stays; dns and tun-override below follow the same pattern.
    if (const Json *tun = jr::find(json, "tun")) {
        p.tun = Tun::safeFormJson(jr::object(*tun, "tun"));
    }
    if (const Json *dns = jr::find(json, "dns")) {
        p.dns = Dns::safeDnsFromJson(jr::object(*dns, "dns"));
    }
    // An absent key becomes null, which the key set reads as empty. A value that is neither null
    // nor a list is a type error, while unknown words inside a list are skipped.
    p.dnsOverrideKeys = DnsOverrideKeys::fromJson(json.value("dns-override-keys", Json()), "dns-override-keys");
    if (const Json *override = jr::find(json, "tun-override")) {
        p.tunOverride = ProfileTun::safeFromJson(jr::object(*override, "tun-override"));
    }
    p.tunOverrideKeys = TunOverrideKeys::fromJson(json.value("tun-override-keys", Json()), "tun-override-keys");
    // A stored map replaces the default addresses as a whole, so resources it doesn't name are
    // gone from the result and not filled in.
    if (const Json *geo = jr::find(json, "geox-url")) {
        p.geoXUrl = geoXUrlFromJson(*geo);
    }
    p.geodataLoader = jr::enumOr(json, "geodata-loader", p.geodataLoader);
    p.globalUa = jr::optString(json, "global-ua");
    p.externalController = jr::enumOr(json, "external-controller", p.externalController);
    p.secret = jr::stringOr(json, "secret");
    if (const Json *hosts = jr::find(json, "hosts")) {
        p.hosts = jr::toStringPairs(*hosts, "hosts");
    }
    p.geoAutoUpdate = jr::boolOr(json, "geo-auto-update", p.geoAutoUpdate);
    p.geoUpdateInterval = jr::intOr(json, "geo-update-interval", p.geoUpdateInterval);
    return p;
}

// Keeps the secret in step with the controller switch. Closed with secret "abc" gives an empty
// secret, open with an empty one gets a generated secret, and open with "abc" keeps "abc". Since
// closing clears it, closing and later reopening, with this call after each change, ends with a
// newly generated secret.
PatchClashConfig PatchClashConfig::ensureControllerSecret() const
{
    if (externalController == ExternalControllerStatus::close && !secret.isEmpty()) {
        auto next = *this;
        next.secret.clear();
        return next;
    }
    if (externalController == ExternalControllerStatus::open && secret.isEmpty()) {
        auto next = *this;
        next.secret = generateRandomSecret(32);
        return next;
    }
    // Switch and secret already agree, so the copy equals this record.
    return *this;
}

// Resets every field that toUpdateParams takes from this record, leaving the ones an update
// doesn't carry. Two configurations whose results are equal therefore differ at most in what an
// update can deliver: a changed mixedPort vanishes here, while a changed socksPort, dns or hosts
// still shows. A field added to toUpdateParams has to be reset here as well, or its change would
// show up on both sides.
PatchClashConfig PatchClashConfig::setupOnly() const
{
    const PatchClashConfig defaults;
    auto next = *this;
    next.mixedPort = defaults.mixedPort;
    next.mode = defaults.mode;
    next.allowLan = defaults.allowLan;
    next.logLevel = defaults.logLevel;
    next.ipv6 = defaults.ipv6;
    next.findProcessMode = defaults.findProcessMode;
    next.unifiedDelay = defaults.unifiedDelay;
    next.tcpConcurrent = defaults.tcpConcurrent;
    next.tun = defaults.tun;
    next.externalController = defaults.externalController;
    next.secret = defaults.secret;
    next.geoAutoUpdate = defaults.geoAutoUpdate;
    next.geoUpdateInterval = defaults.geoUpdateInterval;
    next.geoXUrl = defaults.geoXUrl;
    return next;
}

// Gathers the fields an update carries. The login entries and skipCertVerify come from the caller,
// because this record has no fields for them.
UpdateParams PatchClashConfig::toUpdateParams(const QStringList &authentication, bool skipCertVerify) const
{
    UpdateParams params;
    // The tun section goes out in its core form, not in the toJson form used for storing.
    params.tun = tun.coreJson();
    params.mixedPort = mixedPort;
    params.allowLan = allowLan;
    params.findProcessMode = findProcessMode;
    params.mode = mode;
    params.logLevel = logLevel;
    params.ipv6 = ipv6;
    params.tcpConcurrent = tcpConcurrent;
    params.externalController = externalController;
    // emplace sets the value even when the secret is empty, so an empty secret is passed on as
    // such and not as an absent one; that is how a secret cleared by ensureControllerSecret gets
    // into the update.
    params.secret.emplace(secret);
    params.unifiedDelay = unifiedDelay;
    params.authentication = authentication;
    params.geoAutoUpdate = geoAutoUpdate;
    params.geoUpdateInterval = geoUpdateInterval;
    // Uses the same key texts as the stored form, in list order.
    params.geoXUrl = geoXUrlRaw(geoXUrl);
    params.skipCertVerify = skipCertVerify;
    return params;
}

} // namespace tovrin
