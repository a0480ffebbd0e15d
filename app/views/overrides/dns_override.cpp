/*
 * Ties each DNS override key to its title, group, explanation and editing field, and hands the
 * whole set to the override editor as one DnsOverrideSpec. A field is built from a pointer to a
 * member of Dns or of its fallback filter, which is turned into a getter and a copying setter, so
 * an edit yields a new Dns and leaves the old one alone. The spec's methods forward to the free
 * functions here or return function-local statics that are built on first use and then shared. A
 * new key needs a case in both makeField and labelText, while section and description have
 * defaults.
 */
#include "views/overrides/dns_override.h"

#include <QHash>

namespace tovrin {

namespace {

using Key = DnsOverrideKey;

// Wraps a fixed text as a catalogue function that ignores the catalogue. The function keeps the
// pointer and not the characters, so the argument must outlive it, as a string literal does.
L10nText literal(const char *text)
{
    return [text](const AppLocalizations &) { return QString::fromUtf8(text); };
}

// Wraps a catalogue getter. The lookup happens when the result is called, so the text follows the
// catalogue passed at that moment.
L10nText message(QString (AppLocalizations::*getter)() const)
{
    return [getter](const AppLocalizations &l10n) { return (l10n.*getter)(); };
}

/// A field of `Dns` itself.
template <typename V> struct DnsMember {
    // Says which field is meant without naming an object; the functions below apply it to whatever
    // Dns they are given.
    V Dns::*member;
    [[nodiscard]] std::function<V(const Dns &)> getter() const
    {
        // The pointer is copied into the lambda. Capturing this would dangle, because makeField
        // passes these accessors as temporaries that are gone before the function runs.
        return [member = member](const Dns &dns) { return dns.*member; };
    }
    [[nodiscard]] std::function<Dns(const Dns &, const V &)> setter() const
    {
        return [member = member](const Dns &dns, const V &value) {
            // The edit goes into a copy, so the caller's model keeps its old value.
            Dns next = dns;
            next.*member = value;
            return next;
        };
    }
};

/// A field of the nested fallback filter: a copy of `Dns` whose filter is a
/// copy with that one field replaced.
template <typename V> struct FilterMember {
    // Relative to FallbackFilter, so the functions below first step through dns.fallbackFilter.
    V FallbackFilter::*member;
    [[nodiscard]] std::function<V(const Dns &)> getter() const
    {
        return [member = member](const Dns &dns) { return dns.fallbackFilter.*member; };
    }
    [[nodiscard]] std::function<Dns(const Dns &, const V &)> setter() const
    {
        return [member = member](const Dns &dns, const V &value) {
            // Copying the whole Dns brings the filter along, so the filter's other fields survive
            // the assignment.
            Dns next = dns;
            next.fallbackFilter.*member = value;
            return next;
        };
    }
};

// Takes either accessor above, as both offer getter() and setter(); that lets top-level and nested
// fields share the same builders.
template <typename Access> std::shared_ptr<const OverrideField<Dns>> toggle(Access access)
{
    return std::make_shared<ToggleOverrideField<Dns>>(access.getter(), access.setter());
}

// A key without a check leaves validator null, which is passed on as an empty function.
template <typename Access>
std::shared_ptr<const OverrideField<Dns>> text(Access access, int maxLength, OverrideTextValidator validator = nullptr)
{
    return std::make_shared<TextOverrideField<Dns>>(access.getter(), access.setter(), maxLength, std::move(validator));
}

template <typename Access>
std::shared_ptr<const OverrideField<Dns>> list(Access access, int maxLength, OverrideTextValidator validator = nullptr)
{
    return std::make_shared<ListOverrideField<Dns>>(access.getter(), access.setter(), maxLength, std::move(validator));
}

// Not a template, so a call can pass a bare {&Dns::cacheMaxSize} and have it converted to the
// accessor; a template parameter could not be deduced from braces.
std::shared_ptr<const OverrideField<Dns>> number(DnsMember<std::int64_t> access)
{
    return std::make_shared<NumberOverrideField<Dns>>(access.getter(), access.setter());
}

// Calls name E explicitly because it cannot be deduced from a braced accessor. Choices are given
// in the order of the list, and nameOf turns each one into text.
template <typename E>
std::shared_ptr<const OverrideField<Dns>> options(
    DnsMember<E> access, QList<E> choices, std::function<QString(const E &)> nameOf = overrideNameOf<E>)
{
    return std::make_shared<OptionsOverrideField<Dns, E>>(
        access.getter(), access.setter(), std::move(choices), std::move(nameOf));
}

std::shared_ptr<const OverrideField<Dns>> policy(DnsMember<PolicyMap> access)
{
    return std::make_shared<PolicyField>(access.getter(), access.setter());
}

// The check takes an optional entry and a validator passes a plain QString; the lambda bridges the
// two, so on this path the entry is present.
OverrideTextValidator listenCheck()
{
    return [](const QString &entry, const AppLocalizations &l10n) { return validateListenAddress(entry, l10n); };
}

OverrideTextValidator cidrCheck()
{
    return [](const QString &entry, const AppLocalizations &l10n) { return validateCidr(entry, l10n); };
}

// Chooses the field type by the member's type and sets its limits and checks. The switch has no
// default, which lets a compiler warn about an enumerator without a case. The accessor's type must
// match the member: a QString field needs DnsMember<QString>, for instance.
std::shared_ptr<const OverrideField<Dns>> makeField(Key key)
{
    switch (key) {
    case Key::enable:
        return toggle(DnsMember<bool>{&Dns::enable});
    case Key::listen:
        // The entry is limited to 255 characters and must also pass the listen address check.
        return text(DnsMember<QString>{&Dns::listen}, 255, listenCheck());
    case Key::listenRoutingMark:
        return number({&Dns::listenRoutingMark});
    case Key::useHosts:
        return toggle(DnsMember<bool>{&Dns::useHosts});
    case Key::useSystemHosts:
        return toggle(DnsMember<bool>{&Dns::useSystemHosts});
    case Key::ipv6:
        return toggle(DnsMember<bool>{&Dns::ipv6});
    case Key::ipv6Timeout:
        return number({&Dns::ipv6Timeout});
    case Key::respectRules:
        return toggle(DnsMember<bool>{&Dns::respectRules});
    case Key::preferH3:
        return toggle(DnsMember<bool>{&Dns::preferH3});
    case Key::cacheAlgorithm:
        // Offers every value of the enum and keeps the default naming, unlike enhancedMode below,
        // which lists its modes and names them itself.
        return options<DnsCacheAlgorithm>({&Dns::cacheAlgorithm}, enumValues<DnsCacheAlgorithm>());
    case Key::cacheMaxSize:
        return number({&Dns::cacheMaxSize});
    case Key::enhancedMode:
        // hosts is a mode of the core, not one the user picks here.
        return options<DnsMode>({&Dns::enhancedMode}, {DnsMode::normal, DnsMode::fakeIp, DnsMode::redirHost},
            [](const DnsMode &mode) { return enhancedModeValue(mode); });
    case Key::fakeIpRange:
        return text(DnsMember<QString>{&Dns::fakeIpRange}, 64, cidrCheck());
    case Key::fakeIpRange6:
        return text(DnsMember<QString>{&Dns::fakeIpRange6}, 64, cidrCheck());
    case Key::fakeIpFilter:
        return list(DnsMember<QStringList>{&Dns::fakeIpFilter}, 512);
    case Key::fakeIpFilterMode:
        return options<FakeIpFilterMode>({&Dns::fakeIpFilterMode}, enumValues<FakeIpFilterMode>());
    case Key::fakeIpTtl:
        return number({&Dns::fakeIpTtl});
    case Key::defaultNameserver:
        return list(DnsMember<QStringList>{&Dns::defaultNameserver}, 2048);
    case Key::nameserverPolicy:
        return policy({&Dns::nameserverPolicy});
    case Key::nameserver:
        return list(DnsMember<QStringList>{&Dns::nameserver}, 2048);
    case Key::fallback:
        return list(DnsMember<QStringList>{&Dns::fallback}, 2048);
    case Key::fallbackLazyQuery:
        return toggle(DnsMember<bool>{&Dns::fallbackLazyQuery});
    case Key::proxyServerNameserver:
        return list(DnsMember<QStringList>{&Dns::proxyServerNameserver}, 2048);
    case Key::proxyServerNameserverPolicy:
        return policy({&Dns::proxyServerNameserverPolicy});
    case Key::directNameserver:
        return list(DnsMember<QStringList>{&Dns::directNameserver}, 2048);
    case Key::directNameserverFollowPolicy:
        return toggle(DnsMember<bool>{&Dns::directNameserverFollowPolicy});
    case Key::fallbackFilterGeoip:
        // From here on the keys address the nested filter, hence FilterMember; DnsMember cannot
        // reach these fields.
        return toggle(FilterMember<bool>{&FallbackFilter::geoip});
    case Key::fallbackFilterGeoipCode:
        return text(FilterMember<QString>{&FallbackFilter::geoipCode}, 16);
    case Key::fallbackFilterGeosite:
        return list(FilterMember<QStringList>{&FallbackFilter::geosite}, 128);
    case Key::fallbackFilterIpcidr:
        return list(FilterMember<QStringList>{&FallbackFilter::ipcidr}, 64, cidrCheck());
    case Key::fallbackFilterDomain:
        return list(FilterMember<QStringList>{&FallbackFilter::domain}, 512);
    }
    // A value without a case gives a null field, which fieldOf would store and return as it is.
    return nullptr;
}

// Gives the title as a function, so that one table serves every language. Titles made with
// literal() read the same in all of them.
L10nText labelText(Key key)
{
    switch (key) {
    case Key::enable:
        return message(&AppLocalizations::status);
    case Key::listen:
        return message(&AppLocalizations::listen);
    case Key::listenRoutingMark:
        return message(&AppLocalizations::listenRoutingMark);
    case Key::useHosts:
        return message(&AppLocalizations::useHosts);
    case Key::useSystemHosts:
        return message(&AppLocalizations::useSystemHosts);
    case Key::ipv6:
        return literal("IPv6");
    case Key::ipv6Timeout:
        return message(&AppLocalizations::ipv6Timeout);
    case Key::respectRules:
        return message(&AppLocalizations::respectRules);
    case Key::preferH3:
        return literal("Prefer H3");
    case Key::cacheAlgorithm:
        return message(&AppLocalizations::cacheAlgorithm);
    case Key::cacheMaxSize:
        return message(&AppLocalizations::cacheMaxSize);
    case Key::enhancedMode:
        return message(&AppLocalizations::dnsMode);
    case Key::fakeIpRange:
        return message(&AppLocalizations::fakeipRange);
    case Key::fakeIpRange6:
        return message(&AppLocalizations::fakeipRange6);
    case Key::fakeIpFilter:
        return message(&AppLocalizations::fakeipFilter);
    case Key::fakeIpFilterMode:
        return message(&AppLocalizations::fakeipFilterMode);
    case Key::fakeIpTtl:
        return message(&AppLocalizations::fakeipTtl);
    case Key::defaultNameserver:
        return literal("Default Nameserver");
    case Key::nameserverPolicy:
        return literal("Nameserver Policy");
    case Key::nameserver:
        return literal("Nameserver");
    case Key::fallback:
        return literal("Fallback");
    case Key::fallbackLazyQuery:
        return literal("Fallback Lazy Query");
    case Key::proxyServerNameserver:
        return literal("Proxy Server Nameserver");
    case Key::proxyServerNameserverPolicy:
        return literal("Proxy Server Nameserver Policy");
    case Key::directNameserver:
        return literal("Direct Nameserver");
    case Key::directNameserverFollowPolicy:
        return literal("Direct Nameserver Follow Policy");
    case Key::fallbackFilterGeoip:
        return literal("GeoIP");
    case Key::fallbackFilterGeoipCode:
        return literal("GeoIP Code");
    case Key::fallbackFilterGeosite:
        return literal("GeoSite");
    case Key::fallbackFilterIpcidr:
        return literal("IP-CIDR");
    case Key::fallbackFilterDomain:
        return message(&AppLocalizations::domain);
    }
    // Still a callable function, so label() can call the result without a check.
    return literal("");
}

} // namespace

QString label(DnsOverrideKey key, const AppLocalizations &l10n)
{
    return labelText(key)(l10n);
}

// Groups by key and not by name: fallback belongs to "Nameserver", while fallbackFilterGeoip
// belongs to the fallback filter. A key without a case, such as listen or ipv6, lands under the
// options title, and so would a newly added one.
QString section(DnsOverrideKey key, const AppLocalizations &l10n)
{
    switch (key) {
    case Key::fakeIpRange:
    case Key::fakeIpRange6:
    case Key::fakeIpFilter:
    case Key::fakeIpFilterMode:
    case Key::fakeIpTtl:
        return QStringLiteral("Fake-IP");
    case Key::defaultNameserver:
    case Key::nameserverPolicy:
    case Key::nameserver:
    case Key::fallback:
    case Key::fallbackLazyQuery:
    case Key::proxyServerNameserver:
    case Key::proxyServerNameserverPolicy:
    case Key::directNameserver:
    case Key::directNameserverFollowPolicy:
        return QStringLiteral("Nameserver");
    case Key::fallbackFilterGeoip:
    case Key::fallbackFilterGeoipCode:
    case Key::fallbackFilterGeosite:
    case Key::fallbackFilterIpcidr:
    case Key::fallbackFilterDomain:
        return l10n.fallbackFilter();
    default:
        return l10n.options();
    }
}

// Hands back the function and not the text, leaving the choice of catalogue to the caller. An
// empty optional means that the key has no explanation.
std::optional<L10nText> description(DnsOverrideKey key)
{
    switch (key) {
    case Key::enable:
        return message(&AppLocalizations::statusDesc);
    case Key::listenRoutingMark:
        return message(&AppLocalizations::listenRoutingMarkDesc);
    case Key::respectRules:
        return message(&AppLocalizations::respectRulesDesc);
    case Key::fakeIpFilterMode:
        return message(&AppLocalizations::fakeipFilterModeDesc);
    default:
        return std::nullopt;
    }
}

// Pairs the keys with the model in the order of the state's members, keys first.
DnsOverrideState patchDns(const PatchClashConfig &patch)
{
    return {patch.dnsOverrideKeys, patch.dns};
}

// The inverse of patchDns. Values and keys are replaced together, because a state describes both
// and writing one alone would leave the patch with a mixture of old and new.
PatchClashConfig setPatchDns(const PatchClashConfig &patch, const DnsOverrideState &state)
{
    PatchClashConfig next = patch;
    next.dns = state.model;
    next.dnsOverrideKeys = state.keys;
    return next;
}

QString patchDnsDescription(const AppLocalizations &l10n)
{
    return l10n.dnsOverrideDesc();
}

QString enhancedModeValue(DnsMode mode)
{
    return toWord(mode);
}

// Indexes the first map by key, then looks up each entry of the second. For example, {x: 1, y: 2}
// and {y: 2, x: 1} are the same, while {x: 1, y: 3} differs at y.
bool samePolicyEntries(const PolicyMap &a, const PolicyMap &b)
{
    // Maps compare by content: the order of the entries carries nothing.
    if (a.size() != b.size()) {
        // The loop below checks only that the entries of b occur in a. Without this test, {x: 1}
        // would match {x: 1, y: 2}.
        return false;
    }
    QHash<QString, QString> entries;
    for (const auto &[key, value] : a) {
        entries.insert(key, value);
    }
    // A key repeated in a collapses to one hash entry and makes the hash smaller. Such a map
    // counts as different, even from itself.
    if (entries.size() != a.size()) {
        return false;
    }
    for (const auto &[key, value] : b) {
        // One lookup answers both questions, whether the key exists and whether its value agrees.
        // The end test has to come first, since the end iterator must not be dereferenced.
        const auto found = entries.constFind(key);
        if (found == entries.constEnd() || *found != value) {
            return false;
        }
    }
    return true;
}

// Creates the row, sets its two length limits and then binds it to the model. The title is moved
// into the row and cannot be used afterwards.
OverrideRow *PolicyField::build(
    ProviderContainer &container, const OverrideModel<Dns> &model, L10nText title, QObject *parent) const
{
    auto *row = new OverrideRow(OverrideRow::Policy, std::move(title), parent);
    row->setMaxLength(keyMaxLength);
    row->setValueMaxLength(valueMaxLength);
    // For an equal map the writer returns the model it was given, so merely reordering entries
    // does not count as an edit. Getter and setter are copied into the lambda, which therefore
    // does not depend on this field staying alive.
    SettingWriter<PolicyMap> write
        = model.modelWriter<PolicyMap>([getter = getter, setter = setter](const Dns &dns, const PolicyMap &next) {
              return samePolicyEntries(getter(dns), next) ? dns : setter(dns, next);
          });
    // The row reads through the same getter that the writer compares with, so both look at the
    // same map.
    row->setBinding(SettingBinding::create(container, model.selectModel<PolicyMap>(getter), std::move(write), row));
    return row;
}

// Made on first use from the three patch functions above. The reference stays valid until the
// program ends, so callers may keep it.
const OverrideTarget<DnsOverrideKey, Dns> &DnsOverrideSpec::target() const
{
    static const PatchOverrideTarget<DnsOverrideKey, Dns> dnsTarget(patchDns, setPatchDns, patchDnsDescription);
    return dnsTarget;
}

// A subset of the keys, in the order given here. Keys left out still have a title, a section and a
// field, so an override already stored under one of them can be shown.
const QList<DnsOverrideKey> &DnsOverrideSpec::offeredKeys() const
{
    static const QList<DnsOverrideKey> keys{Key::listen, Key::ipv6, Key::enhancedMode, Key::fakeIpFilter,
        Key::fakeIpFilterMode, Key::defaultNameserver, Key::nameserver, Key::fallback, Key::proxyServerNameserver,
        Key::directNameserver};
    return keys;
}

// A default-constructed Dns, so the defaults are those of the model and need no second list here.
const Dns &DnsOverrideSpec::defaults() const
{
    static const Dns defaultDns;
    return defaultDns;
}

std::shared_ptr<const OverrideField<Dns>> DnsOverrideSpec::fieldOf(DnsOverrideKey key) const
{
    // Made once per key: the fields hold nothing but their functions.
    static const QList<std::shared_ptr<const OverrideField<Dns>>> fields = [] {
        QList<std::shared_ptr<const OverrideField<Dns>>> made;
        // Appends in the order of enumValues, which must agree with enumIndex: the lookup below
        // relies on the position in the list and stores no key beside the field.
        for (Key each : enumValues<Key>()) {
            made.append(makeField(each));
        }
        return made;
    }();
    // Callers share ownership of the one field made for the key. The index must lie inside the
    // list, as at() does no recovery for one outside it.
    return fields.at(enumIndex(key));
}

QString DnsOverrideSpec::labelOf(DnsOverrideKey key, const AppLocalizations &l10n) const
{
    return label(key, l10n);
}

QString DnsOverrideSpec::sectionOf(DnsOverrideKey key, const AppLocalizations &l10n) const
{
    return section(key, l10n);
}

std::optional<L10nText> DnsOverrideSpec::descriptionOf(DnsOverrideKey key) const
{
    return description(key);
}

// The spec has no data members of its own, and its lists and fields live in function-local
// statics, so one shared instance is enough.
const DnsOverrideSpec &dnsOverrideSpec()
{
    static const DnsOverrideSpec overrides;
    return overrides;
}

} // namespace tovrin
