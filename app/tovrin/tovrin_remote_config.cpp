/*
 * Converts the configuration document between JSON and its record. Reading is lenient for the
 * version and the two lists, which fall back to defaults, but a kept value of the wrong kind
 * throws, so the caller never gets a half-read record.
 */
#include "tovrin/tovrin_remote_config.h"

#include "base/json_read.h"
#include "tovrin/tovrin_models.h"

namespace tovrin {

TovrinRemoteConfig TovrinRemoteConfig::fromJson(const Json &json)
{
    const Json &object = jr::object(json, "TovrinRemoteConfig");
    TovrinRemoteConfig result;
    // The text "3" reads as 3; an absent or unreadable version gives 1, not 0.
    result.version = serviceInt(jr::find(object, "version"), 1);
    result.api = serviceStringList(jr::find(object, "api"));
    result.backupOss = serviceStringList(jr::find(object, "backup_oss"));
    result.notice = serviceTextOrNull(object, "notice");
    result.minVersion = serviceTextOrNull(object, "min_version");
    if (const Json *update = jr::find(object, "update")) {
        result.update = jr::object(*update, "update");
    }
    return result;
}

Json TovrinRemoteConfig::toJson() const
{
    Json json = Json::object();
    json["version"] = version;
    json["api"] = api;
    json["backup_oss"] = backupOss;
    // An unset value leaves its key out instead of writing null.
    if (notice) {
        json["notice"] = *notice;
    }
    if (minVersion) {
        json["min_version"] = *minVersion;
    }
    if (update) {
        json["update"] = *update;
    }
    return json;
}

} // namespace tovrin
