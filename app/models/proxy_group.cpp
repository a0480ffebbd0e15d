/*
 * Converts one proxy group to and from its stored JSON and builds the entry meant for the core.
 * The stored form carries every field, with null for unset ones; definition() drops unset and
 * empty values, ties some keys to one group type and omits the profile id, id, order and member
 * layout. Positions are filtered only on the way into definition(), so the stored form keeps
 * entries that the core's entry lacks. The fields are listed by hand in hash(), toString(),
 * fromJson() and toJson(), so a new field has to be added to each.
 */
#include "models/proxy_group.h"

#include "base/json_read.h"
#include "base/snowflake.h"
#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Older stored groups carry one "include-all" switch for both fields; when it
// is on it wins over the field's own key.
std::optional<bool> readIncludeAll(const Json &json, std::string_view key)
{
    // Only true decides here: with "include-all" false and "include-all-proxies" true the result
    // is true. toJson() does not write the shared switch, so after one save each field stands on
    // its own.
    if (jr::optBool(json, "include-all").value_or(false)) {
        return true;
    }
    return jr::optBool(json, key);
}

std::optional<UsePositions> readUsePositions(const Json &json, std::string_view key)
{
    const Json *value = jr::find(json, key);
    // A missing key gives no value, while an empty map gives an empty list; the two stay distinct.
    if (value == nullptr) {
        return std::nullopt;
    }
    // The kind is checked before the loop because it.key() is valid only for the iterators of an
    // object.
    if (!value->is_object()) {
        jr::typeError(*value, "a map of integers", key);
    }
    UsePositions positions;
    // The order in which the Json type iterates becomes the order of the list, which matters
    // because UsePositions compares in order.
    for (auto it = value->begin(); it != value->end(); ++it) {
        positions.append({QString::fromStdString(it.key()), jr::toInt(it.value(), key)});
    }
    return positions;
}

Json usePositionsJson(const UsePositions &positions)
{
    Json json = Json::object();
    for (const auto &[provider, position] : positions) {
        // Assignment overwrites, so a provider that occurs twice keeps its last position: (a, 1),
        // (a, 4) becomes a: 4.
        json[provider.toStdString()] = position;
    }
    return json;
}

std::optional<LoadBalanceStrategy> readStrategy(const Json &json)
{
    // Without this test a missing strategy would turn into the value-initialised member instead of
    // staying unset.
    if (!jr::has(json, "strategy")) {
        return std::nullopt;
    }
    return jr::enumOr(json, "strategy", LoadBalanceStrategy{});
}

} // namespace

size_t ProxyGroup::hash() const
{
    // The two calls together cover the same fields as the defaulted operator==, so equal groups
    // hash alike.
    size_t seed = hashFields(profileId, id, name, type, proxies, use, usePosition, interval, lazy, disableUDP, url,
        timeout, maxFailedTimes, filter);
    hashMix(seed,
        hashFields(excludeFilter, excludeType, expectedStatus, tolerance, strategy, hashKey, defaultSelected,
            emptyFallback, includeAllProxies, includeAllProviders, hidden, icon, order, memberLayout));
    return seed;
}

QString ProxyGroup::toString() const
{
    // Unset fields print as null instead of being dropped, and text fields such as `url` pass
    // through the mask in fieldText().
    return RecordText("ProxyGroup")
        .field("profileId", profileId)
        .field("id", id)
        .field("name", name)
        .field("type", type)
        .field("proxies", proxies)
        .field("use", use)
        .field("usePosition", usePosition)
        .field("interval", interval)
        .field("lazy", lazy)
        .field("disableUDP", disableUDP)
        .field("url", url)
        .field("timeout", timeout)
        .field("maxFailedTimes", maxFailedTimes)
        .field("filter", filter)
        .field("excludeFilter", excludeFilter)
        .field("excludeType", excludeType)
        .field("expectedStatus", expectedStatus)
        .field("tolerance", tolerance)
        .field("strategy", strategy)
        .field("hashKey", hashKey)
        .field("defaultSelected", defaultSelected)
        .field("emptyFallback", emptyFallback)
        .field("includeAllProxies", includeAllProxies)
        .field("includeAllProviders", includeAllProviders)
        .field("hidden", hidden)
        .field("icon", icon)
        .field("order", order)
        .field("memberLayout", memberLayout)
        .str();
}

ProxyGroup ProxyGroup::fromJson(const Json &json)
{
    jr::object(json, "ProxyGroup");
    ProxyGroup group;
    group.profileId = jr::optInt(json, "profileId");
    // A group stored without an id gets a new one on each read, so reading the same JSON twice
    // gives two groups that do not compare equal.
    group.id = snowflake.buildId(jr::optInt(json, "id"));
    group.name = jr::toString(jr::required(json, "name"), "name");
    group.type = jr::enumRequired<GroupType>(json, "type");
    group.proxies = jr::optStringList(json, "proxies");
    group.use = jr::optStringList(json, "use");
    group.usePosition = readUsePositions(json, "use-position");
    group.interval = jr::optInt(json, "interval");
    group.lazy = jr::optBool(json, "lazy");
    group.disableUDP = jr::optBool(json, "disable-udp");
    group.url = jr::optString(json, "url");
    group.timeout = jr::optInt(json, "timeout");
    group.maxFailedTimes = jr::optInt(json, "max-failed-times");
    group.filter = jr::optString(json, "filter");
    group.excludeFilter = jr::optString(json, "exclude-filter");
    group.excludeType = jr::optString(json, "exclude-type");
    group.expectedStatus = jr::optString(json, "expected-status");
    group.tolerance = jr::optInt(json, "tolerance");
    group.strategy = readStrategy(json);
    group.hashKey = jr::optString(json, "hash-key");
    group.defaultSelected = jr::optString(json, "default-selected");
    group.emptyFallback = jr::optString(json, "empty-fallback");
    group.includeAllProxies = readIncludeAll(json, "include-all-proxies");
    group.includeAllProviders = readIncludeAll(json, "include-all-providers");
    group.hidden = jr::optBool(json, "hidden");
    group.icon = jr::optString(json, "icon");
    group.order = jr::optString(json, "order");
    group.memberLayout = jr::optStringList(json, "memberLayout");
    return group;
}

Json ProxyGroup::toJson() const
{
    Json json = Json::object();
    json["profileId"] = profileId;
    json["id"] = id;
    json["name"] = name;
    json["type"] = toWord(type);
    json["proxies"] = proxies;
    json["use"] = use;
    // An unset value is written as an explicit null, which readUsePositions() takes as unset
    // again.
    json["use-position"] = usePosition ? usePositionsJson(*usePosition) : Json();
    json["interval"] = interval;
    json["lazy"] = lazy;
    json["disable-udp"] = disableUDP;
    json["url"] = url;
    json["timeout"] = timeout;
    json["max-failed-times"] = maxFailedTimes;
    json["filter"] = filter;
    json["exclude-filter"] = excludeFilter;
    json["exclude-type"] = excludeType;
    json["expected-status"] = expectedStatus;
    json["tolerance"] = tolerance;
    json["strategy"] = strategy ? Json(toWord(*strategy)) : Json();
    json["hash-key"] = hashKey;
    json["default-selected"] = defaultSelected;
    json["empty-fallback"] = emptyFallback;
    json["include-all-proxies"] = includeAllProxies;
    json["include-all-providers"] = includeAllProviders;
    json["hidden"] = hidden;
    json["icon"] = icon;
    json["order"] = order;
    json["memberLayout"] = memberLayout;
    return json;
}

Json ProxyGroup::definition() const
{
    Json map = Json::object();
    // For text, set but empty counts as no value, so an empty `url` leaves its key out.
    const auto putText = [&map](const char *key, const std::optional<QString> &value) {
        if (hasText(value)) {
            map[key] = *value;
        }
    };
    // The test is on the optional, not on its content, so a `lazy` of false or an `interval` of 0
    // is still written.
    const auto putIfSet = [&map](const char *key, const auto &value) {
        if (value) {
            map[key] = *value;
        }
    };

    map["name"] = name;
    map["type"] = toWord(type);
    if (proxies && !proxies->isEmpty()) {
        map["proxies"] = *proxies;
    }
    if (use && !use->isEmpty()) {
        map["use"] = *use;
    }
    if (const auto positions = effectiveUsePosition()) {
        map["use-position"] = usePositionsJson(*positions);
    }
    putText("url", url);
    putIfSet("interval", interval);
    putIfSet("timeout", timeout);
    putIfSet("max-failed-times", maxFailedTimes);
    putText("empty-fallback", emptyFallback);
    putIfSet("lazy", lazy);
    putIfSet("disable-udp", disableUDP);
    putText("filter", filter);
    putText("exclude-filter", excludeFilter);
    putText("exclude-type", excludeType);
    putText("expected-status", expectedStatus);
    // Unlike `lazy`, false is treated like unset here: the key is either true or left out.
    if (includeAllProxies.value_or(false)) {
        map["include-all-proxies"] = true;
    }
    if (includeAllProviders.value_or(false)) {
        map["include-all-providers"] = true;
    }
    putIfSet("hidden", hidden);
    putText("icon", icon);
    // A group can hold values that belong to another type, so they are filtered here: a tolerance
    // stored on a Selector stays in the record but is not written.
    if (type == GroupType::URLTest) {
        putIfSet("tolerance", tolerance);
    }
    if (type == GroupType::Selector) {
        putText("default-selected", defaultSelected);
    }
    if (type == GroupType::LoadBalance) {
        if (strategy) {
            map["strategy"] = toWord(*strategy);
        }
        // The core hashes by key only for the strategies that hash.
        if (strategy != LoadBalanceStrategy::roundRobin) {
            // Also reached with no strategy set, since an empty optional compares unequal to
            // roundRobin.
            putText("hash-key", hashKey);
        }
    }
    return map;
}

std::optional<UsePositions> ProxyGroup::effectiveUsePosition() const
{
    if (!use || !usePosition) {
        return std::nullopt;
    }
    // Unset `proxies` counts as no members, so a position of 0 or more is then dropped.
    const std::int64_t memberCount = proxies ? proxies->size() : 0;
    UsePositions kept;
    for (const QString &provider : *use) {
        // A provider named twice in `use` is placed once, at its first occurrence.
        const bool alreadyKept = std::any_of(
            kept.cbegin(), kept.cend(), [&provider](const auto &entry) { return entry.first == provider; });
        if (alreadyKept) {
            continue;
        }
        for (const auto &[name, position] : *usePosition) {
            if (name != provider) {
                continue;
            }
            // A position beyond the members has nowhere to go.
            if (position < memberCount) {
                // With three proxies, `use` [b, a] and positions a: 5, b: -2, the result is [(b,
                // 0)]: -2 is raised to 0 and 5 is dropped, 2 being the highest position kept. The
                // explicit template argument is needed because `position` and 0 differ in type.
                kept.append({provider, std::max<std::int64_t>(position, 0)});
            }
            // The first entry for the provider settles it, even one just dropped; later entries of
            // the same name are not tried.
            break;
        }
    }
    // Returning no value instead of an empty list lets definition() leave out "use-position"
    // altogether.
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    return kept;
}

} // namespace tovrin
