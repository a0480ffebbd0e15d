/*
 * Reads the core's connections answer into records and writes them back as JSON. trackerInfosOf
 * picks the map entries of the list, TrackerInfo::fromJson reads each of them, and
 * Metadata::fromJson reads the nested part. Metadata tolerates missing keys, while a connection
 * insists on the ones that identify and describe it. Reading throws on a bad value, so callers
 * must be ready for an exception.
 */
#include "models/tracker_info.h"

#include "base/json_read.h"
#include "base/time_text.h"
#include "base/versions.h"
#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"

#include <QHash>
#include <QRegularExpression>

namespace tovrin {

// Metadata

size_t Metadata::hash() const
{
    // Takes in the same fields that the defaulted equality compares; a new field should be added
    // here, in toString and in both JSON methods.
    return hashFields(uid, network, sourceIP, sourcePort, destinationIP, destinationPort, host, dnsMode, process,
        processPath, remoteDestination, QList<QString>(sourceGeoIP), QList<QString>(destinationGeoIP), destinationIPASN,
        sourceIPASN, specialRules, specialProxy);
}

QString Metadata::toString() const
{
    return RecordText("Metadata")
        .field("uid", QString::number(uid))
        .field("network", network)
        .field("sourceIP", sourceIP)
        .field("sourcePort", sourcePort)
        .field("destinationIP", destinationIP)
        .field("destinationPort", destinationPort)
        .field("host", host)
        .field("dnsMode", dnsMode)
        .field("process", process)
        .field("processPath", processPath)
        .field("remoteDestination", remoteDestination)
        .field("sourceGeoIP", sourceGeoIP)
        .field("destinationGeoIP", destinationGeoIP)
        .field("destinationIPASN", destinationIPASN)
        .field("sourceIPASN", sourceIPASN)
        .field("specialRules", specialRules)
        .field("specialProxy", specialProxy)
        .str();
}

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
    // A missing or null mode leaves the optional empty, which is not the same as an unknown word:
    // that throws.
    if (const Json *mode = jr::find(json, "dnsMode")) {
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
    // None is written as an explicit null, so the key is present in the output and fromJson reads
    // it back as none.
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
    // The byte counters and speeds count in both equality and hash, so two samples of one
    // connection are different values once traffic has passed. Compare the id to follow a
    // connection over time.
    size_t seed = hashFields(id, upload, download);
    hashMix(seed, hashValue(start));
    hashMix(seed, metadata.hash());
    hashMix(seed, hashFields(QList<QString>(chains), rule, rulePayload, downloadSpeed, uploadSpeed));
    return seed;
}

QString TrackerInfo::toString() const
{
    return RecordText("TrackerInfo")
        .field("id", id)
        .field("upload", QString::number(upload))
        .field("download", QString::number(download))
        .field("start", start.toIso8601())
        .field("metadata", metadata.toString())
        .field("chains", chains)
        .field("rule", rule)
        .field("rulePayload", rulePayload)
        .field("downloadSpeed", downloadSpeed)
        .field("uploadSpeed", uploadSpeed)
        .str();
}

TrackerInfo TrackerInfo::fromJson(const Json &json)
{
    jr::object(json, "TrackerInfo");
    TrackerInfo info;
    info.id = jr::toString(jr::required(json, "id"), "id");
    // Missing counters read as 0, unlike the required keys around them.
    info.upload = jr::intOr(json, "upload", 0);
    info.download = jr::intOr(json, "download", 0);
    info.start = jr::requiredTime(json, "start");
    // The key must be there, but its content may be sparse: an empty map gives a Metadata made of
    // defaults.
    const Json &metadata = jr::required(json, "metadata");
    info.metadata = jr::within("metadata", [&] { return Metadata::fromJson(metadata); });
    info.chains = jr::toStringList(jr::required(json, "chains"), "chains");
    info.rule = jr::toString(jr::required(json, "rule"), "rule");
    info.rulePayload = jr::toString(jr::required(json, "rulePayload"), "rulePayload");
    // None means that no speed was given, which stays distinct from a speed of 0.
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

QList<TrackerInfo> trackerInfosOf(const Json &value)
{
    QList<TrackerInfo> result;
    // The order of the tests matters: operator[] on a const Json needs an existing key, so the
    // value must be known to be a map that contains "connections" before it is looked up.
    if (!value.is_object() || !value.contains("connections") || !value["connections"].is_array()) {
        return result;
    }
    for (const Json &entry : value["connections"]) {
        if (entry.is_object()) {
            // For a list of 5, null and one good map the result has one item. If a map lacks a
            // required key, the exception leaves the function and the connections gathered so far
            // are lost with it.
            result.append(TrackerInfo::fromJson(entry));
        }
    }
    return result;
}

} // namespace tovrin
