/*
 * Translates row records into application records for reading, and application records into
 * companions for writing. Most members are copied one by one, so a member added to a record has to
 * be handled in both directions or it is lost on the next store. For a profile the AgeKeyStore is
 * awaited first, and only then is the record or companion built. A proxy group is split on writing
 * between table columns and a JSON definition, and the reader merges the two again. Nothing here
 * runs SQL or keeps state between calls.
 */
#include "database/conversions.h"

#include "base/argument_error.h"
#include "base/converter.h"

#include <algorithm>
#include <limits>

namespace tovrin {

namespace {

// The keys the columns hold; never written into a group's definition.
const char *const groupColumnKeys[] = {"profileId", "id", "name", "type", "proxies", "use", "order"};

// An absent value becomes JSON null, not an empty string, so the two stay distinct in what
// ProxyGroup::fromJson receives.
Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json();
}

Json optionalList(const std::optional<QStringList> &value)
{
    return value ? StringListConverter::json(*value) : Json();
}

} // namespace

Profile RawProfilExt::toProfileWithKey(const RawProfile &raw, const QString &ageSecretKey)
{
    Profile p;
    p.id = raw.id;
    p.type = raw.type;
    p.label = raw.label;
    p.currentGroupName = raw.currentGroupName;
    p.url = raw.url;
    p.ageSecretKey = ageSecretKey;
    p.lastUpdateDate = raw.lastUpdateDate;
    p.extendType = raw.extendType;
    p.scriptId = raw.scriptId;
    p.matchTarget = raw.matchTarget;
    // Held where microseconds still fit: a damaged file may store anything.
    constexpr std::int64_t longest = std::numeric_limits<std::int64_t>::max() / 1000;
    // The limit is 9223372036854775 ms; times 1000 that is 9223372036854775000, which still fits
    // in 64 bits, while one millisecond more would not. The same bound with a minus sign holds for
    // negative values.
    p.autoUpdateDuration = std::chrono::milliseconds(std::clamp(raw.autoUpdateDurationMillis, -longest, longest));
    p.subscriptionInfo = raw.subscriptionInfo;
    p.autoUpdate = raw.autoUpdate;
    p.selectedMap = raw.selectedMap;
    p.unfoldSet = raw.unfoldSet;
    p.order = raw.order;
    // A row without overrides gives default ones, so users of a Profile need not handle their
    // absence.
    p.overrides = raw.overrides.value_or(ProfileOverrides{});
    return p;
}

// The row is taken by value because the coroutine may suspend in the key read and outlive the
// caller's record. The store is a bare pointer and must stay valid until the task ends.
QCoro::Task<Profile> RawProfilExt::toProfile(RawProfile raw, AgeKeyStore *keys)
{
    const QString key = co_await keys->read(raw.id, raw.ageSecretKey);
    co_return toProfileWithKey(raw, key);
}

Rule RawRuleExt::toRule(const RawRule &raw)
{
    Rule r;
    r.id = raw.id;
    r.profileId = raw.profileId;
    r.ruleAction = raw.ruleAction;
    r.content = raw.content;
    r.ruleTarget = raw.ruleTarget;
    r.ruleProvider = raw.ruleProvider;
    r.subRule = raw.subRule;
    r.noResolve = raw.noResolve;
    r.src = raw.src;
    r.order = raw.order;
    return r;
}

ProxyGroup RawProxyGroupExt::toProxyGroup(const RawProxyGroup &raw)
{
    const QString what = QStringLiteral("proxy group options");
    const Json options = decodeOrRestoreDefault<Json>(
        what,
        [&] {
            Json json = parseJson(raw.definition);
            // Text such as [1] or 5 is valid JSON but cannot take the named members set below, so
            // it is refused in the same way as text that does not parse.
            if (!json.is_object()) {
                throw RowDecodeError("the stored JSON is not an object");
            }
            return json;
        },
        [] { return Json::object(); });
    // Lays the column values over the options, so a definition that holds a key such as "name"
    // loses to the column. Each call works on its own copy and sets the columns afresh, so they
    // are present whichever options are passed in.
    const auto decode = [&raw](const Json &kept) {
        Json json = kept;
        json["profileId"] = raw.profileId;
        json["id"] = raw.id;
        json["name"] = raw.name.toStdString();
        json["type"] = raw.type.toStdString();
        json["proxies"] = optionalList(raw.proxies);
        json["use"] = optionalList(raw.use);
        json["order"] = optionalText(raw.order);
        return ProxyGroup::fromJson(json);
    };
    return decodeSalvaging<ProxyGroup>(what, options, decode);
}

CustomProxy RawCustomProxyExt::toCustomProxy(const RawCustomProxy &raw)
{
    CustomProxy proxy;
    proxy.id = raw.id;
    proxy.definition = raw.definition;
    proxy.order = raw.order;
    // A null column reads as an empty list.
    for (const QString &name : raw.emptyOptions.value_or(QStringList())) {
        // Names that match no ProxyField are passed over, and a repeated name keeps its first
        // place: X, unknown, X gives just X.
        if (const auto field = fromName<ProxyField>(name)) {
            if (!proxy.emptyOptions.contains(*field)) {
                proxy.emptyOptions.append(*field);
            }
        }
    }
    return proxy;
}

ProxyDialer RawProxyDialerExt::toProxyDialer(const RawProxyDialer &raw)
{
    return ProxyDialer{raw.profileId, raw.proxyId, raw.target};
}

Script RawScriptExt::toScript(const RawScript &raw)
{
    Script s;
    s.id = raw.id;
    s.label = raw.label;
    s.lastUpdateTime = raw.lastUpdateTime;
    s.url = raw.url;
    s.order = raw.order;
    return s;
}

IconSet RawIconSetExt::toIconSet(const RawIconSet &raw)
{
    IconSet set;
    set.id = raw.id;
    set.name = raw.name;
    set.url = raw.url;
    set.icons = raw.icons;
    set.lastUpdateTime = raw.lastUpdateTime;
    set.order = raw.order;
    return set;
}

ClashProvider RawClashProviderExt::toClashProvider(const RawClashProvider &raw)
{
    ClashProvider p;
    p.id = raw.id;
    p.label = raw.label;
    p.url = raw.url;
    // Behavior and format may be null in the row but not in the record, so the defaults classical
    // and yaml stand in. Storing the provider again then writes these defaults to the row.
    p.behavior = raw.behavior.value_or(RuleProviderBehavior::classical);
    p.format = raw.format.value_or(RuleProviderFormat::yaml);
    p.order = raw.order;
    return p;
}

ProfilesCompanion ProfilesCompanionExt::toCompanionWithKeyColumn(
    const Profile &profile, std::optional<QString> keyColumn)
{
    // The column counts whole milliseconds; a finer remainder is cut toward zero, so 1500
    // microseconds are stored as 1.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration).count();
    ProfilesCompanion c = ProfilesCompanion::insert(profile.type, profile.label, profile.url, profile.extendType,
        millis, profile.autoUpdate, profile.selectedMap, profile.unfoldSet);
    c.id = profile.id;
    c.currentGroupName = profile.currentGroupName;
    c.ageSecretKey = std::move(keyColumn);
    c.lastUpdateDate = profile.lastUpdateDate;
    c.scriptId = profile.scriptId;
    c.matchTarget = profile.matchTarget;
    c.subscriptionInfo = profile.subscriptionInfo;
    c.order = profile.order;
    // Wrapped as a present optional, so the column receives a value even when the overrides are
    // the defaults.
    c.overrides = std::optional<ProfileOverrides>(profile.overrides);
    return c;
}

// The profile is taken by value, since the coroutine may suspend while the store is written and
// the caller's object need not last that long.
QCoro::Task<ProfilesCompanion> ProfilesCompanionExt::toCompanion(Profile profile, AgeKeyStore *keys)
{
    // The store is written before the companion exists, so if this throws, the caller gets no
    // companion and cannot store a row pointing to a key that was not saved.
    std::optional<QString> column = co_await keys->write(profile.id, profile.ageSecretKey);
    co_return toCompanionWithKeyColumn(profile, std::move(column));
}

RulesCompanion RulesCompanionExt::toCompanion(const Rule &rule)
{
    RulesCompanion c = RulesCompanion::insert(rule.ruleAction);
    c.id = rule.id;
    c.profileId = rule.profileId;
    c.content = rule.content;
    c.ruleTarget = rule.ruleTarget;
    c.ruleProvider = rule.ruleProvider;
    c.subRule = rule.subRule;
    c.noResolve = rule.noResolve;
    c.src = rule.src;
    c.order = rule.order;
    return c;
}

DisabledRulesCompanion DisabledRulesCompanionExt::toCompanion(const DisabledRule &rule)
{
    return DisabledRulesCompanion::insert(rule.profileId, rule.ruleId);
}

// The counterpart of toProxyGroup: what is left out here comes back from the columns there. A
// group with the JSON {"name":"A","use":null,"x":{"y":null},"z":3} gives {"x":{"y":null},"z":3};
// nulls are dropped at the top level only.
QString ProxyGroupsCompanionExt::definitionText(const ProxyGroup &group)
{
    const Json all = group.toJson();
    Json out = Json::object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.value().is_null()) {
            continue;
        }
        bool columnKey = false;
        for (const char *key : groupColumnKeys) {
            // The key is a string object, so this compares text and not pointers. A new column for
            // a group needs its key in groupColumnKeys too, or the value is stored twice.
            columnKey = columnKey || it.key() == key;
        }
        if (!columnKey) {
            out[it.key()] = it.value();
        }
    }
    return toJsonText(out);
}

ProxyGroupsCompanion ProxyGroupsCompanionExt::toCompanion(const ProxyGroup &group, const std::optional<QString> &order)
{
    // The profile id is dereferenced below, so a group without one has to be stopped here.
    if (!group.profileId) {
        throw ArgumentError(
            QStringLiteral("The proxy group %1 belongs to no profile and cannot be stored").arg(group.name),
            QStringLiteral("profileId"));
    }
    ProxyGroupsCompanion c = ProxyGroupsCompanion::insert(*group.profileId, group.name, toCoreWord(group.type));
    c.id = group.id;
    c.proxies = group.proxies;
    c.use = group.use;
    c.definition = definitionText(group);
    c.order = order ? order : group.order;
    return c;
}

CustomProxiesCompanion CustomProxiesCompanionExt::toCompanion(const CustomProxy &proxy)
{
    CustomProxiesCompanion c;
    c.id = proxy.id;
    c.definition = proxy.definition;
    c.order = proxy.order;
    QStringList names;
    for (ProxyField field : proxy.emptyOptions) {
        names.append(enumName(field));
    }
    // No empty options are stored as an empty list, not as null; the reader turns both into the
    // same empty list.
    c.emptyOptions = std::optional<QStringList>(names);
    return c;
}

ProxyDialersCompanion ProxyDialersCompanionExt::toCompanion(const ProxyDialer &dialer)
{
    return ProxyDialersCompanion::insert(dialer.profileId, dialer.proxyId, dialer.target);
}

ScriptsCompanion ScriptsCompanionExt::toCompanion(const Script &script)
{
    ScriptsCompanion c = ScriptsCompanion::insert(script.label, script.lastUpdateTime);
    c.id = script.id;
    c.url = script.url;
    c.order = script.order;
    return c;
}

IconSetsCompanion IconSetsCompanionExt::toCompanion(const IconSet &set)
{
    IconSetsCompanion c = IconSetsCompanion::insert(set.name, set.url, set.icons);
    c.id = set.id;
    c.lastUpdateTime = set.lastUpdateTime;
    c.order = set.order;
    return c;
}

ClashProvidersCompanion ClashProvidersCompanionExt::toCompanion(const ClashProvider &provider)
{
    // The kind is fixed because ClashProvidersDao::query selects on it; a row of another kind
    // would not be listed.
    ClashProvidersCompanion c = ClashProvidersCompanion::insert(ProviderKind::rule, provider.label, provider.url);
    c.id = provider.id;
    c.behavior = provider.behavior;
    c.format = provider.format;
    c.order = provider.order;
    return c;
}

} // namespace tovrin
