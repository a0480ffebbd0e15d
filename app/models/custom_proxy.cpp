/*
 * Compares, hashes and prints hand-made proxies, their dialer links and the issues found in them.
 * Equality and hash of a custom proxy must ignore the same things, namely the key order of the
 * definition and the order of the empty options, so a change to one needs the matching change in
 * the other.
 */
#include "models/custom_proxy.h"

#include "base/json_compare.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

bool CustomProxy::operator==(const CustomProxy &other) const
{
    // With equal sizes, finding each field of one list in the other is enough to prove equal sets,
    // as long as neither list repeats a field.
    if (id != other.id || order != other.order || emptyOptions.size() != other.emptyOptions.size()) {
        return false;
    }
    for (const ProxyField field : emptyOptions) {
        if (!other.emptyOptions.contains(field)) {
            return false;
        }
    }
    return jsonEqualUnordered(definition, other.definition);
}

size_t CustomProxy::hash() const
{
    size_t options = 0;
    for (const ProxyField field : emptyOptions) {
        // Summing makes the order irrelevant; the multiplier spreads the hash values apart before
        // they are added.
        options += hashValue(field) * 0x9e3779b1ULL;
    }
    return hashFields(id, order) ^ (jsonHashUnordered(definition) + options);
}

QString CustomProxy::toString() const
{
    QStringList options;
    for (const ProxyField field : emptyOptions) {
        options.append(fieldText(field));
    }
    // The definition passes through maskedJsonText here, whereas toJson() writes it in full.
    return RecordText("CustomProxy")
        .field("id", id)
        .field("definition", maskedJsonText(definition))
        .field("order", order)
        .field("emptyOptions", u'{' + options.join(QStringLiteral(", ")) + u'}')
        .str();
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

QString ProxyDialer::toString() const
{
    return RecordText("ProxyDialer")
        .field("profileId", profileId)
        .field("proxyId", proxyId)
        .field("target", target)
        .str();
}

size_t DialerLoopIssue::hash() const
{
    return hashFields(proxy, target);
}

QString DialerLoopIssue::toString() const
{
    // Both names go into one arg() call, so a proxy named "%2" is not itself replaced by the
    // target.
    return QStringLiteral("CustomIssue.dialerLoop(proxy: %1, target: %2)").arg(proxy, target);
}

size_t CustomIssue::hash() const
{
    // The index would separate kinds whose contents hash alike; with a single kind it is 0 and
    // changes nothing.
    return std::visit([](const auto &issue) { return issue.hash(); }, kind_) ^ kind_.index();
}

QString CustomIssue::toString() const
{
    return std::visit([](const auto &issue) { return issue.toString(); }, kind_);
}

} // namespace tovrin
