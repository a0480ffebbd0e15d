/*
 * Works out which groups are shown, which proxy a group has selected and which delay a proxy
 * shows. Selections flow from the current profile through selectedMapProvider, and are combined
 * with indexedGroupsProvider to resolve a name to a real proxy and test URL. Delays take another
 * path: a ProxyDelay reads its entry once in build and registers with DelayWatchers, and
 * DelayIndex then pushes later changes to it. This keeps a batch of delays from rebuilding members
 * it does not touch, but relies on registration and removal using the same URL and name.
 */
#include "providers/state/proxies.h"

#include "base/secret_text.h"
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

// Copies the profile's selections into the map type the lookups use; without a profile the map is
// empty.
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

// Gives none when the URL has no table, when the table lacks the name, and when the stored entry
// is itself none, so callers cannot tell these cases apart.
std::optional<std::int64_t> delayEntryOf(const DelayMap &delays, const QString &url, const QString &name)
{
    auto table = delays.constFind(url);
    if (table == delays.cend()) {
        return std::nullopt;
    }
    auto entry = table->constFind(name);
    return entry == table->cend() ? std::nullopt : *entry;
}

/// The delay members by the entry they show: test URL, then proxy name.
/// Shared by the index and the members, so whichever leaves the container
/// last still finds it.
class DelayWatchers {
public:
    // Creates the table and list on demand. The pointer is not owned, so each add needs a matching
    // remove before the member is destroyed; otherwise tell would call into a dead object.
    void add(const QString &url, const QString &name, ProxyDelay *member) { byUrl_[url][name].append(member); }

    // Undoes one add. Emptied lists and tables are erased too, so the index holds just what is
    // being watched and tellAll has no dead entries to visit. An unknown URL or name is ignored.
    void remove(const QString &url, const QString &name, ProxyDelay *member)
    {
        auto table = byUrl_.find(url);
        if (table == byUrl_.end()) {
            return;
        }
        auto members = table->find(name);
        if (members != table->end()) {
            members->removeOne(member);
            if (members->isEmpty()) {
                table->erase(members);
            }
        }
        if (table->isEmpty()) {
            byUrl_.erase(table);
        }
    }

    /// Hands each changed delay to the members that show its entry.
    void tell(const QList<Delay> &changed) const
    {
        // Mostly one test URL: its table is looked up once per run of it.
        const QHash<QString, QList<ProxyDelay *>> *table = nullptr;
        const QString *tableUrl = nullptr;
        for (const Delay &delay : changed) {
            // A null tableUrl means no lookup has happened yet, while a null table means the
            // current URL has no watchers. Changes for URLs A, A, B cost two lookups. The pointer
            // refers into `changed`, which outlives the loop.
            if (tableUrl == nullptr || delay.url != *tableUrl) {
                tableUrl = &delay.url;
                const auto found = byUrl_.constFind(delay.url);
                table = found == byUrl_.cend() ? nullptr : &*found;
            }
            if (table == nullptr) {
                continue;
            }
            auto members = table->constFind(delay.name);
            if (members == table->cend()) {
                continue;
            }
            for (ProxyDelay *member : *members) {
                member->publish(delay.value);
            }
        }
    }

    /// Hands every watched entry its value in `next`. For a map replaced from
    /// outside, where the changed entries are not known.
    void tellAll(const DelayMap &next) const
    {
        // Walks the watched entries rather than the map, so the cost follows what is watched. An
        // entry missing from `next` is published as none, which clears a delay that was dropped.
        for (auto table = byUrl_.cbegin(); table != byUrl_.cend(); ++table) {
            for (auto members = table->cbegin(); members != table->cend(); ++members) {
                const std::optional<std::int64_t> delay = delayEntryOf(next, table.key(), members.key());
                for (ProxyDelay *member : *members) {
                    member->publish(delay);
                }
            }
        }
    }

private:
    // Members publish while these loops run; the container queues what they
    // cause until the loops are done, so nobody adds or removes meanwhile.
    QHash<QString, QHash<QString, QList<ProxyDelay *>>> byUrl_;
};

/// @brief The index of the delay map: listens to it for the whole run and
/// hands each changed entry to the members that show it.
class DelayIndex : public Notifier<int> {
public:
    // The value is a constant 0 and carries nothing; the build exists to attach the listener. The
    // listener holds the watchers by shared pointer, so they live at least as long as it does.
    int build() override
    {
        const DelayDataSource *source = &ref().notifier(delayDataSourceProvider);
        ref().listen(delayDataSourceProvider,
            [watchers = watchers_, source](const std::optional<DelayMap> &previous, const DelayMap &next) {
                // The usual case: one batch, whose changes the map knows.
                const DelayDataSource::Batch &batch = source->lastBatch();
                // isSharedWith asks whether two maps use the same data block, without comparing
                // entries. Both ends must match for the batch to describe exactly this change. If
                // two batches landed before one notification, `before` would not match `previous`,
                // and the full pass would cover both.
                if (previous && batch.before.isSharedWith(*previous) && batch.after.isSharedWith(next)) {
                    watchers->tell(batch.changed);
                } else {
                    watchers->tellAll(next);
                }
            });
        return 0;
    }
    [[nodiscard]] const std::shared_ptr<DelayWatchers> &watchers() const { return watchers_; }

private:
    std::shared_ptr<DelayWatchers> watchers_ = std::make_shared<DelayWatchers>();
};

const NotifierProvider<DelayIndex> delayIndexProvider(QStringLiteral("delayIndexProvider"));

} // namespace

std::size_t DelayProviderKey::hash() const
{
    return hashFields(proxyName, testUrl);
}

QString DelayProviderKey::toString() const
{
    return maskedSecretText(QStringLiteral("(proxyName: ") + proxyName + QStringLiteral(", testUrl: ")
        + urlArgumentText(testUrl) + QLatin1Char(')'));
}

// Builds the group lookup once per change of the groups, for the selection providers below to
// share.
const Provider<GroupList> indexedGroupsProvider(
    QStringLiteral("indexedGroupsProvider"), [](Ref &ref) { return GroupList(ref.watch(groupsProvider)); },
    ProviderLifetime::autoDispose);

const Provider<SelectedMap> selectedMapProvider(
    QStringLiteral("selectedMapProvider"),
    [](Ref &ref) {
        // Watches the selections alone, so a profile change that leaves them equal does not reach
        // the lookups that depend on them.
        return ref.watch(currentProfileProvider.select(
            [](const std::optional<Profile> &profile) { return selectedMapOf(profile); }));
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<QString, std::optional<QString>> proxyNameProvider(
    QStringLiteral("proxyNameProvider"),
    [](Ref &ref, const QString &group) -> std::optional<QString> {
        // Narrows the map to one group, so choosing a proxy in another group does not notify this
        // member.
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
        // An unknown group gives none even if the profile still stores a choice for it. A known
        // group without a stored choice is still asked for its current name.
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
        // A URL of nothing but spaces counts as blank. Trimming matters because the result is used
        // as a lookup key in the delay map, where a stray space would miss the table.
        if (url && !url->trimmed().isEmpty()) {
            return url->trimmed();
        }
        // Only a blank URL depends on the settings.
        return ref.watch(appSettingProvider.select([](const AppSettingProps &props) { return props.testUrl; }))
            .trimmed();
    },
    ProviderLifetime::autoDispose, FamilyPrint::parenthesised, &urlArgumentText);

const NotifierProviderFamily<DelayProviderKey, ProxyDelay> delayProvider(
    QStringLiteral("delayProvider"), ProviderLifetime::autoDispose, FamilyPrint::appended, &delayKeyText);

// Resolves the key to the entry it stands for. The URL of the resolved state comes first, then the
// key's own, then the one from the settings: if the state names P without a URL and the key has
// none either, the member shows P under the settings' URL.
std::optional<std::int64_t> ProxyDelay::build()
{
    const QString realTestUrl = ref().watch(realTestUrlProvider(key_.testUrl));
    const SelectedProxyState state = ref().watch(realSelectedProxyStateProvider(key_.proxyName));
    const QString url = StringNullExt::takeFirstValid(state.testUrl, {realTestUrl});
    // Only this one entry: the index tells this member when it changes, and a
    // batch of other delays leaves it alone.
    const std::shared_ptr<DelayWatchers> watchers = ref().notifier(delayIndexProvider).watchers();
    watchers->add(url, state.proxyName, this);
    // The URL and name are copied because the same key may resolve to another entry later, and the
    // removal must hit the pair this build added. If the watchers are already gone, lock() gives
    // null and nothing is left to remove.
    ref().onDispose([weak = std::weak_ptr<DelayWatchers>(watchers), url, name = state.proxyName, this] {
        if (const auto watchers = weak.lock()) {
            watchers->remove(url, name, this);
        }
    });
    // Read, not watched: watching the whole map would rebuild this member on every batch. Later
    // values arrive through publish.
    return delayEntryOf(ref().read(delayDataSourceProvider), url, state.proxyName);
}

const Provider<GroupsState> currentGroupsStateProvider(
    QStringLiteral("currentGroupsStateProvider"),
    [](Ref &ref) {
        const Mode mode = ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &c) { return c.mode; }));
        const QList<Group> groups = ref.watch(groupsProvider);
        QList<Group> shown;
        switch (mode) {
        // Direct mode shows no groups.
        case Mode::direct:
            break;
        case Mode::rule:
            // A group that does not say it is visible is left out.
            for (const Group &group : groups) {
                // The comparison with false must stay: on an optional, a plain negation would test
                // whether a value is set, not what it says.
                if (group.hidden == false) {
                    shown.append(group);
                }
            }
            break;
        case Mode::global:
            // Global mode shows the full list, hidden groups included.
            shown = groups;
            break;
        }
        return GroupsState::of(std::move(shown));
    },
    ProviderLifetime::autoDispose);

// Bundles the page and sort settings that matter for refreshing groups. Moving between two pages
// other than proxies leaves isProxies false, so the state stays equal; entering or leaving the
// proxies page changes it.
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
