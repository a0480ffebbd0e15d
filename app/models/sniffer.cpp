/*
 * Converts the sniffer section between its JSON map and the typed record, and lays a sniffer
 * override over a profile's own map. Reading goes through Sniffer::fromJson(), which hands each
 * protocol entry to SnifferConfig::fromJson(); writing goes the other way through the toJson()
 * pair. For the core, coreJson() narrows the protocols to the selectable ones and overrideJson()
 * then keeps the chosen keys. The merge works on raw JSON instead, so keys of the profile that the
 * record does not know survive it.
 */
#include "models/sniffer.h"

#include "base/converter.h"
#include "base/json_read.h"
#include "base/number_text.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {
namespace {

/// The text of any stored port value: 443 becomes "443", a range stays as written.
QString portText(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return QString::fromStdString(doubleToText(value.get<double>()));
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        return toJsonText(value);
    }
}

// Keeps order and duplicates: [443, "8000-9000"] gives "443" and "8000-9000". Anything but a list,
// a single bare port included, is reported as a type error, and a null element becomes the text
// "null".
QStringList formJsonPorts(const Json &value)
{
    if (!value.is_array()) {
        jr::typeError(value, "a list", "ports");
    }
    QStringList out;
    for (const Json &item : value) {
        out.append(portText(item));
    }
    return out;
}

/// The text of a JSON key or list element, in upper case.
QString upperText(const Json &value)
{
    return portText(value).toUpper();
}

} // namespace

// --- SnifferConfig ---

std::size_t SnifferConfig::hash() const
{
    return hashFields(ports, overrideDest);
}

QString SnifferConfig::toString() const
{
    return RecordText("SnifferConfig").field("ports", ports).field("overrideDest", overrideDest).str();
}

Json SnifferConfig::toJson() const
{
    // The double braces matter: a list holding one key-value pair becomes an object, while a
    // single pair of braces would build a two-element array.
    Json out{{"ports", ports}};
    if (overrideDest) {
        out["override-destination"] = *overrideDest;
    }
    return out;
}

SnifferConfig SnifferConfig::fromJson(const Json &json)
{
    jr::object(json, "sniff");
    SnifferConfig c;
    if (const Json *ports = jr::find(json, "ports")) {
        c.ports = formJsonPorts(*ports);
    }
    c.overrideDest = jr::optBool(json, "override-destination");
    return c;
}

// --- Sniffer ---

std::size_t Sniffer::hash() const
{
    return hashFields(enable, overrideDest, forceDnsMapping, parsePureIp, forceDomain, skipDomain, skipSrcAddress,
        skipDstAddress, sniff);
}

QString Sniffer::toString() const
{
    QStringList entries;
    for (const auto &[name, config] : sniff) {
        entries.append(name + QStringLiteral(": ") + config.toString());
    }
    return RecordText("Sniffer")
        .field("enable", enable)
        .field("overrideDest", overrideDest)
        .field("forceDnsMapping", forceDnsMapping)
        .field("parsePureIp", parsePureIp)
        .field("forceDomain", forceDomain)
        .field("skipDomain", skipDomain)
        .field("skipSrcAddress", skipSrcAddress)
        .field("skipDstAddress", skipDstAddress)
        .field("sniff", u'{' + entries.join(QStringLiteral(", ")) + u'}')
        .str();
}

Json Sniffer::toJson() const
{
    Json protocols = Json::object();
    for (const auto &[name, config] : sniff) {
        // Entries are stored by name, so if the list holds the same name twice the later one is
        // written, whereas sniffOf() returns the earlier.
        protocols[name.toStdString()] = config.toJson();
    }
    return Json{
        {"enable", enable},
        {"override-destination", overrideDest},
        {"force-dns-mapping", forceDnsMapping},
        {"parse-pure-ip", parsePureIp},
        {"force-domain", forceDomain},
        {"skip-domain", skipDomain},
        {"skip-src-address", skipSrcAddress},
        {"skip-dst-address", skipDstAddress},
        {"sniff", protocols},
    };
}

Sniffer Sniffer::fromJson(const Json &json)
{
    jr::object(json, "sniffer");
    Sniffer s;
    // The fallback is the value the fresh record already has, so the defaults live only in the
    // struct declaration: an absent "enable" stays false and an absent "parse-pure-ip" stays true.
    s.enable = jr::boolOr(json, "enable", s.enable);
    s.overrideDest = jr::boolOr(json, "override-destination", s.overrideDest);
    s.forceDnsMapping = jr::boolOr(json, "force-dns-mapping", s.forceDnsMapping);
    s.parsePureIp = jr::boolOr(json, "parse-pure-ip", s.parsePureIp);
    s.forceDomain = jr::stringListOr(json, "force-domain");
    s.skipDomain = jr::stringListOr(json, "skip-domain");
    s.skipSrcAddress = jr::stringListOr(json, "skip-src-address");
    s.skipDstAddress = jr::stringListOr(json, "skip-dst-address");
    if (const Json *protocols = jr::find(json, "sniff")) {
        jr::object(*protocols, "sniff");
        for (auto it = protocols->begin(); it != protocols->end(); ++it) {
            // The protocol name keeps its letter case, and sniffOf() compares exactly, so an entry
            // read as "tls" is not found for the TLS key.
            s.sniff.append({QString::fromStdString(it.key()), SnifferConfig::fromJson(it.value())});
        }
    }
    return s;
}

Sniffer Sniffer::safeSnifferFromJson(const Json &json)
{
    return decodeSalvaging<Sniffer>(QStringLiteral("sniffer config"), json, &Sniffer::fromJson);
}

SnifferConfig Sniffer::sniffOf(SnifferOverrideKey key) const
{
    const QString name = overrideKeyField(key);
    for (const auto &[protocol, config] : sniff) {
        if (protocol == name) {
            return config;
        }
    }
    return SnifferConfig{};
}

// Starts from the full section and replaces "sniff" with a map built from the override keys. With
// only TLS on 443 stored, HTTP and QUIC still appear with empty port lists, so each
// "sniff.<protocol>" path leads to a value; stored protocols under other names are dropped.
Json Sniffer::coreJson() const
{
    Json out = toJson();
    Json protocols = Json::object();
    for (SnifferOverrideKey key : enumValues<SnifferOverrideKey>()) {
        // Only the protocol keys have a dotted path, such as "sniff.TLS"; the plain section keys
        // were already written by toJson().
        if (overrideKeyPath(key).contains(u'.')) {
            protocols[overrideKeyField(key).toStdString()] = sniffOf(key).toJson();
        }
    }
    out["sniff"] = std::move(protocols);
    return out;
}

Json Sniffer::overrideJson(const SnifferOverrideKeys &keys) const
{
    // The qualifier is needed: inside the class the bare name finds this one-argument member and
    // hides the free function.
    return tovrin::overrideJson(coreJson(), keys);
}

// --- merging into a profile's map ---

Json rawSniff(const Json &sniffer)
{
    if (!sniffer.is_object()) {
        return Json::object();
    }
    const auto sniff = sniffer.find("sniff");
    // An empty "sniff" map does not count, so a profile that has one beside a "sniffing" list
    // still gets its protocols from that list.
    if (sniff != sniffer.end() && sniff->is_object() && !sniff->empty()) {
        return *sniff;
    }
    const auto sniffing = sniffer.find("sniffing");
    if (sniffing == sniffer.end() || !sniffing->is_array()) {
        return Json::object();
    }
    const auto whitelist = sniffer.find("port-whitelist");
    Json out = Json::object();
    for (const Json &protocol : *sniffing) {
        Json entry = Json::object();
        // With "sniffing" ["tls"] and "port-whitelist" ["443"] the result is {"TLS": {"ports":
        // ["443"]}}. Without a whitelist array the entry stays an empty object, with no "ports"
        // key at all.
        if (whitelist != sniffer.end() && whitelist->is_array()) {
            entry["ports"] = *whitelist;
        }
        out[upperText(protocol).toStdString()] = std::move(entry);
    }
    return out;
}

// Works on a copy of the base. A base that is not a map counts as empty, and an override that is
// not a map changes nothing.
Json mergeSnifferOverride(const Json &base, const Json &override)
{
    Json out = base.is_object() ? base : Json::object();
    if (!override.is_object()) {
        return out;
    }
    for (auto it = override.begin(); it != override.end(); ++it) {
        Json value = it.value();
        if (it.key() == "sniff" && value.is_object()) {
            // Names are compared in upper case: with "tls" and "QUIC" in the profile and "TLS" in
            // the override, the profile's "tls" is dropped and "QUIC" stays. An exact comparison
            // would leave both "tls" and "TLS" in the result.
            QStringList named;
            for (auto entry = value.begin(); entry != value.end(); ++entry) {
                named.append(QString::fromStdString(entry.key()).toUpper());
            }
            Json merged = Json::object();
            // Reading through rawSniff() brings protocols from the older list form into the merge.
            // An override with an empty "sniff" map names nothing, so all of them are kept.
            const Json existing = rawSniff(base);
            for (auto entry = existing.begin(); entry != existing.end(); ++entry) {
                if (!named.contains(QString::fromStdString(entry.key()).toUpper())) {
                    merged[entry.key()] = entry.value();
                }
            }
            for (auto entry = value.begin(); entry != value.end(); ++entry) {
                merged[entry.key()] = entry.value();
            }
            value = std::move(merged);
        }
        out[it.key()] = std::move(value);
    }
    return out;
}

} // namespace tovrin
