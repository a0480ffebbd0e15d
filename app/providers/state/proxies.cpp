#include "providers/state/proxies.h"

#include "base/string_ext.h"
#include "common/config/group_building.h"
#include "models/record_hash.h"
#include "models/record_text.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/setup.h"

namespace tovrin {

namespace {

QString urlArgumentText(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

QString delayKeyText(const DelayProviderKey &key)
{
    return key.toString();
}

SelectedMap selectedMapOf(const std::optional<Profile> &profile)
{
    SelectedMap map;
    if (profile) {
        for (const auto &[group, proxy] : profile->selectedMap) {
            map.insert(group, proxy);
        }
    }
    return map;
}

} // namespace

std::size_t DelayProviderKey::hash() const
{
    return hashFields(proxyName, testUrl);
}

QString DelayProviderKey::toString() const
{
    return QStringLiteral("(proxyName: ") + proxyName + QStringLiteral(", testUrl: ") + urlArgumentText(testUrl)
        + QLatin1Char(')');
}

const Provider<GroupList> indexedGroupsProvider(
    QStringLiteral("indexedGroupsProvider"), [](Ref &ref) { return GroupList(ref.watch(groupsProvider)); },
    ProviderLifetime::autoDispose);

const Provider<SelectedMap> selectedMapProvider(
    QStringLiteral("selectedMapProvider"),
    [](Ref &ref) {
        return ref.watch(currentProfileProvider.select(
            [](const std::optional<Profile> &profile) { return selectedMapOf(profile); }));
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<QString, std::optional<QString>> proxyNameProvider(
    QStringLiteral("proxyNameProvider"),
    [](Ref &ref, const QString &group) -> std::optional<QString> {
        return ref.watch(selectedMapProvider.select([group](const SelectedMap &map) -> std::optional<QString> {
            auto it = map.constFind(group);
            if (it == map.cend()) {
                return std::nullopt;
            }
            return *it;
        }));
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<QString, std::optional<QString>> selectedProxyNameProvider(
    QStringLiteral("selectedProxyNameProvider"),
    [](Ref &ref, const QString &groupName) -> std::optional<QString> {
        const std::optional<QString> stored = ref.watch(proxyNameProvider(groupName));
        const GroupList groups = ref.watch(indexedGroupsProvider);
        const Group *group = groups.getGroup(groupName);
        if (group == nullptr) {
            return std::nullopt;
        }
        return group->getCurrentSelectedName(stored.value_or(QString()));
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<QString, SelectedProxyState> realSelectedProxyStateProvider(
    QStringLiteral("realSelectedProxyStateProvider"),
    [](Ref &ref, const QString &proxyName) {
        const GroupList groups = ref.watch(indexedGroupsProvider);
        const SelectedMap selectedMap = ref.watch(selectedMapProvider);
        return computeRealSelectedProxyState(proxyName, groups, selectedMap);
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<std::optional<QString>, QString> realTestUrlProvider(
    QStringLiteral("realTestUrlProvider"),
    [](Ref &ref, const std::optional<QString> &url) {
        if (url && !url->trimmed().isEmpty()) {
            return url->trimmed();
        }
        // Only a blank URL depends on the settings.
        return ref.watch(appSettingProvider.select([](const AppSettingProps &props) { return props.testUrl; }))
            .trimmed();
    },
    ProviderLifetime::autoDispose, FamilyPrint::parenthesised, &urlArgumentText);

const ProviderFamily<DelayProviderKey, std::optional<std::int64_t>> delayProvider(
    QStringLiteral("delayProvider"),
    [](Ref &ref, const DelayProviderKey &key) -> std::optional<std::int64_t> {
        const QString realTestUrl = ref.watch(realTestUrlProvider(key.testUrl));
        const SelectedProxyState state = ref.watch(realSelectedProxyStateProvider(key.proxyName));
        const QString url = StringNullExt::takeFirstValid(state.testUrl, {realTestUrl});
        // Only this one entry: a batch of other delays leaves this member alone.
        return ref.watch(delayDataSourceProvider.select(
            [url, name = state.proxyName](const DelayMap &delays) -> std::optional<std::int64_t> {
                auto outer = delays.constFind(url);
                if (outer == delays.cend()) {
                    return std::nullopt;
                }
                auto inner = outer->constFind(name);
                return inner == outer->cend() ? std::nullopt : *inner;
            }));
    },
    ProviderLifetime::autoDispose, FamilyPrint::appended, &delayKeyText);

const Provider<GroupsState> currentGroupsStateProvider(
    QStringLiteral("currentGroupsStateProvider"),
    [](Ref &ref) {
        const Mode mode = ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &c) { return c.mode; }));
        const QList<Group> groups = ref.watch(groupsProvider);
        QList<Group> shown;
        switch (mode) {
        case Mode::direct:
            break;
        case Mode::rule:
            // A group that does not say it is visible is left out.
            for (const Group &group : groups) {
                if (group.hidden == false) {
                    shown.append(group);
                }
            }
            break;
        case Mode::global:
            shown = groups;
            break;
        }
        return GroupsState::of(std::move(shown));
    },
    ProviderLifetime::autoDispose);

const Provider<NeedUpdateGroupsState> needUpdateGroupsProvider(
    QStringLiteral("needUpdateGroupsProvider"),
    [](Ref &ref) {
        NeedUpdateGroupsState state;
        state.isProxies
            = ref.watch(currentPageLabelProvider.select([](PageLabel label) { return label == PageLabel::proxies; }));
        state.sortNum = ref.watch(sortNumProvider);
        state.sortType = ref.watch(
            proxiesStyleSettingProvider.select([](const ProxiesStyleProps &props) { return props.sortType; }));
        return state;
    },
    ProviderLifetime::autoDispose);

} // namespace tovrin
