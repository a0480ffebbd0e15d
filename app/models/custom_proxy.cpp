#include "models/custom_proxy.h"

#include "models/record_hash.h"

#include <algorithm>

namespace tovrin {

namespace {

// Maps compare key by key whatever their stored order; lists compare in order.
bool sameJson(const Json &a, const Json &b)
{
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !sameJson(it.value(), *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameJson);
    }
    return a == b;
}

// Agrees with sameJson: a map's hash does not depend on its entries' order.
size_t jsonHash(const Json &value)
{
    if (value.is_object()) {
        size_t sum = value.size();
        for (auto it = value.begin(); it != value.end(); ++it) {
            size_t entry = std::hash<std::string>{}(it.key());
            hashMix(entry, jsonHash(it.value()));
            sum += entry;
        }
        return sum;
    }
    if (value.is_array()) {
        size_t seed = value.size() + 0x3a;
        for (const Json &item : value) {
            hashMix(seed, jsonHash(item));
        }
        return seed;
    }
    return std::hash<Json>{}(value);
}

} // namespace

bool CustomProxy::operator==(const CustomProxy &other) const
{
    if (id != other.id || order != other.order || emptyOptions.size() != other.emptyOptions.size()) {
        return false;
    }
    for (const ProxyField field : emptyOptions) {
        if (!other.emptyOptions.contains(field)) {
            return false;
        }
    }
    return sameJson(definition, other.definition);
}

size_t CustomProxy::hash() const
{
    size_t options = 0;
    for (const ProxyField field : emptyOptions) {
        options += hashValue(field) * 0x9e3779b1ULL;
    }
    return hashFields(id, order) ^ (jsonHash(definition) + options);
}

Json CustomProxy::toJson() const
{
    Json options = Json::array();
    for (const ProxyField field : emptyOptions) {
        options.push_back(toWord(field));
    }
    Json json = Json::object();
    json["id"] = id;
    json["definition"] = definition;
    json["order"] = order;
    json["emptyOptions"] = options;
    return json;
}

size_t ProxyDialer::hash() const
{
    return hashFields(profileId, proxyId, target);
}

size_t DialerLoopIssue::hash() const
{
    return hashFields(proxy, target);
}

QString DialerLoopIssue::toString() const
{
    return QStringLiteral("CustomIssue.dialerLoop(proxy: %1, target: %2)").arg(proxy, target);
}

size_t CustomIssue::hash() const
{
    return std::visit([](const auto &issue) { return issue.hash(); }, kind_) ^ kind_.index();
}

QString CustomIssue::toString() const
{
    return std::visit([](const auto &issue) { return issue.toString(); }, kind_);
}

} // namespace tovrin
