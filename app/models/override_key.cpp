/*
 * Copies the selected key paths of a configuration section into a fresh object, dropping empty
 * values that aren't marked to be kept.
 */
#include "models/override_key.h"

namespace tovrin::override_detail {

// The type is tested first because Json::empty() is also true for null, and null has to count as a
// value.
bool isEmptyValue(const Json &value)
{
    if (value.is_string()) {
        return value.get_ref<const std::string &>().empty();
    }
    if (value.is_array() || value.is_object()) {
        return value.empty();
    }
    return false;
}

Json pickPaths(const Json &section, const QList<PathPick> &picks)
{
    Json out = Json::object();
    for (const PathPick &pick : picks) {
        if (!pick.selected) {
            continue;
        }
        const std::string path = pick.path.toStdString();
        // Only the first dot splits: "fallback-filter.geoip" means "geoip" inside
        // "fallback-filter".
        const auto dot = path.find('.');
        const Json *value = nullptr;
        if (dot == std::string::npos) {
            const auto it = section.find(path);
            value = it == section.end() ? nullptr : &*it;
        } else {
            // A parent that is absent or not an object leaves the pointer unset, as a missing key
            // does.
            const auto parent = section.find(path.substr(0, dot));
            if (parent != section.end() && parent->is_object()) {
                const auto it = parent->find(path.substr(dot + 1));
                value = it == parent->end() ? nullptr : &*it;
            }
        }
        // A key the section does not hold reads as null, which is written.
        const Json found = value ? *value : Json(nullptr);
        if (!pick.keepEmpty && isEmptyValue(found)) {
            continue;
        }
        if (dot == std::string::npos) {
            out[path] = found;
        } else {
            // Indexing creates the nested object at the first write; later picks with the same
            // prefix join it.
            out[path.substr(0, dot)][path.substr(dot + 1)] = found;
        }
    }
    return out;
}

} // namespace tovrin::override_detail
