/*
 * Builds a log record from one JSON entry of the core, stamps it with the reading time, and
 * writes, hashes or prints it.
 */
#include "models/core_log.h"

#include "base/json_read.h"
#include "base/time_text.h"
#include "base/versions.h"
#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"

#include <QHash>
#include <QRegularExpression>

namespace tovrin {

// Log

QString logDateTime()
{
    // The date takes 10 characters, the space 1 and the time 8; the cut at 19 drops whatever
    // follows the seconds.
    return DateTimeExtension::showFull(DateTime::now()).left(19);
}

size_t Log::hash() const
{
    return hashFields(logLevel, payload, dateTime);
}

QString Log::toString() const
{
    return RecordText("Log").field("logLevel", logLevel).field("payload", payload).field("dateTime", dateTime).str();
}

Log Log::fromJson(const Json &json)
{
    jr::object(json, "Log");
    Log log;
    log.logLevel = jr::enumOr(json, "LogLevel", LogLevel::info);
    log.payload = jr::stringOr(json, "Payload");
    // A record written by toJson() and read back therefore gets a new time and need not equal the
    // first.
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

} // namespace tovrin
