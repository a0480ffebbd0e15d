/*
 * Finds and rewrites the names by which a profile's overrides point at rule sets and proxy
 * providers. The search reads a field only when its override key is selected, while both rename
 * functions start from a full copy and treat a field the same whether selected or not, so a name
 * in an unselected field is rewritten yet not reported. The input is never changed; the caller
 * gets a new value.
 */
#include "models/profile_overrides_references.h"

#include <QHash>
#include <QSet>

#include <array>
#include <utility>

namespace tovrin {

namespace {

// Entries whose keys become equal merge: the first place, the later value.
template <typename Value, typename RenameKey>
QList<std::pair<QString, Value>> renamedKeys(const QList<std::pair<QString, Value>> &entries, RenameKey renameKey)
{
    QList<std::pair<QString, Value>> out;
    // Maps each new key to its index in `out`, so a collision is found without scanning the list.
    // With a renamed to b, the entries (a, 1), (c, 2), (b, 3) give (b, 3), (c, 2).
    QHash<QString, qsizetype> placeOf;
    out.reserve(entries.size());
    for (const auto &[key, value] : entries) {
        const QString renamed = renameKey(key);
        const auto place = placeOf.constFind(renamed);
        if (place != placeOf.cend()) {
            out[*place].second = value;
        } else {
            // The size is read before the append, so it is the index the new entry is about to
            // take.
            placeOf.insert(renamed, out.size());
            out.append({renamed, value});
        }
    }
    return out;
}

// One entry in, one entry out, in the same order: entries that become equal both stay, unlike the
// keys that renamedKeys() merges.
QStringList renamedEach(const QStringList &entries, const RenameMap &renames)
{
    QStringList out;
    out.reserve(entries.size());
    for (const QString &entry : entries) {
        out.append(renamedRuleSetsIn(entry, renames));
    }
    return out;
}

} // namespace

QStringList ProfileOverridesReferences::ruleSets(const ProfileOverrides &overrides)
{
    QStringList names;
    // `names` keeps the order and `seen` answers the membership test; both have to grow together
    // or a name would be listed twice.
    QSet<QString> seen;
    const auto add = [&names, &seen](const QStringList &found) {
        for (const QString &name : found) {
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        }
    };

    const Dns &dns = overrides.dns;
    const DnsOverrideKeys &dnsKeys = overrides.dnsOverrideKeys;
    const std::array<std::pair<DnsOverrideKey, const PolicyMap *>, 2> policies{{
        {DnsOverrideKey::nameserverPolicy, &dns.nameserverPolicy},
        {DnsOverrideKey::proxyServerNameserverPolicy, &dns.proxyServerNameserverPolicy},
    }};
    for (const auto &[key, policy] : policies) {
        if (!dnsKeys.contains(key)) {
            continue;
        }
        for (const auto &entry : *policy) {
            // renamedRuleSets() passes the same flag for these keys; keep the two alike so that
            // search and rename read a key in the same way.
            add(ruleSetsIn(entry.first, true));
        }
    }

    // The stored mode counts only while its own key is selected too: with fakeIpFilter selected
    // alone, the entries are read as plain matchers even if the mode field says rule.
    if (dnsKeys.contains(DnsOverrideKey::fakeIpFilter)) {
        // In rule mode the filter holds rule lines, otherwise plain matchers.
        const bool ruleMode
            = dnsKeys.contains(DnsOverrideKey::fakeIpFilterMode) && dns.fakeIpFilterMode == FakeIpFilterMode::rule;
        for (const QString &entry : dns.fakeIpFilter) {
            add(ruleMode ? RuleReferences::ruleSets(Rule::parse(entry, 0)) : ruleSetsIn(entry));
        }
    }

    const Sniffer &sniffer = overrides.sniffer;
    const std::array<std::pair<SnifferOverrideKey, const QStringList *>, 4> matchers{{
        {SnifferOverrideKey::forceDomain, &sniffer.forceDomain},
        {SnifferOverrideKey::skipDomain, &sniffer.skipDomain},
        {SnifferOverrideKey::skipSrcAddress, &sniffer.skipSrcAddress},
        {SnifferOverrideKey::skipDstAddress, &sniffer.skipDstAddress},
    }};
    for (const auto &[key, entries] : matchers) {
        if (!overrides.snifferOverrideKeys.contains(key)) {
            continue;
        }
        for (const QString &entry : *entries) {
            add(ruleSetsIn(entry));
        }
    }
    return names;
}

ProfileOverrides ProfileOverridesReferences::renamedRuleSets(
    const ProfileOverrides &overrides, const RenameMap &renames)
{
    const auto renamePolicyKey = [&renames](const QString &key) { return renamedRuleSetsIn(key, renames, true); };

    ProfileOverrides renamed = overrides;
    Dns &dns = renamed.dns;
    dns.nameserverPolicy = renamedKeys(overrides.dns.nameserverPolicy, renamePolicyKey);
    dns.proxyServerNameserverPolicy = renamedKeys(overrides.dns.proxyServerNameserverPolicy, renamePolicyKey);
    for (QString &entry : dns.fakeIpFilter) {
        entry = renamedFakeIpFilterEntry(entry, renames);
    }

    Sniffer &sniffer = renamed.sniffer;
    sniffer.forceDomain = renamedEach(overrides.sniffer.forceDomain, renames);
    sniffer.skipDomain = renamedEach(overrides.sniffer.skipDomain, renames);
    sniffer.skipSrcAddress = renamedEach(overrides.sniffer.skipSrcAddress, renames);
    sniffer.skipDstAddress = renamedEach(overrides.sniffer.skipDstAddress, renames);
    return renamed;
}

ProfileOverrides ProfileOverridesReferences::renamedProxyProviders(
    const ProfileOverrides &overrides, const RenameMap &renames)
{
    ProfileOverrides renamed = overrides;
    // The lookup takes the whole key, and a key without a new name falls back to itself. It is a
    // single step: with a to b and b to c in the map, key a becomes b, not c.
    renamed.proxyProviders
        = renamedKeys(overrides.proxyProviders, [&renames](const QString &key) { return renames.value(key, key); });
    return renamed;
}

} // namespace tovrin
