// Readers and writers of what the core reports: connections, log lines, DNS
// queries and IP information.
#include "base/json_read.h"
#include "base/time_text.h"
#include "base/versions.h"
#include "models/core_log.h"
#include "models/dns_query.h"
#include "models/ip_info.h"
#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"
#include "models/tracker_info.h"

#include <QHash>
#include <QRegularExpression>

namespace tovrin {

namespace {

// Mixes the UTC flag in with the microsecond count, so one instant held as UTC and as local time
// counts as two different values.
size_t hashTime(const DateTime &time)
{
    return hashFields(time.microsecondsSinceEpoch(), time.isUtc());
}

// Only for the toString methods: an unset number prints as the word null, which keeps it apart
// from a real 0.
QString optText(const std::optional<std::int64_t> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

// The enum counterpart of optText, with the same null for an unset value.
template <typename E> QString optEnumText(const std::optional<E> &value)
{
    return value ? record_text::of(*value) : QStringLiteral("null");
}

DateTime requiredTime(const Json &json, std::string_view key)
{
    return DateTime::parse(jr::toString(jr::required(json, key), key));
}

} // namespace

// Metadata

size_t Metadata::hash() const
{
    return hashFields(uid, network, sourceIP, sourcePort, destinationIP, destinationPort, host, dnsMode, process,
        processPath, remoteDestination, QList<QString>(sourceGeoIP), QList<QString>(destinationGeoIP), destinationIPASN,
        sourceIPASN, specialRules, specialProxy);
}

QString Metadata::toString() const
{
    return record_text::record(QStringLiteral("Metadata"),
        {{"uid", QString::number(uid)}, {"network", network}, {"sourceIP", sourceIP}, {"sourcePort", sourcePort},
            {"destinationIP", destinationIP}, {"destinationPort", destinationPort}, {"host", host},
            {"dnsMode", optEnumText(dnsMode)}, {"process", process}, {"processPath", processPath},
            {"remoteDestination", remoteDestination}, {"sourceGeoIP", record_text::of(sourceGeoIP)},
            {"destinationGeoIP", record_text::of(destinationGeoIP)}, {"destinationIPASN", destinationIPASN},
            {"sourceIPASN", sourceIPASN}, {"specialRules", specialRules}, {"specialProxy", specialProxy}});
}

// No key goes through jr::required here, in contrast to TrackerInfo and DnsQuery, so a sparse
// object still gives a record, with fallbacks in the gaps. The uid falls back to 0, and dnsMode
// stays unset when the key is not found.
Metadata Metadata::fromJson(const Json &json)
{
    jr::object(json, "Metadata");
    Metadata m;
    m.uid = jr::intOr(json, "uid", 0);
    m.network = jr::stringOr(json, "network");
    m.sourceIP = jr::stringOr(json, "sourceIP");
    m.sourcePort = jr::stringOr(json, "sourcePort");
    m.destinationIP = jr::stringOr(json, "destinationIP");
    m.destinationPort = jr::stringOr(json, "destinationPort");
    m.host = jr::stringOr(json, "host");
    if (const Json *mode = jr::find(json, "dnsMode")) {
        // A mode that is present goes through the strict word lookup, while DnsQuery sends its
        // initiator through the plain one.
        m.dnsMode = fromWordStrict<DnsMode>(jr::toString(*mode, "dnsMode"));
    }
    m.process = jr::stringOr(json, "process");
    m.processPath = jr::stringOr(json, "processPath");
    m.remoteDestination = jr::stringOr(json, "remoteDestination");
    m.sourceGeoIP = jr::stringListOr(json, "sourceGeoIP");
    m.destinationGeoIP = jr::stringListOr(json, "destinationGeoIP");
    m.destinationIPASN = jr::stringOr(json, "destinationIPASN");
    m.sourceIPASN = jr::stringOr(json, "sourceIPASN");
    m.specialRules = jr::stringOr(json, "specialRules");
    m.specialProxy = jr::stringOr(json, "specialProxy");
    return m;
}

// Uses the same key names as fromJson, so a key renamed on one side has to be renamed on the other
// as well.
Json Metadata::toJson() const
{
    Json json = Json::object();
    json["uid"] = uid;
    json["network"] = network;
    json["sourceIP"] = sourceIP;
    json["sourcePort"] = sourcePort;
    json["destinationIP"] = destinationIP;
    json["destinationPort"] = destinationPort;
    json["host"] = host;
    // Both branches are wrapped in Json because the conditional operator needs one common type for
    // a word and a null. The key is written even when no mode is set.
    json["dnsMode"] = dnsMode ? Json(toWord(*dnsMode)) : Json(nullptr);
    json["process"] = process;
    json["processPath"] = processPath;
    json["remoteDestination"] = remoteDestination;
    json["sourceGeoIP"] = sourceGeoIP;
    json["destinationGeoIP"] = destinationGeoIP;
    json["destinationIPASN"] = destinationIPASN;
    json["sourceIPASN"] = sourceIPASN;
    json["specialRules"] = specialRules;
    json["specialProxy"] = specialProxy;
    return json;
}

// TrackerInfo

size_t TrackerInfo::hash() const
{
    // The start time and the metadata enter through their own hash functions and are mixed into
    // the seed. Fields are listed by hand here, in toString and in both JSON methods, so a new
    // field has to be added in each of them.
    size_t seed = hashFields(id, upload, download);
    hashMix(seed, hashTime(start));
    hashMix(seed, metadata.hash());
    hashMix(seed, hashFields(QList<QString>(chains), rule, rulePayload, downloadSpeed, uploadSpeed));
    return seed;
}

QString TrackerInfo::toString() const
{
    return record_text::record(QStringLiteral("TrackerInfo"),
        {{"id", id}, {"upload", QString::number(upload)}, {"download", QString::number(download)},
            {"start", start.toIso8601()}, {"metadata", metadata.toString()}, {"chains", record_text::of(chains)},
            {"rule", rule}, {"rulePayload", rulePayload}, {"downloadSpeed", optText(downloadSpeed)},
            {"uploadSpeed", optText(uploadSpeed)}});
}

// The id, start, metadata, chains, rule and rulePayload are required, since a connection cannot be
// described without them. The byte counts fall back to 0, but the two speeds stay optional, so a
// speed that was not reported differs from a speed of 0.
TrackerInfo TrackerInfo::fromJson(const Json &json)
{
    jr::object(json, "TrackerInfo");
    TrackerInfo info;
    info.id = jr::toString(jr::required(json, "id"), "id");
    info.upload = jr::intOr(json, "upload", 0);
    info.download = jr::intOr(json, "download", 0);
    info.start = requiredTime(json, "start");
    info.metadata = Metadata::fromJson(jr::required(json, "metadata"));
    info.chains = jr::toStringList(jr::required(json, "chains"), "chains");
    info.rule = jr::toString(jr::required(json, "rule"), "rule");
    info.rulePayload = jr::toString(jr::required(json, "rulePayload"), "rulePayload");
    info.downloadSpeed = jr::optInt(json, "downloadSpeed");
    info.uploadSpeed = jr::optInt(json, "uploadSpeed");
    return info;
}

Json TrackerInfo::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["upload"] = upload;
    json["download"] = download;
    json["start"] = start;
    json["metadata"] = metadata.toJson();
    json["chains"] = chains;
    json["rule"] = rule;
    json["rulePayload"] = rulePayload;
    json["downloadSpeed"] = downloadSpeed;
    json["uploadSpeed"] = uploadSpeed;
    return json;
}

// Lenient about the outer shape and strict about the entries. A value without a "connections"
// array gives an empty list, and entries that are not objects are skipped, so [null, {...}, 5]
// yields at most one record. An object entry has to satisfy TrackerInfo::fromJson; an exception
// from there is not caught here and ends the whole read.
QList<TrackerInfo> trackerInfosOf(const Json &value)
{
    QList<TrackerInfo> result;
    // The order of the tests matters: operator[] on a const Json must not be used with a key that
    // is absent, so contains has to come first.
    if (!value.is_object() || !value.contains("connections") || !value["connections"].is_array()) {
        return result;
    }
    for (const Json &entry : value["connections"]) {
        if (entry.is_object()) {
            result.append(TrackerInfo::fromJson(entry));
        }
    }
    return result;
}

// Log

QString logDateTime()
{
    // Keeps at most the first 19 characters; a shorter text would stay whole.
    return DateTimeExtension::showFull(DateTime::now()).left(19);
}

size_t Log::hash() const
{
    return hashFields(logLevel, payload, dateTime);
}

QString Log::toString() const
{
    return record_text::record(
        QStringLiteral("Log"), {{"logLevel", record_text::of(logLevel)}, {"payload", payload}, {"dateTime", dateTime}});
}

// The time is stamped at the moment of reading and not taken from the JSON. A log written by
// toJson and read back therefore gets a new dateTime, although toJson stores the old one. Level
// and payload keys start with a capital letter, dateTime does not.
Log Log::fromJson(const Json &json)
{
    jr::object(json, "Log");
    Log log;
    log.logLevel = jr::enumOr(json, "LogLevel", LogLevel::info);
    log.payload = jr::stringOr(json, "Payload");
    log.dateTime = logDateTime();
    return log;
}

Json Log::toJson() const
{
    Json json = Json::object();
    json["LogLevel"] = toWord(logLevel);
    json["Payload"] = payload;
    json["dateTime"] = dateTime;
    return json;
}

// DnsQuery

size_t DnsQuery::hash() const
{
    // The time is mixed in separately because it goes through hashTime, as the start of a
    // TrackerInfo does.
    size_t seed = hashFields(domain, type, initiator, upstream, cached, QList<QString>(answers), rcode, error, delay);
    hashMix(seed, hashTime(time));
    return seed;
}

QString DnsQuery::toString() const
{
    return record_text::record(QStringLiteral("DnsQuery"),
        {{"domain", domain}, {"type", type}, {"initiator", optEnumText(initiator)}, {"upstream", upstream},
            {"cached", record_text::of(cached)}, {"answers", record_text::of(answers)}, {"rcode", rcode},
            {"error", error}, {"delay", QString::number(delay)}, {"time", time.toIso8601()}});
}

// Only domain, type and time are required. The other fields have fallbacks, so a query without
// answers, rcode or error can still be read.
DnsQuery DnsQuery::fromJson(const Json &json)
{
    jr::object(json, "DnsQuery");
    DnsQuery query;
    query.domain = jr::toString(jr::required(json, "domain"), "domain");
    query.type = jr::toString(jr::required(json, "type"), "type");
    // An initiator that is not text is passed over and leaves the field unset; it does not fail
    // the read of the whole query.
    if (const Json *initiator = jr::find(json, "initiator"); initiator && initiator->is_string()) {
        query.initiator = fromWord<DnsQueryInitiator>(initiator->get<QString>());
    }
    query.upstream = jr::stringOr(json, "upstream");
    query.cached = jr::boolOr(json, "cached", false);
    query.answers = jr::stringListOr(json, "answers");
    query.rcode = jr::stringOr(json, "rcode");
    query.error = jr::stringOr(json, "error");
    query.delay = jr::intOr(json, "delay", 0);
    query.time = requiredTime(json, "time");
    return query;
}

Json DnsQuery::toJson() const
{
    Json json = Json::object();
    json["domain"] = domain;
    json["type"] = type;
    json["initiator"] = initiator ? Json(toWord(*initiator)) : Json(nullptr);
    json["upstream"] = upstream;
    json["cached"] = cached;
    json["answers"] = answers;
    json["rcode"] = rcode;
    json["error"] = error;
    json["delay"] = delay;
    json["time"] = time;
    return json;
}

// IpInfo

namespace {

/// The text under the key; a missing, null or non-text value fails the read.
QString ipText(const Json &json, const char *key)
{
    // The tests run from left to right and guard the operator[] at the end, which needs an object
    // that holds the key.
    if (!json.is_object() || !json.contains(key) || !json[key].is_string()) {
        throw FormatError("invalid json");
    }
    return json[key].get<QString>();
}

// Shared by the readers whose two values lie side by side and differ only in their key names. The
// braces evaluate from left to right, so the address is checked before the country; either one
// failing throws, and no half-filled IpInfo is returned.
IpInfo ipInfoOf(const Json &json, const char *ipKey, const char *countryKey)
{
    return {ipText(json, ipKey), ipText(json, countryKey)};
}

} // namespace

size_t IpInfo::hash() const
{
    return hashFields(ip, countryCode);
}

QString IpInfo::toString() const
{
    return record_text::record(QStringLiteral("IpInfo"), {{"ip", ip}, {"countryCode", countryCode}});
}

// Reads text made of key=value lines and picks out "ip" and "loc", in whatever order they stand.
// Other lines are ignored, and when a key is repeated the last one wins.
IpInfo IpInfo::fromTraceText(const QString &text)
{
    // "\r\n" stands first so that a Windows line end matches as one break and not as two with an
    // empty line between them.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    std::optional<QString> ip;
    std::optional<QString> loc;
    for (const QString &line : text.split(lineBreak)) {
        // Only the first "=" divides the line, so "loc=a=b" gives the value "a=b". A result of -1
        // means there is no "=", and 0 means the key is empty; both are skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals);
        if (key == u"ip") {
            ip = line.mid(equals + 1);
        } else if (key == u"loc") {
            loc = line.mid(equals + 1);
        }
    }
    // Tests whether the lines were seen, not whether they hold text: "loc=" sets an empty country
    // and passes, while a missing loc line throws.
    if (!ip || !loc) {
        throw FormatError("invalid trace");
    }
    return {*ip, *loc};
}

IpInfo IpInfo::fromCountryCodeJson(const Json &json)
{
    return ipInfoOf(json, "ip", "country_code");
}

IpInfo IpInfo::fromCountryJson(const Json &json)
{
    return ipInfoOf(json, "ip", "country");
}

// In this shape the address itself stands under "query".
IpInfo IpInfo::fromQueryJson(const Json &json)
{
    return ipInfoOf(json, "query", "countryCode");
}

// Here the country lies one level deeper, as in {"ip": ..., "location": {"country_code": ...}}.
// Reading the address first also establishes that json is an object, because ipText throws
// otherwise.
IpInfo IpInfo::fromLocationJson(const Json &json)
{
    const QString ip = ipText(json, "ip");
    // Tested here because ipText receives json["location"], and that lookup already needs the key
    // to exist.
    if (!json.contains("location") || !json["location"].is_object()) {
        throw FormatError("invalid json");
    }
    return {ip, ipText(json["location"], "country_code")};
}

IpInfo IpInfo::fromCcJson(const Json &json)
{
    return ipInfoOf(json, "ip", "cc");
}

} // namespace tovrin
