/*
 * Converts one DNS query record to and from JSON, and gives it a hash and a printable text.
 * fromJson builds a new record key by key, and toJson writes the same ten keys back, so a key
 * renamed on one side must be renamed on the other. Nothing is kept between calls.
 */
#include "models/dns_query.h"

#include "base/json_read.h"
#include "base/time_text.h"
#include "base/versions.h"
#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"

#include <QHash>
#include <QRegularExpression>

namespace tovrin {

// DnsQuery

size_t DnsQuery::hash() const
{
    size_t seed = hashFields(domain, type, initiator, upstream, cached, QList<QString>(answers), rcode, error, delay);
    // The defaulted equality compares time as well, so it is mixed into the hash after the other
    // nine members.
    hashMix(seed, hashValue(time));
    return seed;
}

QString DnsQuery::toString() const
{
    return RecordText("DnsQuery")
        .field("domain", domain)
        .field("type", type)
        .field("initiator", initiator)
        .field("upstream", upstream)
        .field("cached", cached)
        .field("answers", answers)
        .field("rcode", rcode)
        .field("error", error)
        .field("delay", QString::number(delay))
        .field("time", time.toIso8601())
        .str();
}

DnsQuery DnsQuery::fromJson(const Json &json)
{
    jr::object(json, "DnsQuery");
    DnsQuery query;
    query.domain = jr::toString(jr::required(json, "domain"), "domain");
    query.type = jr::toString(jr::required(json, "type"), "type");
    // Only a string is looked up as a word. A missing, null or numeric initiator leaves the
    // optional empty instead of failing the record.
    if (const Json *initiator = jr::find(json, "initiator"); initiator && initiator->is_string()) {
        query.initiator = fromWord<DnsQueryInitiator>(initiator->get<QString>());
    }
    query.upstream = jr::stringOr(json, "upstream");
    // The fallbacks passed here and for the delay, false and 0, equal the member initializers of
    // the struct; keep them in step.
    query.cached = jr::boolOr(json, "cached", false);
    query.answers = jr::stringListOr(json, "answers");
    query.rcode = jr::stringOr(json, "rcode");
    query.error = jr::stringOr(json, "error");
    query.delay = jr::intOr(json, "delay", 0);
    query.time = jr::requiredTime(json, "time");
    return query;
}

Json DnsQuery::toJson() const
{
    Json json = Json::object();
    json["domain"] = domain;
    json["type"] = type;
    // Both arms are wrapped in Json because a conditional needs one common type. An empty
    // initiator becomes null, which fromJson reads back as empty.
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

} // namespace tovrin
